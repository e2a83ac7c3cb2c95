// A physics step of each kind of player car driving flat out on flat ground: the keyboard
// car (drivetrain, four wheels and their colliders, its controls, assist and sound), the
// same with only its drivetrain and wheels, and the touch-pedal car (its controller on four
// wheel colliders), each against a body with no wheels at all, so the difference is what
// the car's wheels and driving cost per step. One frame of 0.02 s is one fixed step.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/reflect.h"
#include "game/RegisterTypes.h"
#include "platform/bullet/physics_world.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_media.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

enum class Car {
    KeyboardCar,       // the prefab as it plays, driven by the up arrow
    DrivetrainWheels,  // the same with only its physics package on: full throttle written
    PedalCar,          // the touch-pedal prefab on the "Vertical" axis (the up arrow)
    BodyOnly,          // a body of the same mass and box, no wheels
};

json SceneWith(Car car) {
    json objects = {{{"name", "Ground"}, {"components", {{{"type", "PlaneCollider"}}}}}};
    switch (car) {
        case Car::KeyboardCar:
            objects.push_back({{"name", "Car"},
                               {"prefab", "prefabs/keyboardCar.json"},
                               {"position", {0, 0.05, 0}}});
            break;
        case Car::DrivetrainWheels:
            objects.push_back({{"name", "Car"},
                               {"prefab", "prefabs/keyboardCar.json"},
                               {"position", {0, 0.05, 0}},
                               {"overrides",
                                {{{"type", "Drivetrain"}, {"throttle", 1}, {"throttleInput", 1}},
                                 {{"type", "CarController"}, {"enabled", false}},
                                 {{"type", "TractionHelper"}, {"enabled", false}},
                                 {{"type", "SoundController"}, {"enabled", false}}}}});
            break;
        case Car::PedalCar:
            objects.push_back(
                {{"name", "Car"}, {"prefab", "prefabs/car.json"}, {"position", {0, 0.1, 0}}});
            objects.push_back({{"name", "Pedals"}, {"prefab", "prefabs/pedals.json"}});
            break;
        case Car::BodyOnly:
            objects.push_back({{"name", "Car"},
                               {"position", {0, 0.3, 0}},
                               {"components",
                                {{{"type", "Rigidbody"}, {"mass", 1250}},
                                 {{"type", "BoxCollider"}, {"size", {1.76, 0.6, 4.3}}}}}});
            break;
    }
    return {{"objects", objects}};
}

void BM_CarStep(benchmark::State& state) {
    RegisterAllTypes(engine::Registry::Get());
    engine::Log::SetEcho(false);
    fs::path file = fs::temp_directory_path() / "throttle-vehicle-bench.json";
    std::ofstream(file) << SceneWith(static_cast<Car>(state.range(0))).dump();
    engine::EngineConfig config;
    config.contentDir = THROTTLE_CONTENT_DIR;
    config.settingsFile = fs::temp_directory_path() / "throttle-vehicle-bench-settings.json";
    engine::HeadlessMedia media;
    engine::Engine eng(config);
    media.Install(eng);
    engine::bullet::PhysicsWorld physics;
    eng.loader().LoadFileNow(file, "bench", -1, engine::LoadMode::Single);
    eng.input().KeyDown("up");  // flat out from the first frame
    for (int i = 0; i < 150; ++i)
        eng.Frame(0.02f);
    for (auto _ : state)
        eng.Frame(0.02f);
    fs::remove(file);
}
BENCHMARK(BM_CarStep)
    ->ArgName("car")
    ->Arg(static_cast<int>(Car::KeyboardCar))
    ->Arg(static_cast<int>(Car::DrivetrainWheels))
    ->Arg(static_cast<int>(Car::PedalCar))
    ->Arg(static_cast<int>(Car::BodyOnly))
    ->Iterations(3000)  // a minute of driving
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
