// What racing a ghost costs a frame of level "1" at 1280 x 720: whole frames of the game (its
// components, physics, the GL renderer) until the GPU is done, with the player's car waiting
// at the start, without a ghost and with the level's best run driving beside it as "Ghost
// Car" (a second physics world stepping one car from the stored inputs, and its translucent
// meshes drawn). The best run is level 1's recorded keyboard drive, stored by a headless run
// of it first. At the Medium quality level. The game's window on SDL (SDL_VIDEODRIVER=x11 under
// xvfb-run, or the off-screen driver by default; Mesa's llvmpipe without a GPU).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/runner.h"
#include "engine/reflect.h"
#include "engine/rendering.h"
#include "engine/scenes.h"
#include "engine/settings.h"
#include "game/RegisterTypes.h"
#include "platform/bullet/physics_world.h"
#include "platform/core/engine.h"
#include "platform/gl/gl_backend.h"
#include "platform/gl/renderer.h"
#include "platform/media/media.h"
#include "platform/sdl/window.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 1280, kHeight = 720;
// The stored run lasts 18.5 s (925 fixed steps, 1110 frames); the level starts again well
// before it is over, so every timed frame has the ghost driving.
constexpr int kFramesPerStart = 900;

// A number names a scene by its place in the build list, so level "1" goes by its index.
int BuildIndexOfLevelOne() {
    engine::Json build = engine::Json::parse(std::ifstream(THROTTLE_CONTENT_DIR "/build.json"));
    const auto& scenes = build["scenes"];
    for (size_t i = 0; i < scenes.size(); ++i)
        if (fs::path(scenes[i].get<std::string>()).stem() == "1") return static_cast<int>(i);
    return -1;
}

// The settings folder the stored run lives in, removed when the program ends (the level
// itself is never torn down: the GL context goes with the process).
struct SettingsFolder {
    fs::path path =
        fs::temp_directory_path() / ("throttle-ghost-bench-" + std::to_string(getpid()));
    SettingsFolder() { fs::create_directories(path); }
    ~SettingsFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

struct Level {
    fs::path settings;
    sdl::Window window;
    std::unique_ptr<gl::Renderer> renderer;
    std::unique_ptr<gl::GlBackend> backend;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<engine::bullet::PhysicsWorld> physics;
    std::string error;
    int frames = 0;

    Level() {
        RegisterAllTypes(engine::Registry::Get());
        static SettingsFolder folder;
        settings = folder.path;
        throttle::RunOptions run;
        run.contentDir = THROTTLE_CONTENT_DIR;
        run.scene = std::to_string(BuildIndexOfLevelOne());
        run.input = THROTTLE_DRIVES "/1-keys.jsonl";
        run.frames = 1260;
        run.settingsFile = settings / "settings.json";
        if (throttle::RunHeadless(run) != 0 || !fs::is_regular_file(settings / "ghost-1.json")) {
            error = "the drive of level 1 stored no ghost";
            return;
        }
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        sdl::WindowConfig config;
        config.width = kWidth, config.height = kHeight, config.vsync = false;
        if (!window.Open(config, error)) return;
        renderer = std::make_unique<gl::Renderer>();
        if (!renderer->Init("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", error)) return;
        engine::EngineConfig ec;
        ec.contentDir = THROTTLE_CONTENT_DIR;
        ec.settingsFile = settings / "settings.json";
        ec.screenWidth = kWidth, ec.screenHeight = kHeight;
        engine = std::make_unique<engine::Engine>(ec);
        backend = std::make_unique<gl::GlBackend>(*renderer, THROTTLE_CONTENT_DIR);
        engine::MediaSystem::Install(*engine, backend.get(), nullptr);
        engine->AddSubsystem(backend.get());
        physics = std::make_unique<engine::bullet::PhysicsWorld>();
        if (!engine->loader().LoadBuildList()) error = "no build list";
    }
    // Level "1" from its start, with or without its ghost, and its first frames drawn.
    bool Start(bool ghost) {
        engine::Settings::SetInt("ghosts", ghost ? 1 : 0);
        engine::QualitySettings::SetQualityLevel(1);  // Medium, a phone's
        if (!engine->loader().LoadNow(engine->loader().IndexOf("1"), engine::LoadMode::Single))
            return false;
        for (int i = 0; i < 10; ++i)
            Frame();
        frames = 0;
        return (engine::Find("Ghost Car") != nullptr) == ghost;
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

void BM_LevelOneFrameGhost(benchmark::State& state) {
    Level& level = TheLevel();
    if (!level.error.empty()) return state.SkipWithError(level.error.c_str());
    const bool ghost = state.range(0) != 0;
    if (!level.Start(ghost)) return state.SkipWithError("level 1 did not start as asked");
    for (auto _ : state) {
        if (++level.frames == kFramesPerStart) {
            state.PauseTiming();
            level.Start(ghost);
            state.ResumeTiming();
        }
        level.Frame();
    }
    state.SetLabel(ghost ? "with its ghost" : "alone");
    state.counters["draw_calls"] = level.renderer->stats().drawCalls;
}
// Wall-clock time: llvmpipe draws on threads of its own.
BENCHMARK(BM_LevelOneFrameGhost)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
