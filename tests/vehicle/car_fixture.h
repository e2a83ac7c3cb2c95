// Car tests: an engine on the game's own content, so scenes instance the real car and pedal
// prefabs, with helpers for touches, whole physics steps and the GUI read-outs.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "tests/engine/fixture.h"
#include "vehicle/CarControlCS.h"

namespace testing_support {

// A box the immediate-mode GUI drew: its rectangle (GUI pixels) and its text.
struct GuiBox {
    engine::Rect rect;
    std::string text;
};

// The peaks of a vehicle's turn, sampled once a frame from the moment it began.
struct TurnPeaks {
    float yawRate = 0;  // degrees per second
    float lateral = 0;  // sideways acceleration over tenths of a second, m/s²
    float slip = 0;     // angle between the heading and the path, degrees
    float lean = 0;     // roll either way, degrees
    float up = 1;       // least of the world's up along the vehicle's up axis

    explicit TurnPeaks(const engine::Rigidbody& body);
    // Frame `frame` (from 1) of a run at `hz` frames a second.
    void Sample(const engine::Rigidbody& body, const engine::Transform& vehicle, int frame, int hz);

  private:
    engine::Vector3 before_;  // the velocity a tenth of a second ago
};

class CarTest : public EngineTest {
  protected:
    void SetUp() override;

    // The car prefab as "Car" at `position` (with `overrides` for its components, as in a
    // scene file), the pedals prefab beside it, and flat ground at y = 0 when `ground`.
    void LoadCar(nlohmann::json overrides = nlohmann::json::array(), bool ground = true,
                 engine::Vector3 position = {0, 0.1f, 0});
    // The car in free flight: no gravity, no drag, no ground, so a velocity written before a
    // step is exactly what the next step starts from.
    void LoadFloatingCar(nlohmann::json overrides = nlohmann::json::array());

    CarControlCS& car() const;
    engine::Rigidbody& body() const;
    engine::WheelCollider& wheel(int i) const;
    engine::ScreenTexture& pedal(const std::string& name) const;
    // The middle of a pedal on screen (pixels from the bottom left).
    engine::Vector2 Centre(const std::string& pedalName) const;

    // Frames of one fixed step each.
    void Steps(int n) { Step(n, 0.02f); }
    // A touch event, seen by the next frame (Stationary is what a finger that sends no
    // event in a frame becomes).
    void Touch(int finger, engine::TouchPhase phase, engine::Vector2 position);
    // Speed along the car's forward axis (m/s) and in mph.
    float ForwardSpeed() const;
    float Mph() const { return body().velocity().Length() * CarControlCS::kMph; }
    // Whether the car stands on its wheels (its up axis within 30 degrees of the world's).
    bool Upright() const;

    // The boxes of the last frame's GUI paint pass.
    std::vector<GuiBox> Boxes() const;
    // The text of the box drawn at `r`, or "" when none was.
    std::string BoxTextAt(const engine::Rect& r) const;
};

}  // namespace testing_support
