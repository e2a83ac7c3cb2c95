// The motorbike's steering, drive, brakes and balance.
#include "packages/car/MotorbikeController.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/math.h"
#include "engine/time.h"
#include "packages/car/WheelModel.h"

namespace {
// Below this forward speed (m/s) pulling back walks the bike backwards instead of braking.
constexpr float kStoppedSpeed = 1;
constexpr float kFrontBrakeShare = 0.6f;
// The share of a tyre's greatest grip the brakes may use.
constexpr float kAntiLockMargin = 0.85f;
// The engine sound's pitch standing and at the top speed.
constexpr float kIdlePitch = 0.9f, kTopPitch = 2.2f;
// How far above where it lies a reset puts the bike, metres.
constexpr float kStandUpLift = 0.3f;

// The heading of a forward axis, degrees, whatever the roll.
float Heading(engine::Vector3 forward) {
    return std::atan2(forward.x, forward.z) * engine::kRad2Deg;
}
}  // namespace

void MotorbikeController::Reflect(engine::TypeBuilder<MotorbikeController>& t) {
    ReflectCounter(t);
    t.Field("frontWheel", &MotorbikeController::frontWheel, "The steered wheel");
    t.Field("rearWheel", &MotorbikeController::rearWheel, "The driven wheel");
    t.Field("frontWheelModel", &MotorbikeController::frontWheelModel, "Visual front wheel");
    t.Field("rearWheelModel", &MotorbikeController::rearWheelModel, "Visual rear wheel");
    t.Field("centerOfMass", &MotorbikeController::centerOfMass, "Body-local metres");
    t.Field("maxTorque", &MotorbikeController::maxTorque, "N·m on the rear wheel");
    t.Field("brakeTorque", &MotorbikeController::brakeTorque, "N·m, both wheels");
    t.Field("reverseTorque", &MotorbikeController::reverseTorque, "N·m walking backwards");
    t.Field("reverseSpeed", &MotorbikeController::reverseSpeed, "m/s backwards");
    t.Field("topSpeed", &MotorbikeController::topSpeed, "m/s");
    t.Field("maxSteerAngle", &MotorbikeController::maxSteerAngle, "Degrees at rest");
    t.Field("steerAngleAtSpeed", &MotorbikeController::steerAngleAtSpeed, "Degrees at speed");
    t.Field("steerFadeSpeed", &MotorbikeController::steerFadeSpeed, "m/s of the least lock");
    t.Field("steerSpeed", &MotorbikeController::steerSpeed, "Degrees per second of the bars");
    t.Field("maxLean", &MotorbikeController::maxLean, "Degrees");
    t.Field("leanStiffness", &MotorbikeController::leanStiffness, "N·m per radian");
    t.Field("leanDamping", &MotorbikeController::leanDamping, "N·m per radian per second");
    t.Field("yawDamping", &MotorbikeController::yawDamping, "N·m per rad/s off the asked turn");
}

void MotorbikeController::Start() {
    PickupCounter::Start();
    body_ = GetComponent<engine::Rigidbody>();
    engineSound_ = GetComponent<engine::AudioSource>();
    if (!body_ || !frontWheel || !rearWheel)
        engine::Log::Error(
            "MotorbikeController on \"{}\": needs a Rigidbody, a frontWheel and a rearWheel",
            object().path());
    if (body_) body_->SetCenterOfMass(centerOfMass);
}

void MotorbikeController::Move(float steering, float throttle) {
    steerInput_ = std::clamp(steering, -1.0f, 1.0f);
    throttleInput_ = std::clamp(throttle, -1.0f, 1.0f);
}

void MotorbikeController::FixedTick() {
    if (!body_ || !frontWheel || !rearWheel) return;
    float dt = engine::Time::deltaTime();
    speed_ = engine::Dot(body_->velocity(), transform().forward());
    PlaceWheelModels();
    Steer(steerInput_, dt);
    Drive(throttleInput_);
    Balance();
    steerInput_ = throttleInput_ = 0;
    if (engineSound_)
        engineSound_->pitch =
            engine::Lerp(kIdlePitch, kTopPitch, std::fabs(speed_) / std::max(topSpeed, 0.1f));
}

// Less lock the faster the bike goes, as a rider steers, and never more than the turn the
// tyres can hold at the greatest lean: at speed v a lock δ asks v² tan δ / wheelbase of
// sideways grip, and a bike at lean φ balances g tan φ.
float MotorbikeController::SteerLimit() const {
    if (!frontWheel || !rearWheel) return 0;
    float fade = engine::Clamp01(std::fabs(speed_) / std::max(steerFadeSpeed, 0.1f));
    float limit = engine::Lerp(maxSteerAngle, steerAngleAtSpeed, fade);
    float grip = engine::Physics::gravity().Length() * std::tan(maxLean * engine::kDeg2Rad);
    float v2 = std::max(speed_ * speed_, 0.01f);
    return std::min(limit, std::atan(grip * Wheelbase() / v2) * engine::kRad2Deg);
}

void MotorbikeController::Steer(float stick, float dt) {
    steer_ = engine::MoveTowards(steer_, stick * SteerLimit(), steerSpeed * dt);
    frontWheel->steerAngle = steer_;
}

void MotorbikeController::Drive(float throttle) {
    float torque = 0, brake = 0;
    if (throttle > 0)
        torque = throttle * maxTorque * (1 - engine::Clamp01(speed_ / topSpeed));
    else if (throttle < 0 && speed_ > kStoppedSpeed)
        brake = -throttle * brakeTorque;
    else if (throttle < 0 && speed_ > -reverseSpeed)
        torque = throttle * reverseTorque;
    frontWheel->motorTorque = 0;
    rearWheel->motorTorque = torque;
    frontWheel->brakeTorque = AntiLock(*frontWheel, brake * kFrontBrakeShare);
    rearWheel->brakeTorque = AntiLock(*rearWheel, brake * (1 - kFrontBrakeShare));
}

// A locked wheel has no sideways grip left and the bike spins out, so no wheel is braked
// harder than its tyre can turn into grip on the load it carries.
float MotorbikeController::AntiLock(const engine::WheelCollider& wheel, float torque) {
    engine::WheelHit hit;
    if (torque <= 0 || !wheel.GetGroundHit(hit)) return torque;
    const engine::WheelFrictionCurve& f = wheel.forwardFriction;
    float holds = hit.force * f.extremumValue * f.stiffness * wheel.radius * kAntiLockMargin;
    return std::min(torque, holds);
}

// The rider's balance: a torque about the bike's length toward the lean of its turn. The
// turn is the one the bars ask for (v² tan δ / wheelbase sideways), not the one measured,
// so a wobble of the body does not feed back into the lean it is steered to.
void MotorbikeController::Balance() {
    engine::Vector3 forward = transform().forward(), right = transform().right();
    engine::Vector3 up = transform().up();
    lean_ = std::atan2(-right.y, up.y) * engine::kRad2Deg;
    float sideways = speed_ * speed_ * std::tan(steer_ * engine::kDeg2Rad) / Wheelbase();
    float gravity = std::max(engine::Physics::gravity().Length(), 0.1f);
    wantedLean_ = std::clamp(std::atan2(sideways, gravity) * engine::kRad2Deg, -maxLean, maxLean);
    engine::Vector3 spin = body_->angularVelocity();  // rad/s
    float rollRate = -engine::Dot(spin, forward);     // toward the right
    float torque =
        leanStiffness * (wantedLean_ - lean_) * engine::kDeg2Rad - leanDamping * rollRate;
    // A torque along -forward rolls the bike to the right.
    body_->AddTorque(forward * -torque);
    // The front wheel's trail keeps a real bike running where it points; here the rider's
    // hands do: the yaw is held to the turn the bars ask for (+y turns right), so braking
    // on a lightened rear wheel does not swing the tail round.
    float asked = speed_ * std::tan(steer_ * engine::kDeg2Rad) / Wheelbase();
    body_->AddTorque(engine::Vector3::Up() * (-yawDamping * (spin.y - asked)));
}

float MotorbikeController::Wheelbase() const {
    return std::max(
        engine::Distance(frontWheel->transform().position(), rearWheel->transform().position()),
        0.1f);
}

void MotorbikeController::PlaceWheelModels() const {
    PlaceWheelModel(*frontWheel, frontWheelModel.get());
    PlaceWheelModel(*rearWheel, rearWheelModel.get());
}

void MotorbikeController::StandUp() {
    if (!body_) return;
    engine::Vector3 p = transform().position() + engine::Vector3::Up() * kStandUpLift;
    transform().SetPositionAndRotation(
        p, engine::Quaternion::Euler(0, Heading(transform().forward()), 0));
    body_->SetVelocity({});
    body_->SetAngularVelocity({});
    steer_ = 0;
}

void MotorbikeController::DumpState(engine::DumpWriter& out) const {
    PickupCounter::DumpState(out);
    out.Set("speed", speed_);
    out.Set("lean", lean_);
    out.Set("wantedLean", wantedLean_);
    out.Set("steerAngle", steer_);
}
