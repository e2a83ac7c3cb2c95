// What each quality level of content/quality.json costs in levels "1" and "6" at 1280 x 720:
// whole frames of the game (its components, physics, the GL renderer) until the GPU is
// done, with the level's own content and the car waiting at the start. The game's renderer on
// SDL's off-screen driver (SDL_VIDEODRIVER=offscreen, Mesa's llvmpipe without a GPU).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/effects.h"
#include "engine/reflect.h"
#include "engine/rendering.h"
#include "engine/scenes.h"
#include "game/RegisterTypes.h"
#include "platform/bullet/physics_world.h"
#include "platform/core/engine.h"
#include "platform/gl/gl_backend.h"
#include "platform/gl/renderer.h"
#include "platform/media/media.h"
#include "platform/sdl/window.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// The game in a window of its own, kept for the life of the program; each case opens the
// level it measures (when another one is open) and sets its quality level.
struct Level {
    sdl::Window window;
    std::unique_ptr<gl::Renderer> renderer;
    std::unique_ptr<gl::GlBackend> backend;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<engine::bullet::PhysicsWorld> physics;
    std::string error;
    std::string open;  // the build-list name of the open level

    Level() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        sdl::WindowConfig config;
        config.width = kWidth, config.height = kHeight, config.vsync = false;
        if (!window.Open(config, error)) return;
        renderer = std::make_unique<gl::Renderer>();
        if (!renderer->Init("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", error)) return;
        RegisterAllTypes(engine::Registry::Get());
        engine::EngineConfig ec;
        ec.contentDir = THROTTLE_CONTENT_DIR;
        ec.screenWidth = kWidth, ec.screenHeight = kHeight;
        engine = std::make_unique<engine::Engine>(ec);
        backend = std::make_unique<gl::GlBackend>(*renderer, THROTTLE_CONTENT_DIR);
        engine::MediaSystem::Install(*engine, backend.get(), nullptr);
        engine->AddSubsystem(backend.get());
        physics = std::make_unique<engine::bullet::PhysicsWorld>();
        if (!engine->loader().LoadBuildList()) error = "the build list does not load";
    }
    // False (with `error`) when the level is not in the build list or does not load.
    bool Open(const std::string& name) {
        if (name == open) return true;
        const int index = engine->loader().IndexOf(name);
        if (index < 0 || !engine->loader().LoadNow(index, engine::LoadMode::Single)) {
            error = "level \"" + name + "\" does not load";
            return false;
        }
        open = name;
        return true;
    }
    void Frame() {
        engine->Frame(1.0f / 60);
        glFinish();
    }
};

Level& TheLevel() {
    static Level* level = new Level();
    return *level;
}

// The level of the case's first argument (a build-list name in digits) at the quality
// level of its second, or null when the case is skipped.
Level* LevelAtQuality(benchmark::State& state, const std::string& name, int quality) {
    Level& level = TheLevel();
    if (!level.error.empty() || !level.Open(name)) {
        state.SkipWithError(level.error.c_str());
        return nullptr;
    }
    if (quality >= engine::QualitySettings::levelCount()) {
        state.SkipWithError("no such quality level");
        return nullptr;
    }
    engine::QualitySettings::SetQualityLevel(quality);
    state.SetLabel("\"" + name + "\" " +
                   engine::QualitySettings::names()[static_cast<size_t>(quality)]);
    return &level;
}

// One frame of a level at a quality level: its samples (pixels of the 3D image times its
// MSAA), draw calls, shadow-map texels, and the slowest frame of the run (a level that
// stalls now and then shows it there, not in the mean).
void BM_LevelFrame(benchmark::State& state) {
    const int quality = static_cast<int>(state.range(1));
    Level* at = LevelAtQuality(state, std::to_string(state.range(0)), quality);
    if (!at) return;
    Level& level = *at;
    for (int i = 0; i < 10; ++i)  // render targets and shadow maps of this level
        level.Frame();
    double slowest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        level.Frame();
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
    }
    const gl::Renderer::Stats& stats = level.renderer->stats();
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["samples"] = static_cast<double>(stats.sceneSamples);
    state.counters["shadow_texels"] = static_cast<double>(stats.shadowTexels);
    // Where the draw calls go, and the binds and uniform calls around them.
    state.counters["shadow_draws"] = stats.shadowDraws;
    state.counters["mesh_draws"] = stats.meshDraws;
    state.counters["text_draws"] = stats.textDraws;
    state.counters["ui_draws"] = stats.uiDraws;
    state.counters["other_draws"] = stats.skyDraws + stats.effectDraws + stats.fullscreenDraws;
    state.counters["texture_binds"] = static_cast<double>(stats.calls.textureBinds);
    state.counters["sampler_binds"] = static_cast<double>(stats.calls.samplerBinds);
    state.counters["program_binds"] = static_cast<double>(stats.calls.programBinds);
    state.counters["uniform_calls"] = static_cast<double>(stats.calls.uniformCalls);
    state.counters["slowest_ms"] = slowest;
}
// Wall-clock time: llvmpipe draws on threads of its own.
BENCHMARK(BM_LevelFrame)
    ->ArgsProduct({{1, 6}, benchmark::CreateDenseRange(0, 3, 1)})
    ->ArgNames({"level", "quality"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3)
    ->UseRealTime();

// The same frames with the car's tyres smoking and marking the road all the while (a
// handful of puffs and a mark at every wheel each frame, so the rings stay full): what the
// effects cost at each level over BM_LevelFrame of level "1". The lowest level draws none.
void BM_LevelOneFrameSliding(benchmark::State& state) {
    Level* at = LevelAtQuality(state, "1", static_cast<int>(state.range(0)));
    if (!at) return;
    Level& level = *at;
    engine::SceneObject* car = engine::Find("Car");
    engine::SceneObject* smokeObject = engine::Find("Car/Tyre Smoke");
    engine::SceneObject* marksObject = engine::Find("Car/Skid Marks");
    auto* smoke = smokeObject ? smokeObject->GetComponent<engine::ParticleSystem>() : nullptr;
    auto* marks = marksObject ? marksObject->GetComponent<engine::SkidMarks>() : nullptr;
    if (!car || !smoke || !marks) return state.SkipWithError("the car has no tyre effects");
    float z = 0;
    auto frame = [&] {
        // Around the car, where its camera looks: behind it and under it.
        engine::Vector3 at = car->transform().position();
        smoke->Emit(at + engine::Vector3{0, 0.3f, -1.5f}, {0, 1, 0}, 3);
        for (int wheel = 0; wheel < 4; ++wheel)
            marks->AddPoint(
                wheel,
                at + engine::Vector3{wheel % 2 ? 0.8f : -0.8f, 0.02f, std::fmod(z, 12.0f) - 10},
                {0, 1, 0});
        z += 0.35f;
        level.Frame();
    };
    for (int i = 0; i < 200; ++i)  // the rings fill
        frame();
    for (auto _ : state)
        frame();
    state.counters["draw_calls"] = level.renderer->stats().drawCalls;
}
BENCHMARK(BM_LevelOneFrameSliding)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
