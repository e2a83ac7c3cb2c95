// The touch-pedal car: every physics step it keeps the visual tyres on the wheel colliders,
// measures and caps the speed, turns the on-screen pedals (or the "Vertical" / "Horizontal"
// axes and the "Jump" hand brake) into wheel torque and steering, and bends the engine
// pitch with the speed; every GUI pass it shows the speed in miles per hour and the gear.
#pragma once

#include <vector>

#include "engine/audio.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "engine/ui.h"

class CarControlCS final : public engine::Component {
  public:
    static void Reflect(engine::TypeBuilder<CarControlCS>& t);

    // Metres per second to miles per hour.
    static constexpr float kMph = 2.2369363f;

    // The four simulated wheels; 0 and 1 are steered (front). All four are driven and braked.
    std::vector<engine::Ref<engine::WheelCollider>> wheels{4};
    // The visual wheels: tires[i] is placed on wheels[i] every physics step.
    std::vector<engine::Ref<engine::SceneObject>> tires{4};
    // Centre of mass of the car's rigid body, body-local metres.
    engine::Vector3 centerOfGravity;
    // The pedals, found at start by their object names "GasPedal", "BrakePedal",
    // "LeftPedal" and "RightPedal".
    engine::Ref<engine::ScreenTexture> gasPedal;
    engine::Ref<engine::ScreenTexture> brakePedal;
    engine::Ref<engine::ScreenTexture> leftPedal;
    engine::Ref<engine::ScreenTexture> rightPedal;
    float maxTorque = 1000;       // N·m per wheel at full throttle
    float maxReverseSpeed = 50;   // mph backwards
    float handBrakeTorque = 500;  // N·m per wheel while "Jump" is held
    float maxSteer = 25;          // degrees at full lock
    bool mobileInput = false;     // on: the pedals; off: the axes and "Jump"
    // Ascending speeds (mph) dividing the speed range into gears, for the pitch and gear.
    std::vector<float> GearRatio;
    // Latched touch input: a still finger on a pedal sets it, a finger lifted on it clears it.
    int throttleInput = 0;   // 1 gas, -1 brake / reverse, 0 released
    int steerInput = 0;      // -1 left, 1 right, 0 centred
    bool reversing = false;  // moving backwards faster than 0.1 m/s
    float currentSpeed = 0;  // mph, every physics step
    float maxSpeed = 150;    // mph forwards
    int gear = 0;            // shown on screen: the index of the last GearRatio entry reached
    // Thumbs steer all or nothing, so on the pedals the lock falls with speed: at most the
    // angle at which the car would corner with this sideways acceleration (m/s², from the
    // speed and the wheelbase), never more than maxSteer. 0 keeps the full lock at every
    // speed. The axis path always has the full lock.
    float touchSteerGrip = 0;

    void Start() override;
    void FixedTick() override;
    void OnGui() override;
    // The full lock on the pedals at the current speed, degrees.
    float TouchLock() const;

  private:
    void AllignWheels();
    void CalculateAndCapSpeed();
    void GUIButtonControl();
    void DriveMobile();
    void Drive();
    void EngineAudio();

    // The four wheels, missing entries as nullptr.
    engine::WheelCollider* Wheel(size_t i) const;
    void SetMotorTorque(float torque) const;
    void SetSteerAngle(float degrees) const;
    float BodySpeedMph() const;

    engine::Ref<engine::Rigidbody> body_;
    engine::Ref<engine::AudioSource> engineSound_;
    float wheelbase_ = 0;  // metres from the rear axle to the front one, found at start
};
