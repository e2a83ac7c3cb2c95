// The wheel-collider car's engine, brakes and steering.
#include "packages/car/WheelCarController.h"

#include <algorithm>
#include <cmath>

#include "engine/dump.h"
#include "engine/log.h"
#include "engine/math.h"
#include "packages/car/WheelModel.h"

namespace {
// Indices 0 and 1 are the front pair, 2 and 3 the rear; the loops below rely on that order.
constexpr size_t kWheelCount = 4;
// Below this forward speed (m/s) the foot brake drives backwards instead of braking.
constexpr float kStoppedSpeed = 1;
// The engine sound's pitch at the bottom and the top of a gear.
constexpr float kIdlePitch = 0.8f, kTopPitch = 1.9f;
}  // namespace

void WheelCarController::Reflect(engine::TypeBuilder<WheelCarController>& t) {
    t.Field("wheels", &WheelCarController::wheels, "FL, FR, RL, RR; the front pair steers");
    t.Field("wheelModels", &WheelCarController::wheelModels, "Visual wheels, one per wheel");
    t.Field("driveWheels", &WheelCarController::driveWheels, "\"front\", \"rear\" or \"all\"");
    t.Field("centerOfMass", &WheelCarController::centerOfMass, "Body-local metres");
    t.Field("maxSteerAngle", &WheelCarController::maxSteerAngle, "Degrees at full steering");
    t.Field("fullTorque", &WheelCarController::fullTorque, "N·m shared by the driven wheels");
    t.Field("reverseTorque", &WheelCarController::reverseTorque, "N·m backwards, shared");
    t.Field("brakeTorque", &WheelCarController::brakeTorque, "N·m per wheel, full foot brake");
    t.Field("handbrakeTorque", &WheelCarController::handbrakeTorque, "N·m per rear wheel");
    t.Field("topSpeed", &WheelCarController::topSpeed, "m/s forwards");
    t.Field("reverseSpeed", &WheelCarController::reverseSpeed, "m/s backwards");
    t.Field("downforce", &WheelCarController::downforce, "N per m/s of speed");
    t.Field("tractionControl", &WheelCarController::tractionControl, "0 off .. 1 full");
    t.Field("slipLimit", &WheelCarController::slipLimit, "Forward slip where it starts");
    t.Field("touchSteerGrip", &WheelCarController::touchSteerGrip,
            "m/s² of sideways pull a full touch lock asks for at speed (0: the full lock)");
    t.Field("gears", &WheelCarController::gears, "Gears across the speed range");
}

void WheelCarController::Start() {
    body_ = GetComponent<engine::Rigidbody>();
    engineSound_ = GetComponent<engine::AudioSource>();
    if (body_)
        body_->SetCenterOfMass(centerOfMass);
    else
        engine::Log::Error("WheelCarController on \"{}\": needs a Rigidbody", object().path());
    // An unset wheel is only reported here; the car still runs, because later code skips null
    // wheels.
    for (size_t i = 0; i < kWheelCount; ++i)
        if (!Wheel(i))
            engine::Log::Error("WheelCarController on \"{}\": wheels[{}] is not set",
                               object().path(), i);
}

// Gives null both for an unset entry and for a list shorter than four, so callers need a single
// test.
engine::WheelCollider* WheelCarController::Wheel(size_t i) const {
    return i < wheels.size() ? wheels[i].get() : nullptr;
}

// With Rear the bracketed comparison is false, so it matches the wheels that are not front, 2 and
// 3.
bool WheelCarController::Driven(size_t i) const {
    bool front = i < 2;
    return driveWheels == DriveWheels::All || front == (driveWheels == DriveWheels::Front);
}

void WheelCarController::Move(float steering, float accelerator, float footBrake, float handBrake) {
    steering_ = std::clamp(steering, -1.0f, 1.0f);
    accelerator_ = engine::Clamp01(accelerator);
    footBrake_ = std::clamp(footBrake, -1.0f, 0.0f);
    handBrake_ = engine::Clamp01(handBrake);
    PlaceWheelModels();
    // Measured before the calls below, since Drive, CapSpeed and UpdateGearAndRevs all read
    // speed_.
    speed_ = body_ ? engine::Dot(body_->velocity(), transform().forward()) : 0.0f;
    const float lock = SteerLock();
    for (size_t i = 0; i < 2; ++i)
        if (engine::WheelCollider* w = Wheel(i)) w->steerAngle = steering_ * lock;
    Drive(accelerator_, footBrake_);
    // Must follow Drive, which overwrites every wheel's brake torque. The stronger brake wins and
    // the two are not added: at the default settings, full foot and hand brake give a rear wheel
    // 6000, not 8500.
    for (size_t i = 2; i < kWheelCount; ++i)
        if (engine::WheelCollider* w = Wheel(i))
            w->brakeTorque = std::max(w->brakeTorque, handBrake_ * handbrakeTorque);
    CapSpeed();
    if (body_) body_->AddForce(transform().up() * (-downforce * body_->velocity().Length()));
    UpdateGearAndRevs();
}

// In a turn the sideways acceleration is about v² × tan(lock) / wheelbase; this solves it for the
// lock. With a grip of 8 and a wheelbase of 2.5 m, 20 m/s gives atan(20 / 400), about 2.9 degrees,
// while 5 m/s gives about 38.7, which the minimum cuts to maxSteerAngle. Speed is read from the
// body, not speed_, so the answer is current between moves too.
float WheelCarController::SteerLock() const {
    if (!touchSteering || touchSteerGrip <= 0 || !Wheel(0) || !Wheel(2)) return maxSteerAngle;
    float wheelbase =
        Wheel(0)->transform().localPosition().z - Wheel(2)->transform().localPosition().z;
    float v = body_ ? std::fabs(engine::Dot(body_->velocity(), transform().forward())) : 0.0f;
    // Keeps a standing car from dividing by zero, and wheels listed back to front from giving a
    // negative lock.
    if (wheelbase <= 0 || v <= 0) return maxSteerAngle;
    return std::min(maxSteerAngle,
                    std::atan(touchSteerGrip * wheelbase / (v * v)) * engine::kRad2Deg);
}

void WheelCarController::PlaceWheelModels() const {
    for (size_t i = 0; i < kWheelCount; ++i)
        if (engine::WheelCollider* w = Wheel(i))
            PlaceWheelModel(*w, i < wheelModels.size() ? wheelModels[i].get() : nullptr);
}

// Accelerator and foot brake into motor and brake torque on the wheels.
void WheelCarController::Drive(float accelerator, float footBrake) {
    // Half of top speed leaves 1 - 0.25, so 75% of the torque. Rolling backwards clamps to 0 and
    // leaves full torque.
    float share = engine::Clamp01(speed_ / topSpeed);
    float torque = accelerator * fullTorque * (1 - share * share);
    float brake = 0;
    // footBrake is negative, so it is negated for braking but added as it is for reversing. By
    // default, above 1 m/s it brakes, from 1 down to -7 m/s it pushes backwards, and beyond that
    // it adds nothing.
    if (footBrake < 0 && speed_ > kStoppedSpeed)
        brake = -footBrake * brakeTorque;
    else if (footBrake < 0 && speed_ > -reverseSpeed)
        torque += footBrake * reverseTorque;
    // Counts driven positions whether or not a wheel is set there, so a missing wheel's share is
    // lost, not passed to the others. The count is 2 or 4, never zero.
    size_t driven = 0;
    for (size_t i = 0; i < kWheelCount; ++i)
        driven += Driven(i) ? 1 : 0;
    for (size_t i = 0; i < kWheelCount; ++i) {
        engine::WheelCollider* w = Wheel(i);
        if (!w) continue;
        w->brakeTorque = brake;
        w->motorTorque = 0;
        if (!Driven(i)) continue;
        // Traction control: a wheel spinning past the slip limit gets its torque eased.
        float share = torque / static_cast<float>(driven);
        // Only slip in the direction of the torque counts, so a wheel sliding against it keeps its
        // full share. At full control the factor comes to slipLimit / slip: a slip of 0.9 with a
        // limit of 0.45 halves the torque.
        engine::WheelHit hit;
        if (tractionControl > 0 && w->GetGroundHit(hit) && hit.forwardSlip * share > 0 &&
            std::fabs(hit.forwardSlip) > slipLimit)
            share *=
                1 - engine::Clamp01(tractionControl) * (1 - slipLimit / std::fabs(hit.forwardSlip));
        w->motorTorque = share;
    }
}

// Downhill or pushed, the car still keeps to its top speeds.
void WheelCarController::CapSpeed() {
    if (!body_) return;
    // The excess is signed: 45 m/s against a limit of 42 gives 3, and -9 against 7 backwards gives
    // -2. Subtracting it along the forward axis lands on the limit either way and leaves sideways
    // and vertical motion alone.
    float excess = speed_ > topSpeed ? speed_ - topSpeed
                                     : (speed_ < -reverseSpeed ? speed_ + reverseSpeed : 0.0f);
    if (excess != 0) body_->SetVelocity(body_->velocity() - transform().forward() * excess);
}

void WheelCarController::UpdateGearAndRevs() {
    int count = std::max(gears, 1);
    // The floors on gear count and top speed keep the band above zero for the divisions below.
    // With 42 m/s and 5 gears a band is 8.4, so 20 m/s is gear 2 at revs of about 0.38; at 42 the
    // clamp holds gear 4 with revs 1.
    float band = std::max(topSpeed, 0.1f) / static_cast<float>(count);
    float s = std::fabs(speed_);
    gear_ = std::clamp(static_cast<int>(s / band), 0, count - 1);
    revs_ = engine::Clamp01((s - static_cast<float>(gear_) * band) / band);
    if (engineSound_) engineSound_->pitch = engine::Lerp(kIdlePitch, kTopPitch, revs_);
}

void WheelCarController::DumpState(engine::DumpWriter& out) const {
    out.Set("speed", speed_);
    out.Set("gear", gear_);
    out.Set("revs", revs_);
    out.Set("input", {steering_, accelerator_, footBrake_, handBrake_});
}
