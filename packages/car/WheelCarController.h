// The wheel-collider car: four WheelColliders driven through one move operation, with the
// car's own engine and brake model. Whoever drives the car (a player's controls, a script)
// calls Move every physics step: the inputs hold only until the next call, and the wheels
// keep the torques written until then.
//
// Engine: `fullTorque` shared by the driven wheels at full accelerator, fading with the
// square of the speed to nothing at `topSpeed`, with traction control easing a driven
// wheel's torque while it spins.
// Steering: `maxSteerAngle` at full steering; when the steering comes from thumbs on the
// on-screen buttons (all or nothing: the driver sets `touchSteering` before the move), the
// lock falls with speed so that it asks the tyres for at most `touchSteerGrip` of sideways
// acceleration, atan(grip × wheelbase / v²), as the touch-pedal car's does.
// Gears: `gears` equal steps of the speed range; `revs` runs 0..1 within each gear (the
// engine sound's pitch follows it). Brakes: the foot brake stops a car going forward, and
// once the car is (nearly) stopped it drives backwards instead, up to `reverseSpeed`; the
// hand brake holds the rear wheels.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "engine/audio.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/scene.h"

enum class DriveWheels { Front, Rear, All };

class WheelCarController final : public engine::Component {
  public:
    static void Reflect(engine::TypeBuilder<WheelCarController>& t);

    // Front left, front right, rear left, rear right; the front pair steers.
    std::vector<engine::Ref<engine::WheelCollider>> wheels{4};
    // The visual wheels: wheelModels[i] is put on wheels[i] every step (may be unset).
    std::vector<engine::Ref<engine::SceneObject>> wheelModels{4};
    DriveWheels driveWheels = DriveWheels::All;
    engine::Vector3 centerOfMass{0, 0.3f, 0};  // body-local metres, set at start
    float maxSteerAngle = 25;                  // degrees at full steering
    float fullTorque = 2400;                   // N·m shared by the driven wheels
    float reverseTorque = 900;                 // N·m shared by the driven wheels
    float brakeTorque = 2500;                  // N·m per wheel at full foot brake
    float handbrakeTorque = 6000;              // N·m per rear wheel at full hand brake
    float topSpeed = 42;                       // m/s forwards
    float reverseSpeed = 7;                    // m/s backwards
    float downforce = 60;                      // N per m/s of speed, pressing the car down
    float tractionControl = 1;                 // 0 off .. 1 full
    float slipLimit = 0.45f;                   // forward slip where traction control starts
    float touchSteerGrip = 0;                  // m/s² a touch lock asks for; 0: the full lock
    int gears = 5;

    // The steering of the next Move comes from all-or-nothing thumbs (set by the driver).
    bool touchSteering = false;

    // steering -1..1 (right positive), accelerator 0..1, foot brake -1..0 (harder the more
    // negative), hand brake 0..1; each is clamped into its range. Call every physics step.
    void Move(float steering, float accelerator, float footBrake, float handBrake);

    // ----- read-outs of the last Move
    float speed() const { return speed_; }  // m/s along the car's forward axis
    float revs() const { return revs_; }    // 0..1 within the gear
    int gear() const { return gear_; }      // 0 .. gears - 1
    float steering() const { return steering_; }
    // The lock, degrees, the next Move turns the front wheels to at full steering.
    float SteerLock() const;
    float accelerator() const { return accelerator_; }
    float footBrake() const { return footBrake_; }
    float handBrake() const { return handBrake_; }

    void Start() override;
    void DumpState(engine::DumpWriter& out) const override;

  private:
    engine::WheelCollider* Wheel(size_t i) const;
    bool Driven(size_t i) const;
    void PlaceWheelModels() const;
    void Drive(float accelerator, float footBrake);
    void CapSpeed();
    void UpdateGearAndRevs();

    engine::Ref<engine::Rigidbody> body_;
    engine::Ref<engine::AudioSource> engineSound_;
    float speed_ = 0, revs_ = 0;
    int gear_ = 0;
    float steering_ = 0, accelerator_ = 0, footBrake_ = 0, handBrake_ = 0;
};

namespace engine {
template <>
struct EnumNames<DriveWheels> {
    static constexpr std::array<std::pair<DriveWheels, const char*>, 3> kNames{{
        {DriveWheels::Front, "front"},
        {DriveWheels::Rear, "rear"},
        {DriveWheels::All, "all"},
    }};
};
}  // namespace engine
