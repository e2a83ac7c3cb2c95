// How the engine scales with the size of a scene: 1,000, 10,000 and 100,000 objects loaded
// from a scene file (`BM_Load`), closed (`BM_Close`: objects with a mesh renderer and a box
// collider, as the props kit makes them), a steady frame among that many static box
// colliders with one body dropped onto them (`BM_StaticFrame`), and a steady frame with
// that many spinners ticking (`BM_TickingFrame`). Linear work is ten times the time for ten
// times the objects: bench/README.md quotes the 100k / 10k ratios.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/scenes.h"
#include "game/RegisterTypes.h"
#include "platform/bullet/physics_world.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_media.h"

namespace {

namespace fs = std::filesystem;

enum class Kind { Props, Colliders, Spinners };

// A scene file of `n` objects on a grid, written once per kind and size.
fs::path SceneFile(Kind kind, int n) {
    const char* names[] = {"props", "colliders", "spinners"};
    fs::path file = fs::temp_directory_path() /
                    ("throttle-scale-" + std::string(names[static_cast<int>(kind)]) + "-" +
                     std::to_string(n) + ".json");
    if (fs::exists(file)) return file;
    const char* components[] = {
        R"([{"type": "MeshRenderer", "mesh": "box"}, {"type": "BoxCollider"}])",
        R"([{"type": "BoxCollider"}])",
        R"([{"type": "Rotate", "speed": [0, 1, 0]}])",
    };
    std::ofstream out(file);
    out << R"({"objects": [)";
    const int side = 1000;
    for (int i = 0; i < n; ++i)
        out << (i ? "," : "") << R"({"name": "o)" << i << R"(", "position": [)" << (i % side) * 2
            << ", 0, " << (i / side) * 2 << R"(], "components": )"
            << components[static_cast<int>(kind)] << "}";
    out << "]}";
    return file;
}

// An engine as the headless runner has it: the recording media backends and physics.
struct World {
    engine::HeadlessMedia media;
    std::unique_ptr<engine::Engine> eng;
    std::unique_ptr<engine::bullet::PhysicsWorld> physics;
    World() {
        static bool registered = (RegisterAllTypes(engine::Registry::Get()), true);
        (void)registered;
        engine::EngineConfig config;
        config.settingsFile = fs::temp_directory_path() / "throttle-scale-settings.json";
        media.audio.keepEvents = false;
        eng = std::make_unique<engine::Engine>(config);
        media.Install(*eng);
        physics = std::make_unique<engine::bullet::PhysicsWorld>();
    }
    engine::Scene* Load(const fs::path& file) {
        return eng->loader().LoadFileNow(file, "scale", -1, engine::LoadMode::Single);
    }
};

void BM_Load(benchmark::State& state) {
    const fs::path file = SceneFile(Kind::Props, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>();
        state.ResumeTiming();
        if (!world->Load(file)) return state.SkipWithError("the scene does not load");
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}

void BM_Close(benchmark::State& state) {
    const fs::path file = SceneFile(Kind::Props, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>();
        engine::Scene* scene = world->Load(file);
        if (!scene) return state.SkipWithError("the scene does not load");
        world->eng->Frame(1.0f / 60);
        state.ResumeTiming();
        world->eng->world().CloseScene(*scene);
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}

// Steady frames of a loaded scene, 60 a second. For its first 100 steps after a load
// Bullet's broadphase rebalances the tree of the static objects (1 % of it a step); the
// steady frame is measured after those 2.5 s of play.
void SteadyFrames(benchmark::State& state, Kind kind, bool fallingBody) {
    World world;
    if (!world.Load(SceneFile(kind, static_cast<int>(state.range(0)))))
        return state.SkipWithError("the scene does not load");
    if (fallingBody) {
        // Over the box at (10, 0, 0), there in every size of scene.
        engine::SceneObject& box = engine::CreateObject("falling");
        box.transform().SetPosition({10, 5, 0});
        box.AddComponent<engine::BoxCollider>();
        box.AddComponent<engine::Rigidbody>();
    }
    for (int i = 0; i < 150; ++i)
        world.eng->Frame(1.0f / 60);
    for (auto _ : state)
        world.eng->Frame(1.0f / 60);
}

void BM_StaticFrame(benchmark::State& state) {
    SteadyFrames(state, Kind::Colliders, true);
}
void BM_TickingFrame(benchmark::State& state) {
    SteadyFrames(state, Kind::Spinners, false);
}

BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Close)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaticFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickingFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
