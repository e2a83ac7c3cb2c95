// A steady frame of the windowed game allocates nothing either: level "1" drawn by the GL
// renderer on a hidden window (SDL's off-screen driver) at every quality level, with the
// car's tyre smoke and marks going. Counted are the engine's own allocations (operator
// new); the GL driver's are C and left out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/effects.h"
#include "engine/reflect.h"
#include "engine/rendering.h"
#include "engine/scenes.h"
#include "game/GameStart.h"
#include "game/RegisterTypes.h"
#include "platform/bullet/physics_world.h"
#include "platform/core/engine.h"
#include "platform/gl/gl_backend.h"
#include "platform/gl/renderer.h"
#include "platform/media/media.h"
#include "platform/sdl/window.h"
#include "tests/alloc/counting_allocator.h"

namespace {

using alloc_test::AllocationsOver;

TEST(WindowFrameAllocations, LevelOneAllocatesNothingPerFrameAtEveryQuality) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    sdl::Window window;
    sdl::WindowConfig config;
    config.width = 320, config.height = 180, config.vsync = false;
    std::string error;
    ASSERT_TRUE(window.Open(config, error)) << error;
    gl::Renderer renderer;
    ASSERT_TRUE(renderer.Init("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", error)) << error;
    gl::GlBackend backend(renderer, THROTTLE_CONTENT_DIR);

    RegisterAllTypes(engine::Registry::Get());
    engine::EngineConfig ec;
    ec.contentDir = THROTTLE_CONTENT_DIR;
    ec.settingsFile =
        std::filesystem::temp_directory_path() / "throttle-alloc-window-settings.json";
    ec.screenWidth = config.width, ec.screenHeight = config.height;
    engine::Engine eng(ec);
    engine::MediaSystem::Install(eng, &backend, nullptr);
    eng.AddSubsystem(&backend);
    engine::bullet::PhysicsWorld physics;
    StartGame();
    ASSERT_TRUE(eng.loader().LoadBuildList());
    ASSERT_NE(eng.loader().LoadNow(eng.loader().IndexOf("1"), engine::LoadMode::Single), nullptr);

    engine::SceneObject* car = engine::Find("Car");
    auto* smoke = engine::Find("Car/Tyre Smoke")->GetComponent<engine::ParticleSystem>();
    auto* marks = engine::Find("Car/Skid Marks")->GetComponent<engine::SkidMarks>();
    ASSERT_TRUE(car && smoke && marks);
    float z = 0;
    auto frame = [&] {
        const engine::Vector3 at = car->transform().position();
        smoke->Emit(at + engine::Vector3{0, 0.3f, -1.5f}, {0, 1, 0}, 3);
        for (int wheel = 0; wheel < 4; ++wheel)
            marks->AddPoint(wheel, at + engine::Vector3{wheel % 2 ? 0.8f : -0.8f, 0.02f, z - 10},
                            {0, 1, 0});
        z = z > 12 ? 0 : z + 0.35f;
        eng.Frame(1.0f / 60);
        window.Present();
    };
    for (int level = 0; level < engine::QualitySettings::levelCount(); ++level) {
        engine::QualitySettings::SetQualityLevel(level);
        // The warm-up makes this level's images, shader builds and the rings' full size.
        EXPECT_EQ(AllocationsOver(40, 20, frame), 0)
            << "at " << engine::QualitySettings::names()[static_cast<size_t>(level)];
        EXPECT_GT(renderer.stats().drawCalls, 20);
    }
    EXPECT_EQ(eng.world().activeScene().name(), "1");
}

}  // namespace
