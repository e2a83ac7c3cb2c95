// A frame in steady state allocates nothing: a phone's frame time goes to the game, not to
// the heap. This program counts every operator new while a counted stretch of frames runs,
// after a warm-up in which buffers reach their working size.
#include <gtest/gtest.h>

#include <memory>

#include "app/runner.h"
#include "bench/reflevel.h"
#include "engine/effects.h"
#include "engine/reflect.h"
#include "engine/scenes.h"
#include "game/GameStart.h"
#include "game/RegisterTypes.h"
#include "platform/bullet/physics_world.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_media.h"
#include "tests/alloc/counting_allocator.h"

namespace {

using alloc_test::AllocationsOver;

TEST(FrameAllocations, TheReferenceLevelAllocatesNothingPerFrame) {
    engine::EngineConfig config;
    config.fixedDeltaTime = 1.0f / 50;
    config.settingsFile = std::filesystem::temp_directory_path() / "throttle-alloc-settings.json";
    engine::Engine eng(config);
    engine::bullet::PhysicsWorld physics;
    throttle::BuildReflevel();
    // The car crosses new triggers all the while, so contacts come and go every second.
    EXPECT_EQ(AllocationsOver(300, 600, [&] { eng.Frame(1.0f / 50); }), 0);
}

// Level "1" as the runner plays it: the game's content and types, the recording backends.
struct LevelOne {
    engine::HeadlessMedia media;  // outlives the engine
    std::unique_ptr<engine::Engine> eng;
    std::unique_ptr<engine::bullet::PhysicsWorld> physics;

    LevelOne() {
        RegisterAllTypes(engine::Registry::Get());
        engine::EngineConfig config;
        config.contentDir = THROTTLE_CONTENT_DIR;
        config.settingsFile =
            std::filesystem::temp_directory_path() / "throttle-alloc-settings-1.json";
        config.screenWidth = 1280;
        config.screenHeight = 720;
        media.audio.keepEvents = false;  // as the runner has it
        eng = std::make_unique<engine::Engine>(config);
        media.Install(*eng);
        physics = std::make_unique<engine::bullet::PhysicsWorld>();
        StartGame();
    }
    // The game opens on its splash; the level is loaded straight away, as a player reaches it.
    bool Load() {
        if (!eng->loader().LoadBuildList()) return false;
        int index = eng->loader().IndexOf("1");
        return index >= 0 && eng->loader().LoadNow(index, engine::LoadMode::Single) != nullptr;
    }
};

TEST(FrameAllocations, LevelOneHeadlessAllocatesNothingPerFrame) {
    LevelOne one;
    ASSERT_TRUE(one.Load());
    EXPECT_EQ(AllocationsOver(300, 300, [&] { one.eng->Frame(1.0f / 60); }), 0);
    // Still on the level: a scene change would allocate, and rightly.
    EXPECT_EQ(one.eng->world().activeScene().name(), "1");
}

// Smoke and skid marks going all the while: their rings wrap, the frame's lists stay full.
TEST(FrameAllocations, TyreSmokeAndSkidMarksAllocateNothingPerFrame) {
    LevelOne one;
    ASSERT_TRUE(one.Load());
    auto* smoke = engine::Find("Car/Tyre Smoke")->GetComponent<engine::ParticleSystem>();
    auto* marks = engine::Find("Car/Skid Marks")->GetComponent<engine::SkidMarks>();
    ASSERT_TRUE(smoke && marks);
    float z = 0;
    auto frame = [&] {
        smoke->Emit({0, 1, z}, {0, 1, 0}, 3);
        for (int wheel = 0; wheel < 4; ++wheel)
            marks->AddPoint(wheel, {static_cast<float>(wheel), 0, z}, {0, 1, 0});
        z += 0.5f;
        one.eng->Frame(1.0f / 60);
    };
    EXPECT_EQ(AllocationsOver(300, 300, frame), 0);
    EXPECT_GT(one.media.renderer.frame().particles, 50);
    EXPECT_GT(one.media.renderer.frame().marks, 300);
}

}  // namespace
