// The motorbike: two WheelColliders in line under one body, ridden through one move
// operation (steering, and a throttle that opens forward and brakes backward) and counting
// pickups by the pickup levels' rule (target 10, "--You Win--", then "Win"). The player's
// hands are MotorbikeUserControl beside it (packages/car/MotorbikeUserControl.h), which
// feeds it the virtual axes; with that switched off (the level's controls taken away at a
// finish or a time-out) the rider still balances the bike and it rolls on untouched.
//
// Riding model, every physics step: the bars turn toward the stick at `steerSpeed`, less
// far the faster the bike goes (from `maxSteerAngle` at rest to `steerAngleAtSpeed` at
// `steerFadeSpeed`); the rear wheel drives; the foot brake shares its torque 60:40 front
// to rear and, once stopped, walks the bike backwards slowly. The rider keeps it up: a
// balancing torque about the bike's length holds it at the lean its turn asks for (the
// angle whose tangent is sideways acceleration over gravity, up to `maxLean`), upright
// at rest and on a straight, leaned into every turn. "reset" (a key or the on-screen
// button) stands the bike up where it is, stopped. An AudioSource on the bike is its engine:
// the pitch rises with the speed.
#pragma once

#include "engine/audio.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "packages/car/PickupCounter.h"

inline constexpr PickupGoal kMotorbikePickups{10, "--You Win--", "Win"};

class MotorbikeController final : public PickupCounter<kMotorbikePickups> {
  public:
    static void Reflect(engine::TypeBuilder<MotorbikeController>& t);

    engine::Ref<engine::WheelCollider> frontWheel, rearWheel;
    engine::Ref<engine::SceneObject> frontWheelModel, rearWheelModel;  // visual wheels
    engine::Vector3 centerOfMass{0, 0.5f, 0};  // body-local metres, set at start
    float maxTorque = 380;                     // N·m on the rear wheel at full throttle
    float brakeTorque = 620;                   // N·m at full brake, front and rear together
    float reverseTorque = 90;                  // N·m on the rear wheel, walking backwards
    float reverseSpeed = 2.5f;                 // m/s
    float topSpeed = 30;                       // m/s
    float maxSteerAngle = 28;                  // degrees, at rest
    float steerAngleAtSpeed = 6;               // degrees, at steerFadeSpeed and above
    float steerFadeSpeed = 22;                 // m/s
    float steerSpeed = 120;                    // degrees per second the bars turn
    float maxLean = 35;                        // degrees
    float leanStiffness = 7000;                // N·m per radian of lean off the wanted lean
    float leanDamping = 1500;                  // N·m per radian per second of roll
    float yawDamping = 600;  // N·m per rad/s of yaw off the turn the bars ask for

    // steering -1..1 (right positive), throttle -1..1 (backward brakes, and once stopped
    // walks the bike back); each clamped. Whoever rides the bike calls it every physics
    // step: the inputs are used by the next step and then let go.
    void Move(float steering, float throttle);
    // Stands the bike up where it lies, stopped, heading as it was.
    void StandUp();

    // Lean of the body, degrees, positive to the right; and the lean the turn asks for.
    float lean() const { return lean_; }
    float wantedLean() const { return wantedLean_; }
    float steerAngle() const { return steer_; }
    // The greatest lock the bars turn to at the present speed, degrees.
    float SteerLimit() const;
    float speed() const { return speed_; }  // m/s along the bike

    void Start() override;
    void FixedTick() override;
    void DumpState(engine::DumpWriter& out) const override;

  private:
    void Steer(float stick, float dt);
    void Drive(float throttle);
    void Balance();
    static float AntiLock(const engine::WheelCollider& wheel, float torque);
    float Wheelbase() const;  // metres between the wheels' mounts
    void PlaceWheelModels() const;

    engine::Ref<engine::Rigidbody> body_;
    engine::Ref<engine::AudioSource> engineSound_;  // optional: its pitch follows the speed
    float speed_ = 0, steer_ = 0, lean_ = 0, wantedLean_ = 0;
    float steerInput_ = 0, throttleInput_ = 0;  // from the last Move
};
