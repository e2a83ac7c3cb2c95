// What each quality level of content/quality.json costs in level "1" at 1280 x 720: whole
// frames of the game (its components, physics, the GL renderer) until the GPU is done,
// with the level's own content and the car waiting at the start. The game's renderer on
// SDL's off-screen driver (SDL_VIDEODRIVER=offscreen, Mesa's llvmpipe without a GPU).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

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

// The level, opened once for every quality level (kept for the life of the program).
struct Level {
    sdl::Window window;
    std::unique_ptr<gl::Renderer> renderer;
    std::unique_ptr<gl::GlBackend> backend;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<engine::bullet::PhysicsWorld> physics;
    std::string error;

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
        if (!engine->loader().LoadBuildList() ||
            !engine->loader().LoadNow(engine->loader().IndexOf("1"), engine::LoadMode::Single))
            error = "level \"1\" does not load";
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

// Level "1" at the quality level the case asks for, or null when the case is skipped.
Level* LevelAtQuality(benchmark::State& state) {
    Level& level = TheLevel();
    if (!level.error.empty()) {
        state.SkipWithError(level.error.c_str());
        return nullptr;
    }
    const int quality = static_cast<int>(state.range(0));
    if (quality >= engine::QualitySettings::levelCount()) {
        state.SkipWithError("no such quality level");
        return nullptr;
    }
    engine::QualitySettings::SetQualityLevel(quality);
    return &level;
}

void BM_LevelOneFrame(benchmark::State& state) {
    Level* at = LevelAtQuality(state);
    if (!at) return;
    Level& level = *at;
    const int quality = static_cast<int>(state.range(0));
    for (int i = 0; i < 10; ++i)  // render targets and shadow maps of this level
        level.Frame();
    for (auto _ : state)
        level.Frame();
    state.SetLabel(engine::QualitySettings::names()[static_cast<size_t>(quality)]);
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
}
// Wall-clock time: llvmpipe draws on threads of its own.
BENCHMARK(BM_LevelOneFrame)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3)
    ->UseRealTime();

// The same frames with the car's tyres smoking and marking the road all the while (a
// handful of puffs and a mark at every wheel each frame, so the rings stay full): what the
// effects cost at each level over BM_LevelOneFrame. The lowest level draws none.
void BM_LevelOneFrameSliding(benchmark::State& state) {
    Level* at = LevelAtQuality(state);
    if (!at) return;
    Level& level = *at;
    const int quality = static_cast<int>(state.range(0));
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
    state.SetLabel(engine::QualitySettings::names()[static_cast<size_t>(quality)]);
    state.counters["draw_calls"] = level.renderer->stats().drawCalls;
}
BENCHMARK(BM_LevelOneFrameSliding)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
