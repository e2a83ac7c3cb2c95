// The drivetrain car's engine, gearbox and differential.
#include "packages/vehicle_physics/Drivetrain.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/time.h"

namespace {

// The automatic gearbox waits this long (game seconds) after a change of gear before
// shifting up or down again, and longer after a shift by hand, which would otherwise often
// be undone at once (a shift up at low revs is below the shift-down speed).
constexpr double kShiftHold = 0.5;
constexpr double kHandShiftHold = 2;
// Below this speed (m/s, along the car) the car counts as standing for the reverse toggle.
constexpr float kStandstill = 0.5f;
// A powered wheel with a ratio this close to 0 is in neutral.
constexpr float kNeutral = 1e-4f;

}  // namespace

void Drivetrain::Reflect(engine::TypeBuilder<Drivetrain>& t) {
    t.Field("poweredWheels", &Drivetrain::poweredWheels, "Driven wheels, equal torque shares");
    t.Field("torqueCurve", &Drivetrain::torqueCurve, "Full-throttle (rpm, N·m) points");
    t.Field("minRPM", &Drivetrain::minRPM, "Idle speed");
    t.Field("maxRPM", &Drivetrain::maxRPM, "Rev limiter");
    t.Field("clutchRPM", &Drivetrain::clutchRPM, "Engine speed of a full-throttle launch");
    t.Field("engineInertia", &Drivetrain::engineInertia, "kg·m²");
    t.Field("engineBraking", &Drivetrain::engineBraking, "N·m at maxRPM, throttle closed");
    t.Field("gearRatios", &Drivetrain::gearRatios, "0 reverse, then forward gears");
    t.Field("finalDriveRatio", &Drivetrain::finalDriveRatio, "Differential ratio");
    t.Field("automatic", &Drivetrain::automatic, "The gearbox shifts by itself");
    t.Field("shiftUpRPM", &Drivetrain::shiftUpRPM, "Automatic shift up above");
    t.Field("shiftDownRPM", &Drivetrain::shiftDownRPM, "Automatic shift down below");
    t.Field("throttle", &Drivetrain::throttle, "0..1");
    t.Field("throttleInput", &Drivetrain::throttleInput, "Driver's request, -1..1");
    t.Field("gear", &Drivetrain::gear, "Index into gearRatios; 0 is reverse");
    t.Field("rpm", &Drivetrain::rpm, "Engine speed");
    t.Field("slipRatio", &Drivetrain::slipRatio, "Slip of the powered wheels");
}

void Drivetrain::ShiftUp() {
    if (gear + 1 >= static_cast<int>(gearRatios.size())) return;
    Engage(gear + 1);
    lastHandShiftTime_ = lastShiftTime_;
}

void Drivetrain::ShiftDown() {
    if (gear <= 0) return;
    Engage(gear - 1);
    lastHandShiftTime_ = lastShiftTime_;
}

void Drivetrain::Engage(int newGear) {
    gear = newGear;
    lastShiftTime_ = engine::Time::time();
}

float Drivetrain::Ratio() const {
    if (gear < 0 || gear >= static_cast<int>(gearRatios.size())) return 0;
    return gearRatios[gear] * finalDriveRatio;
}

float Drivetrain::CurveTorque(float engineRpm) const {
    if (torqueCurve.empty()) return 0;
    if (engineRpm <= torqueCurve.front().x) return torqueCurve.front().y;
    for (size_t i = 1; i < torqueCurve.size(); ++i) {
        const engine::Vector2 &a = torqueCurve[i - 1], &b = torqueCurve[i];
        if (engineRpm <= b.x)
            return b.x > a.x ? engine::Lerp(a.y, b.y, (engineRpm - a.x) / (b.x - a.x)) : b.y;
    }
    return torqueCurve.back().y;
}

void Drivetrain::Start() {
    body_ = GetComponent<engine::Rigidbody>();
    if (!body_)
        engine::Log::Error("Drivetrain on \"{}\": needs a Rigidbody on its object",
                           object().path());
    for (size_t i = 0; i < poweredWheels.size(); ++i)
        if (!poweredWheels[i])
            engine::Log::Error("Drivetrain on \"{}\": poweredWheels[{}] is not set",
                               object().path(), i);
    rpm = std::max(rpm, minRPM);
    // The gear a scene gives is one of the box's.
    gear = std::clamp(gear, 0, std::max(0, static_cast<int>(gearRatios.size()) - 1));
}

void Drivetrain::FixedTick() {
    std::vector<engine::WheelCollider*> driven;
    float wheelRpm = 0;
    slipRatio = 0;
    for (const engine::Ref<Wheel>& w : poweredWheels) {
        engine::WheelCollider* c = w ? w->collider() : nullptr;
        if (!c) continue;
        driven.push_back(c);
        wheelRpm += c->rpm();
        Wheel::Slip slip = w->MeasureSlip();
        if (slip.grounded) slipRatio = std::max(slipRatio, std::fabs(slip.ratio));
    }
    if (!driven.empty()) wheelRpm /= static_cast<float>(driven.size());

    if (automatic) ShiftAutomatically();
    Drive drive = RunEngine(wheelRpm, static_cast<int>(driven.size()));
    float share = driven.empty() ? 0.0f : Ratio() / static_cast<float>(driven.size());
    for (engine::WheelCollider* c : driven) {
        c->motorTorque = drive.torque * share;
        c->driveInertia = drive.inertia;
    }
}

// The clutch is engaged while the wheels turn the engine at least as fast as it would run
// on its own (idle, rising to clutchRPM with the throttle): then engine and wheels turn
// together, the engine's inertia is felt at the wheels and a closed throttle brakes. While
// the wheels are slower it slips: the engine holds its own speed and passes on only the
// throttle's torque, so a car at rest with the throttle closed stays at rest.
Drivetrain::Drive Drivetrain::RunEngine(float wheelRpm, int drivenWheels) {
    float g = Ratio();
    float open = engine::Clamp01(throttle);
    float ownRpm = minRPM + open * std::max(clutchRPM - minRPM, 0.0f);
    float wheelSide = wheelRpm * g;
    Drive out{0, 0};
    if (std::fabs(g) < kNeutral || drivenWheels == 0) {
        rpm = ownRpm;
    } else if (wheelSide >= ownRpm) {
        rpm = wheelSide;
        float braking = maxRPM > 0 ? engineBraking * rpm / maxRPM : 0.0f;
        out.torque = open * CurveTorque(rpm) - (1 - open) * braking;
        out.inertia = std::max(engineInertia, 0.0f) * g * g / static_cast<float>(drivenWheels);
    } else {
        rpm = ownRpm;
        out.torque = open * CurveTorque(rpm);
    }
    if (rpm >= maxRPM) out.torque = std::min(out.torque, 0.0f);
    return out;
}

void Drivetrain::ShiftAutomatically() {
    // Into reverse and back: the driver brakes with the car standing and the engine at idle.
    float along = body_ ? engine::Dot(body_->velocity(), transform().forward()) : 0.0f;
    bool askingToBrake = throttleInput < 0;
    if (!askingToBrake) reverseToggled_ = false;
    if (askingToBrake && !reverseToggled_ && rpm <= minRPM && std::fabs(along) < kStandstill) {
        Engage(gear == 0 ? 1 : 0);
        reverseToggled_ = true;
        return;
    }
    double now = engine::Time::time();
    if (gear == 0 || now - lastShiftTime_ < kShiftHold || now - lastHandShiftTime_ < kHandShiftHold)
        return;
    int top = static_cast<int>(gearRatios.size()) - 1;
    if (rpm > shiftUpRPM && gear < top) {
        Engage(gear + 1);
    } else if (rpm < shiftDownRPM && gear > 1 && gear <= top) {
        // Only where the lower gear would not be over the shift-up speed at once.
        float lower = gearRatios[gear - 1], current = gearRatios[gear];
        if (current != 0 && rpm * lower / current < shiftUpRPM) Engage(gear - 1);
    }
}
