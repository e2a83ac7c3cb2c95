// A frame in steady state allocates nothing: a phone's frame time goes to the game, not to
// the heap. This program counts every operator new while a counted stretch of frames runs,
// after a warm-up in which buffers reach their working size.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/runner.h"
#include "bench/reflevel.h"
#include "engine/reflect.h"
#include "engine/scenes.h"
#include "game/GameStart.h"
#include "game/RegisterTypes.h"
#include "platform/bullet/physics_world.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_media.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

// The program's allocator: malloc underneath, counted while gCounting is on. (g++ cannot see
// that every operator new here is malloc, so it takes free() for a mismatch.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Runs `warmUp` frames, then counts the allocations of `counted` more.
template <class Frame>
long AllocationsOver(int warmUp, int counted, Frame frame) {
    for (int i = 0; i < warmUp; ++i)
        frame();
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < counted; ++i)
        frame();
    gCounting = false;
    return gAllocations.load();
}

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

TEST(FrameAllocations, LevelOneHeadlessAllocatesNothingPerFrame) {
    RegisterAllTypes(engine::Registry::Get());
    engine::EngineConfig config;
    config.contentDir = THROTTLE_CONTENT_DIR;
    config.settingsFile = std::filesystem::temp_directory_path() / "throttle-alloc-settings-1.json";
    config.screenWidth = 1280;
    config.screenHeight = 720;
    engine::HeadlessMedia media;     // outlives the engine
    media.audio.keepEvents = false;  // as the runner has it
    engine::Engine eng(config);
    media.Install(eng);
    engine::bullet::PhysicsWorld physics;
    StartGame();
    ASSERT_TRUE(eng.loader().LoadBuildList());
    // The game opens on its splash; the level is loaded straight away, as a player reaches it.
    int index = eng.loader().IndexOf("1");
    ASSERT_GE(index, 0);
    engine::Scene* level = eng.loader().LoadNow(index, engine::LoadMode::Single);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(AllocationsOver(300, 300, [&] { eng.Frame(1.0f / 60); }), 0);
    // Still on the level: a scene change would allocate, and rightly.
    EXPECT_EQ(eng.world().activeScene().name(), "1");
}

}  // namespace
