// The touch-pedal car controller.
#include "vehicle/CarControlCS.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/gui.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/time.h"

namespace {

constexpr size_t kWheelCount = 4;
// While over either speed limit the velocity loses this share every physics step.
constexpr float kSpeedCut = 0.99f;
// Backward speed (m/s) above which the gear read-out shows "R".
constexpr float kReversingSpeed = 0.1f;
// The pitch at a GearRatio entry; it rises by 1 across a gear.
constexpr float kPitchAtGearStart = 0.8f;

engine::Ref<engine::ScreenTexture> FindPedal(std::string_view name,
                                             const engine::SceneObject& car) {
    engine::SceneObject* object = engine::Find(name);
    engine::ScreenTexture* pedal = object ? object->GetComponent<engine::ScreenTexture>() : nullptr;
    if (!pedal)
        engine::Log::Error("CarControlCS on \"{}\": no object \"{}\" with a ScreenTexture",
                           car.path(), name);
    return pedal;
}

// A still finger on the pedal sets `input` to `pressed`; a finger lifted on it sets 0.
// Fingers that begin, move or are cancelled change nothing.
void LatchPedal(const engine::Ref<engine::ScreenTexture>& pedal, const engine::Touch& touch,
                int pressed, int& input) {
    if (!pedal) return;
    engine::Vector3 point{touch.position.x, touch.position.y, 0};
    if (touch.phase == engine::TouchPhase::Stationary && pedal->HitTest(point))
        input = pressed;
    else if (touch.phase == engine::TouchPhase::Ended && pedal->HitTest(point))
        input = 0;
}

}  // namespace

void CarControlCS::Reflect(engine::TypeBuilder<CarControlCS>& t) {
    t.Field("wheels", &CarControlCS::wheels, "Wheel colliders; 0 and 1 steer");
    t.Field("tires", &CarControlCS::tires, "Visual wheels, tires[i] on wheels[i]");
    t.Field("centerOfGravity", &CarControlCS::centerOfGravity, "Centre of mass, body-local m");
    t.Field("gasPedal", &CarControlCS::gasPedal, "Found at start: \"GasPedal\"");
    t.Field("brakePedal", &CarControlCS::brakePedal, "Found at start: \"BrakePedal\"");
    t.Field("leftPedal", &CarControlCS::leftPedal, "Found at start: \"LeftPedal\"");
    t.Field("rightPedal", &CarControlCS::rightPedal, "Found at start: \"RightPedal\"");
    t.Field("maxTorque", &CarControlCS::maxTorque, "N·m per wheel at full throttle");
    t.Field("maxReverseSpeed", &CarControlCS::maxReverseSpeed, "mph backwards");
    t.Field("handBrakeTorque", &CarControlCS::handBrakeTorque, "N·m per wheel on \"Jump\"");
    t.Field("maxSteer", &CarControlCS::maxSteer, "Degrees at full lock");
    t.Field("mobileInput", &CarControlCS::mobileInput, "On-screen pedals (else the axes)");
    t.Field("GearRatio", &CarControlCS::GearRatio, "Ascending gear speeds, mph");
    t.Field("throttleInput", &CarControlCS::throttleInput, "Touch throttle: 1, -1 or 0");
    t.Field("steerInput", &CarControlCS::steerInput, "Touch steering: -1, 1 or 0");
    t.Field("reversing", &CarControlCS::reversing, "Moving backwards faster than 0.1 m/s");
    t.Field("currentSpeed", &CarControlCS::currentSpeed, "mph");
    t.Field("maxSpeed", &CarControlCS::maxSpeed, "mph forwards");
    t.Field("gear", &CarControlCS::gear, "Gear shown on screen");
    t.Field("touchSteerGrip", &CarControlCS::touchSteerGrip,
            "Pedals: the lock asks for at most this sideways m/s² (0: full lock)");
}

void CarControlCS::Start() {
    gasPedal = FindPedal("GasPedal", object());
    brakePedal = FindPedal("BrakePedal", object());
    leftPedal = FindPedal("LeftPedal", object());
    rightPedal = FindPedal("RightPedal", object());
    body_ = GetComponent<engine::Rigidbody>();
    engineSound_ = GetComponent<engine::AudioSource>();
    if (!body_ || !engineSound_)
        engine::Log::Error("CarControlCS on \"{}\": needs a Rigidbody and an AudioSource",
                           object().path());
    if (body_) body_->SetCenterOfMass(centerOfGravity);
    // The axles' distance along the car, from the wheels as they stand at the start.
    auto axle = [this](size_t a, size_t b) {
        engine::WheelCollider* wa = Wheel(a);
        engine::WheelCollider* wb = Wheel(b);
        if (!wa || !wb) return 0.0f;
        engine::Vector3 pa = transform().InverseTransformPoint(wa->transform().position());
        engine::Vector3 pb = transform().InverseTransformPoint(wb->transform().position());
        return (pa.z + pb.z) / 2;
    };
    wheelbase_ = std::abs(axle(0, 1) - axle(2, 3));
}

void CarControlCS::FixedTick() {
    AllignWheels();
    CalculateAndCapSpeed();
    GUIButtonControl();
    DriveMobile();
    Drive();
    EngineAudio();
}

// The pause menu's shade (content/prefabs/pause.json): its colour and how much it covers.
constexpr engine::Color kPauseShade{12 / 255.0f, 20 / 255.0f, 32 / 255.0f, 1};
constexpr float kPauseShadeCover = 184 / 255.0f;

void CarControlCS::OnGui() {
    // The GUI is drawn over the widgets, so over the pause shade too: while the game stands
    // still the read-outs take the shade's colour as if under it, like the rest of the scene.
    engine::GuiStyle style = engine::Gui::skin().box;
    if (engine::Time::timeScale() == 0) {
        auto shaded = [](engine::Color c) {
            auto mix = [](float a, float b) { return engine::Lerp(a, b, kPauseShadeCover); };
            return engine::Color{mix(c.r, kPauseShade.r), mix(c.g, kPauseShade.g),
                                 mix(c.b, kPauseShade.b), c.a};
        };
        style.textColor = shaded(style.textColor);
        style.background = shaded(style.background);
    }
    engine::Gui::Box({10, 10, 70, 30},
                     fmt::format("MPH: {}", engine::RoundHalfEvenToInt(BodySpeedMph())), style);
    engine::Gui::Box({10, 70, 70, 30}, reversing ? "Gear: R" : fmt::format("Gear: {}", gear),
                     style);
}

void CarControlCS::AllignWheels() {
    for (size_t i = 0; i < kWheelCount; ++i) {
        engine::WheelCollider* wheel = Wheel(i);
        engine::SceneObject* tire = i < tires.size() ? tires[i].get() : nullptr;
        if (!wheel || !tire) continue;
        engine::Vector3 position;
        engine::Quaternion rotation;
        wheel->GetWorldPose(position, rotation);
        tire->transform().SetPosition(position);
        tire->transform().SetRotation(rotation);
    }
}

void CarControlCS::CalculateAndCapSpeed() {
    if (!body_) return;
    engine::Vector3 velocity = body_->velocity();
    currentSpeed = velocity.Length() * kMph;
    float forward = transform().InverseTransformDirection(velocity).z;
    if (currentSpeed > maxSpeed || forward * kMph < -maxReverseSpeed)
        body_->SetVelocity(velocity * kSpeedCut);
    reversing = forward < -kReversingSpeed;
}

void CarControlCS::GUIButtonControl() {
    for (auto* pedal : {&gasPedal, &leftPedal, &rightPedal, &brakePedal})
        if (*pedal) (*pedal)->object().SetActive(mobileInput);
}

void CarControlCS::DriveMobile() {
    if (!mobileInput) return;
    for (int i = 0; i < engine::Input::touchCount(); ++i) {
        engine::Touch touch = engine::Input::GetTouch(i);
        LatchPedal(gasPedal, touch, 1, throttleInput);
        LatchPedal(brakePedal, touch, -1, throttleInput);
        LatchPedal(leftPedal, touch, -1, steerInput);
        LatchPedal(rightPedal, touch, 1, steerInput);
        // Braking on this path is reverse torque: no brake torque is ever written here.
        SetSteerAngle(TouchLock() * static_cast<float>(steerInput));
        SetMotorTorque(maxTorque * static_cast<float>(throttleInput));
    }
}

void CarControlCS::Drive() {
    if (mobileInput) return;
    SetMotorTorque(maxTorque * engine::Input::GetAxis("Vertical"));
    SetSteerAngle(maxSteer * engine::Input::GetAxis("Horizontal"));
    // The hand brake holds the wheels without taking the motor torque away.
    float brake = engine::Input::GetButton("Jump") ? handBrakeTorque : 0.0f;
    for (size_t i = 0; i < kWheelCount; ++i)
        if (engine::WheelCollider* wheel = Wheel(i)) wheel->brakeTorque = brake;
}

// The last GearRatio entry at or below the speed sets the gear, and the pitch rises from
// 1.8 there towards the next entry; below the first entry nothing changes.
void CarControlCS::EngineAudio() {
    for (size_t i = 0; i < GearRatio.size(); ++i) {
        if (GearRatio[i] > currentSpeed) break;
        float lower = i == 0 ? 0.0f : GearRatio[i - 1];
        if (engineSound_)
            engineSound_->pitch =
                (currentSpeed - lower) / (GearRatio[i] - lower) + kPitchAtGearStart;
        gear = static_cast<int>(i);
    }
}

engine::WheelCollider* CarControlCS::Wheel(size_t i) const {
    return i < wheels.size() ? wheels[i].get() : nullptr;
}

void CarControlCS::SetMotorTorque(float torque) const {
    for (size_t i = 0; i < kWheelCount; ++i)
        if (engine::WheelCollider* wheel = Wheel(i)) wheel->motorTorque = torque;
}

void CarControlCS::SetSteerAngle(float degrees) const {
    for (size_t i = 0; i < 2; ++i)
        if (engine::WheelCollider* wheel = Wheel(i)) wheel->steerAngle = degrees;
}

float CarControlCS::TouchLock() const {
    const float speed = currentSpeed / kMph;
    if (touchSteerGrip <= 0 || wheelbase_ <= 0 || speed <= 0) return maxSteer;
    // A car turning on a circle of radius r at speed v corners with v² / r, and its front
    // wheels stand at atan(wheelbase / r) to the body.
    const float lock = std::atan(touchSteerGrip * wheelbase_ / (speed * speed)) * engine::kRad2Deg;
    return std::min(maxSteer, lock);
}

float CarControlCS::BodySpeedMph() const {
    return body_ ? body_->velocity().Length() * kMph : 0.0f;
}
