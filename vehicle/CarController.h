// The keyboard car: every frame it turns the arrow keys, space, left Shift, A and Z into
// smoothed steering, throttle, brake and hand brake for the drivetrain and the wheels
// (packages/vehicle_physics), with traction control cutting the throttle while the driven
// wheels slip; every GUI pass it shows the speed in km/h and a traction-control toggle. The
// keys are read through the virtual input layer, so an on-screen button that stands for a
// key (a phone's controls) holds it as the keyboard does.
#pragma once

#include <vector>

#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "packages/vehicle_physics/Drivetrain.h"
#include "packages/vehicle_physics/Wheel.h"

class CarController final : public engine::Component {
  public:
    static void Reflect(engine::TypeBuilder<CarController>& t);

    // Metres per second to kilometres per hour.
    static constexpr float kKmh = 3.6f;

    // Every wheel of the car; each gets brake, hand brake and steering. Entry 0 must steer:
    // its maximum steering angle scales the steering correction.
    std::vector<engine::Ref<Wheel>> wheels;
    // Optional marker whose local position becomes the rigid body's centre of mass.
    engine::Ref<engine::Transform> centerOfMass;
    float inertiaFactor = 1.5f;  // applied once to the rigid body's inertia tensor

  private:
    // The ramps, carried from frame to frame.
    float brake = 0;                     // 0..1
    float throttle = 0;                  // 0..1
    float throttleInput = 0;             // -1..1, the signed request passed to the drivetrain
    float steering = 0;                  // -1 full left .. 1 full right
    float lastShiftTime = -1;            // game time of the last shift by hand
    float handbrake = 0;                 // 0..1
    engine::Ref<Drivetrain> drivetrain;  // found at start on this object

  public:
    // Times are seconds of game time.
    float shiftSpeed = 0.8f;  // the throttle fades back in over this after a shift by hand
    float throttleTime = 1;   // throttle 0 to 1 with grip; also throttleInput's and the brake's
    float throttleTimeTraction = 10;   // throttle (traction control off) or brake while slipping
    float throttleReleaseTime = 0.5f;  // throttle or brake 1 to 0 with grip; the cut's rate
    float throttleReleaseTimeTraction = 0.1f;  // throttle or brake 1 to 0 while slipping
    bool tractionControl = true;
    float steerTime = 1.2f;           // steering by 1 away from the centre at a standstill
    float veloSteerTime = 0.1f;       // ... plus this per m/s of speed
    float steerReleaseTime = 0.6f;    // steering by 1 back toward the centre at a standstill
    float veloSteerReleaseTime = 0;   // ... plus this per m/s of speed
    float steerCorrectionFactor = 4;  // speed-up of steering toward the direction of travel

    // The mean slip velocity of `wheels` (m/s); 0 for none.
    float slipVelo() const;

    // The ramps as they stand, for the read-outs, the dump and tests.
    struct Ramps {
        float brake, throttle, throttleInput, steering, lastShiftTime, handbrake;
    };
    Ramps ramps() const {
        return {brake, throttle, throttleInput, steering, lastShiftTime, handbrake};
    }

    void Start() override;
    void Tick() override;
    void OnGui() override;
    void DumpState(engine::DumpWriter& out) const override;

  private:
    // Steps 1 and 2 of the frame: the steering value that would point the front wheels
    // along the travel, and the steering moved toward the arrow keys.
    void Steer(engine::Vector3 velocity, float dt);
    // Steps 3 to 5: throttle, throttle input and brake from the pedal keys and the slip.
    void Pedals(float dt);

    engine::Ref<engine::Rigidbody> body_;
    bool drives_ = false;  // it has what it needs (checked at start)
};
