// Keyboard-car tests: an engine on the game's own content with the recording sound backend,
// the keyboard-car prefab on flat ground, and helpers for held keys, whole frames at the
// frame rates players have, and the car's speed.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "engine/physics.h"
#include "packages/vehicle_physics/Drivetrain.h"
#include "packages/vehicle_physics/Wheel.h"
#include "tests/engine/fixture.h"
#include "vehicle/CarController.h"
#include "vehicle/SoundController.h"
#include "vehicle/TractionHelper.h"

namespace testing_support {

class KeyboardCarTest : public EngineTest {
  protected:
    void SetUp() override;

    // The prefab as "Car" at `position` facing +z (with `overrides` as in a scene file), on
    // a ground plane at y = 0 when `ground`.
    void LoadCar(nlohmann::json overrides = nlohmann::json::array(), bool ground = true,
                 engine::Vector3 position = {0, 0.05f, 0});
    // The car with its simulation switched off: Drivetrain and Wheels disabled, so their
    // outputs (slip ratio, gear, slip velocity) hold whatever a test writes, and no gravity,
    // so the body keeps a velocity a test gives it.
    void LoadBench(nlohmann::json overrides = nlohmann::json::array());

    CarController& car() const;
    Drivetrain& drivetrain() const;
    Wheel& wheel(int i) const;  // 0 FL, 1 FR, 2 RL, 3 RR
    engine::Rigidbody& body() const;

    // Keys go down or up before the next frame.
    void Down(const std::string& key) { eng().input().KeyDown(key); }
    void Up(const std::string& key) { eng().input().KeyUp(key); }
    // Frames of `dt` (default 1/60 s) until `seconds` of game time have passed.
    void Run(float seconds, float dt = 1.0f / 60.0f);
    void Frame(float dt = 1.0f / 60.0f) { Step(1, dt); }

    float Kmh() const { return body().velocity().Length() * CarController::kKmh; }
    float ForwardSpeed() const;  // m/s along the car's nose
    engine::Vector3 Position() const;
};

}  // namespace testing_support
