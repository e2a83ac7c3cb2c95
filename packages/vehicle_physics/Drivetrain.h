// The drivetrain car's engine, gearbox and differential. Every physics step it turns the
// throttle into engine torque along the torque curve, passes it through the engaged gear
// and an open differential to the powered wheels' colliders, and follows the engine speed
// the wheels turn it at. A slipping clutch holds the engine between idle and the launch
// speed while the wheels are slower; the automatic gearbox shifts by engine speed and goes
// into and out of reverse when the driver asks to brake with the car at a standstill.
#pragma once

#include <vector>

#include "engine/math.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "packages/vehicle_physics/Wheel.h"

class Drivetrain final : public engine::Component {
  public:
    static void Reflect(engine::TypeBuilder<Drivetrain>& t);

    // ----- configuration
    // The driven wheels; the differential gives each the same share of the torque.
    std::vector<engine::Ref<Wheel>> poweredWheels;
    // Engine torque at full throttle: (rpm, N·m) points by rising rpm, straight lines
    // between them, the end values held beyond.
    std::vector<engine::Vector2> torqueCurve{
        {800, 120}, {2000, 175}, {3500, 205}, {5000, 200}, {6500, 160}};
    float minRPM = 800;   // idle speed
    float maxRPM = 6500;  // the rev limiter cuts the torque here
    // The engine speed the slipping clutch holds at full throttle while the wheels turn the
    // engine slower (the launch); at a closed throttle it is the idle speed.
    float clutchRPM = 2800;
    float engineInertia = 0.15f;  // kg·m², the flywheel and crank
    float engineBraking = 40;     // N·m against the wheels at maxRPM with the throttle closed
    // Gearbox ratios: index 0 is reverse (negative), then the forward gears by falling ratio.
    std::vector<float> gearRatios{-3.3f, 3.1f, 1.95f, 1.4f, 1.08f, 0.86f};
    float finalDriveRatio = 3.7f;
    bool automatic = true;  // the gearbox shifts by itself (manual shifts work too)
    float shiftUpRPM = 6000;
    float shiftDownRPM = 2600;

    // ----- driver inputs, written by the car's controller each frame
    float throttle = 0;       // 0..1
    float throttleInput = 0;  // -1..1, the driver's signed request; negative while braking

    // ----- state
    int gear = 1;         // index into gearRatios
    float rpm = 800;      // engine speed, revolutions per minute
    float slipRatio = 0;  // the largest |slip ratio| of the powered wheels on the ground

    // Shifts by hand: the next gear (nothing changes in the top gear) and the previous one
    // (nothing changes at index 0, reverse). The automatic then leaves the gear alone for
    // two seconds.
    void ShiftUp();
    void ShiftDown();
    // Full-throttle torque (N·m) at an engine speed, from the curve.
    float CurveTorque(float engineRpm) const;

    void Start() override;
    void FixedTick() override;

  private:
    struct Drive {
        float torque;   // N·m at the engine's output
        float inertia;  // kg·m² the engine adds behind each powered wheel
    };
    // The engine speed and what it gives the wheels, from their mean spin (rpm).
    Drive RunEngine(float wheelRpm, int drivenWheels);
    void ShiftAutomatically();
    void Engage(int newGear);
    float Ratio() const;

    engine::Ref<engine::Rigidbody> body_;
    double lastShiftTime_ = -1e9;      // game time of the last change of gear
    double lastHandShiftTime_ = -1e9;  // ... and of the last one by ShiftUp or ShiftDown
    // A reverse toggle waits for the driver to stop asking to brake.
    bool reverseToggled_ = false;
};
