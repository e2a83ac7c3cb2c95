// A wheel of the drivetrain car. It sits beside a WheelCollider, which is the suspension and
// the tyre; this component turns the driver's steering, brake and hand-brake shares into
// steer angle and brake torque, scales the tyre's grip, measures how fast the tyre slides,
// and puts the visual wheel on the collider's pose.
#pragma once

#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/scene.h"

class Wheel final : public engine::Component {
  public:
    static void Reflect(engine::TypeBuilder<Wheel>& t);

    // How the tyre slides over the ground after the last physics step.
    struct Slip {
        bool grounded = false;
        // Along the rolling direction: (rim speed - ground speed) / max(|ground speed|, 1 m/s);
        // positive while the wheel spins faster than the ground goes, -1 when it is locked.
        float ratio = 0;
        // Metres per second, 0 or more: the speed of the contact patch over the ground, along
        // and across the tyre together.
        float velocity = 0;
    };

    // ----- configuration
    float maxSteeringAngle = 0;  // degrees at full lock (0: the wheel does not steer)
    float brakeTorque = 1500;    // N·m at brake 1
    float handbrakeTorque = 0;   // N·m at hand brake 1 (the rear wheels have one)
    // The visual wheel, put on the collider's world pose every frame; optional. Under a
    // group of the car's visuals (a child of the car resting on its origin) it takes that
    // pose relative to the car inside the group, and so follows the group's animation.
    engine::Ref<engine::Transform> model;

    // ----- driver inputs, written by the car's controller each frame; read every physics step
    float steering = 0;   // -1 full left .. 1 full right; turns the wheel by steering × max
    float brake = 0;      // 0..1, the share of brakeTorque applied
    float handbrake = 0;  // 0..1, the share of handbrakeTorque applied
    float grip = 1;       // factor on both of the tyre's friction curves

    // ----- results, updated every physics step (before it, from the step before)
    float slipVelocity = 0;  // m/s, Slip::velocity; 0 in the air

    // The collider beside this component, or nullptr.
    engine::WheelCollider* collider() const { return collider_.get(); }
    // Measured now, from the collider's last step and the bodies' velocities.
    Slip MeasureSlip() const;

    void Init() override;
    void FixedTick() override;
    void LateTick() override;

  private:
    engine::Ref<engine::WheelCollider> collider_;
    // The collider's own friction stiffnesses, which grip scales.
    float forwardStiffness_ = 1, sidewaysStiffness_ = 1;
};
