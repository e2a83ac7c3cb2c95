/*
 * Loads the keyboard-car prefab from JSON in one of two forms: ready to drive, or as a bench on
 * which the simulation is disabled through overrides. SetUp swaps the inherited engine and physics
 * world for ones on the game content, and must come before either load. The accessors search by
 * object name on each call, so they stay valid after a test loads a new scene.
 */
#include "tests/vehicle/keyboard_car_fixture.h"

#include <cmath>

#include "engine/scene.h"

namespace testing_support {

using Json = nlohmann::json;

void KeyboardCarTest::SetUp() {
    EngineTest::SetUp();
    // The same engine, physics and sound recorder, on the game's content.
    engine_.reset();
    // The old engine and world are released before new ones are made.
    physics_.reset();
    engine::EngineConfig config;
    config.contentDir = THROTTLE_CONTENT_DIR;
    config.settingsFile = tempDir / "settings.json";
    engine_ = std::make_unique<engine::Engine>(config);
    InstallMedia();
    physics_ = std::make_unique<engine::bullet::PhysicsWorld>();
}

void KeyboardCarTest::LoadCar(Json overrides, bool ground, engine::Vector3 position) {
    Json objects = Json::array();
    if (ground)
        objects.push_back({{"name", "Ground"}, {"components", {{{"type", "PlaneCollider"}}}}});
    objects.push_back({{"name", "Car"},
                       {"prefab", "prefabs/keyboardCar.json"},
                       {"position", {position.x, position.y, position.z}},
                       {"overrides", overrides}});
    LoadText(Json{{"objects", objects}}.dump());
}

void KeyboardCarTest::LoadBench(Json overrides) {
    // Disabling through overrides puts the components in that state as part of the scene itself,
    // before a test runs its first frame.
    overrides.push_back({{"type", "Drivetrain"}, {"enabled", false}});
    overrides.push_back(
        {{"type", "Rigidbody"}, {"useGravity", false}, {"drag", 0}, {"angularDrag", 0}});
    // Override paths are relative to the prefab's root, unlike the "Car/..." names used to find
    // the wheels afterwards.
    for (const char* w : {"Wheel FL", "Wheel FR", "Wheel RL", "Wheel RR"})
        overrides.push_back({{"path", w}, {"type", "Wheel"}, {"enabled", false}});
    LoadCar(overrides, false, {0, 10, 0});
}

CarController& KeyboardCarTest::car() const {
    return *engine::Find("Car")->GetComponent<CarController>();
}

Drivetrain& KeyboardCarTest::drivetrain() const {
    return *engine::Find("Car")->GetComponent<Drivetrain>();
}

Wheel& KeyboardCarTest::wheel(int i) const {
    static const char* kNames[] = {"Car/Wheel FL", "Car/Wheel FR", "Car/Wheel RL", "Car/Wheel RR"};
    return *engine::Find(kNames[i])->GetComponent<Wheel>();
}

engine::Rigidbody& KeyboardCarTest::body() const {
    return *engine::Find("Car")->GetComponent<engine::Rigidbody>();
}

void KeyboardCarTest::Run(float seconds, float dt) {
    // Rounding keeps a float quotient just under a whole number from losing a frame: 0.3 s at 1/60
    // s is 18 frames.
    int frames = static_cast<int>(std::lround(seconds / dt));
    Step(frames, dt);
}

float KeyboardCarTest::ForwardSpeed() const {
    const engine::Transform& t = engine::Find("Car")->transform();
    return t.InverseTransformDirection(body().velocity()).z;
}

engine::Vector3 KeyboardCarTest::Position() const {
    return engine::Find("Car")->transform().position();
}

}  // namespace testing_support
