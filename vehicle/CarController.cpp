// The keyboard car controller.
#include "vehicle/CarController.h"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "engine/dump.h"
#include "engine/gui.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/time.h"
#include "packages/virtual_input/VirtualInput.h"

namespace {

using engine::KeyCode;

// Degrees to radians, negated: turns the drift angle into a steering value.
constexpr float kSteerPerDegree = -0.017453292f;
// Below this speed (m/s) the direction of travel does not count.
constexpr float kMinTravelSpeed = 1;
// Slip ratios of the driven wheels: from the first traction control cuts the throttle, from
// the second the ramps use their slipping times.
constexpr float kTractionSlip = 0.1f;
constexpr float kSlipping = 0.2f;

// A float in plain decimals with up to seven significant digits and no exponent: "12.34568",
// "100", "0.0000036".
std::string SevenDigits(float v) {
    // Zero has to leave early: its logarithm is minus infinity, which has no int value for
    // `magnitude`.
    if (v == 0) return "0";
    if (!std::isfinite(v)) return fmt::format("{}", v);
    // The power of ten of the leading digit sets the decimals: 12.345678 has magnitude 1, so 5
    // decimals give "12.34568". From ten million up the count stays at 0 and every integer digit
    // is printed.
    int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(v))));
    int decimals = std::max(0, 6 - magnitude);
    std::string s = fmt::format("{:.{}f}", v, decimals);
    // Zeros are stripped only behind a decimal point; without this test "1000000", printed with 0
    // decimals, would shrink to "1".
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

// The rate (per second) at which steering moves by 1: the release pair when moving back
// toward the centre, the steer pair otherwise, slower with speed.
float BaseRate(const CarController& c, bool towardCentre, float speed) {
    float t = towardCentre ? c.steerReleaseTime : c.steerTime;
    float v = towardCentre ? c.veloSteerReleaseTime : c.veloSteerTime;
    // With t = 0.5 and v = 0.05, a car at 10 m/s gets 1 / (0.5 + 0.5) = 1 per second, against 2
    // per second at rest.
    return 1 / (t + speed * v);
}

}  // namespace

void CarController::Reflect(engine::TypeBuilder<CarController>& t) {
    t.Field("wheels", &CarController::wheels, "Every wheel; entry 0 steers");
    t.Field("centerOfMass", &CarController::centerOfMass, "Marker for the centre of mass");
    t.Field("inertiaFactor", &CarController::inertiaFactor, "Factor on the inertia tensor");
    t.Field("shiftSpeed", &CarController::shiftSpeed, "Throttle fade-in after a shift, s");
    t.Field("throttleTime", &CarController::throttleTime, "Throttle 0 to 1 with grip, s");
    t.Field("throttleTimeTraction", &CarController::throttleTimeTraction,
            "Throttle or brake 0 to 1 while slipping, s");
    t.Field("throttleReleaseTime", &CarController::throttleReleaseTime,
            "Throttle or brake 1 to 0 with grip, s");
    t.Field("throttleReleaseTimeTraction", &CarController::throttleReleaseTimeTraction,
            "Throttle or brake 1 to 0 while slipping, s");
    t.Field("tractionControl", &CarController::tractionControl, "Traction control on");
    t.Field("steerTime", &CarController::steerTime, "Steering away from the centre, s");
    t.Field("veloSteerTime", &CarController::veloSteerTime, "... plus s per m/s");
    t.Field("steerReleaseTime", &CarController::steerReleaseTime, "Steering back, s");
    t.Field("veloSteerReleaseTime", &CarController::veloSteerReleaseTime, "... plus s per m/s");
    t.Field("steerCorrectionFactor", &CarController::steerCorrectionFactor,
            "Speed-up toward the direction of travel");
}

// Mean slip velocity over the list. An empty entry adds nothing but still counts in the divisor,
// and an empty list gives 0 because the division sits inside the loop.
float CarController::slipVelo() const {
    float sum = 0;
    for (const engine::Ref<Wheel>& w : wheels)
        if (w) sum += w->slipVelocity / static_cast<float>(wheels.size());
    return sum;
}

void CarController::Start() {
    body_ = GetComponent<engine::Rigidbody>();
    drivetrain = GetComponent<Drivetrain>();
    if (!body_ || !drivetrain)
        engine::Log::Error("CarController on \"{}\": needs a Rigidbody and a Drivetrain",
                           object().path());
    const bool steered = !wheels.empty() && wheels[0] && wheels[0]->maxSteeringAngle > 0;
    if (!steered)
        engine::Log::Error(
            "CarController on \"{}\": wheels[0] must be a steered Wheel; the car does not drive",
            object().path());
    // A car it could not steer is not driven at all.
    drives_ = body_ && drivetrain && steered;
    // The body is set up even when `drives_` is false, so a car that cannot be driven still gets
    // its centre of mass and inertia.
    if (!body_) return;
    if (centerOfMass) body_->SetCenterOfMass(centerOfMass->localPosition());
    // Scales the tensor the body already has, so running this twice would apply the factor twice.
    body_->SetInertiaTensor(body_->inertiaTensor() * inertiaFactor);
}

// Steer and Pedals first move the ramped values by one frame; the rest hands them to the
// drivetrain and the wheels. Calling them later would pass on the previous frame's values.
void CarController::Tick() {
    if (!drives_ || !body_ || !drivetrain) return;
    float dt = engine::Time::deltaTime();
    Steer(body_->velocity(), dt);
    Pedals(dt);

    // Moves by 1 per second either way, so a quarter second on the key gives 0.25 from rest.
    handbrake = engine::Clamp01(handbrake + (VirtualInput::GetKey(KeyCode::Space) ? dt : -dt));

    // The shift's fade reads the time before this frame's shifts: the frame of a shift
    // still drives with the old fade.
    float now = static_cast<float>(engine::Time::time());
    // With a `shiftSpeed` of 0.5, a frame 0.1 s after the shift passes on 0.2 of the throttle.
    // Zero skips the fade and the division.
    float fade = shiftSpeed > 0 ? engine::Clamp01((now - lastShiftTime) / shiftSpeed) : 1.0f;
    // The fade scales the drivetrain's copy alone; `throttle` keeps its ramped value and comes
    // back in full when the fade ends.
    drivetrain->throttle = fade * throttle;
    drivetrain->throttleInput = throttleInput;
    if (VirtualInput::GetKeyDown(KeyCode::A)) {
        lastShiftTime = now;
        drivetrain->ShiftUp();
    }
    if (VirtualInput::GetKeyDown(KeyCode::Z)) {
        lastShiftTime = now;
        drivetrain->ShiftDown();
    }

    for (const engine::Ref<Wheel>& w : wheels) {
        if (!w) continue;
        w->brake = brake;
        w->handbrake = handbrake;
        w->steering = steering;
    }
}

// Moves `steering` toward the arrow keys' target, -1 to 1, at a limited rate. The rate grows while
// the move also brings the wheels nearer to the direction the car is really travelling.
void CarController::Steer(engine::Vector3 velocity, float dt) {
    float speed = velocity.Length();
    float maxAngle = !wheels.empty() && wheels[0] ? wheels[0]->maxSteeringAngle : 0.0f;
    float optimal = 0;
    // Both tests also guard divisions below: by the speed and by the steering angle.
    if (speed >= kMinTravelSpeed && maxAngle > 0) {
        engine::Vector3 d = engine::Cross(velocity / speed, transform().forward());
        // The cross product's y is the sine of the drift angle; the clamp keeps rounding from
        // pushing it past 1, where asin gives NaN. Facing +z and travelling 15 degrees toward +x,
        // `a` is -0.262, and with a 30 degree lock `optimal` is 0.5.
        float a = std::asin(engine::Clamp(d.y, -1.0f, 1.0f));
        optimal = a / (maxAngle * kSteerPerDegree);
    }

    // Right wins when both arrows are held; with neither, the target is the centre.
    float s = VirtualInput::GetKey(KeyCode::RightArrow)  ? 1.0f
              : VirtualInput::GetKey(KeyCode::LeftArrow) ? -1.0f
                                                         : 0.0f;
    if (s < steering) {
        float rate = BaseRate(*this, steering > 0, speed);
        // With steering 0.8, optimal 0.3 and a correction factor of 4, the rate is multiplied by
        // 0.5 * 4 + 1 = 3.
        if (steering > optimal) rate *= (steering - optimal) * steerCorrectionFactor + 1;
        // The max stops the step at the target, so a long frame cannot overshoot it.
        steering = std::max(steering - rate * dt, s);
    } else if (s > steering) {
        float rate = BaseRate(*this, steering < 0, speed);
        if (steering < optimal) rate *= (optimal - steering) * steerCorrectionFactor + 1;
        steering = std::min(steering + rate * dt, s);
    }
}

// Ramps `throttle` and `brake` within 0 to 1 and the signed `throttleInput` within -1 to 1. Tick
// has already checked `drivetrain`, which is used here without a test.
void CarController::Pedals(float dt) {
    // In automatic with gear 0 the arrows swap roles: Down accelerates and Up brakes.
    bool reverse = drivetrain->automatic && drivetrain->gear == 0;
    bool accelerate = VirtualInput::GetKey(reverse ? KeyCode::DownArrow : KeyCode::UpArrow);
    bool braking = VirtualInput::GetKey(reverse ? KeyCode::UpArrow : KeyCode::DownArrow);

    if (VirtualInput::GetKey(KeyCode::LeftShift)) {
        // Traction control bypassed, with or without an arrow key.
        throttle += dt / throttleTime;
        throttleInput += dt / throttleTime;
    } else {
        float r = drivetrain->slipRatio;
        if (accelerate) {
            // At a slip ratio of 0.15 traction control closes the throttle; with it off the
            // throttle still opens, but over the slipping time, which here applies from 0.1 and
            // not from `kSlipping`.
            if (r < kTractionSlip)
                throttle += dt / throttleTime;
            else if (tractionControl)
                throttle -= dt / throttleReleaseTime;
            else
                throttle += dt / throttleTimeTraction;
            // Leftover braking input is dropped at once: from -0.6 the value restarts at 0 instead
            // of climbing back through the negative range.
            throttleInput = std::max(throttleInput, 0.0f);
            brake = 0;
            throttleInput += dt / throttleTime;
        } else {
            throttle -= dt / (r < kSlipping ? throttleReleaseTime : throttleReleaseTimeTraction);
        }
    }
    throttle = engine::Clamp01(throttle);

    float r = drivetrain->slipRatio;
    // Runs after the throttle ramp so that braking wins: whatever was added above, even with the
    // shift key, is reset to 0.
    if (braking) {
        brake += dt / (r < kSlipping ? throttleTime : throttleTimeTraction);
        throttle = 0;
        throttleInput -= dt / throttleTime;
    } else {
        brake -= dt / (r < kSlipping ? throttleReleaseTime : throttleReleaseTimeTraction);
    }
    brake = engine::Clamp01(brake);
    throttleInput = engine::Clamp(throttleInput, -1.0f, 1.0f);
}

void CarController::OnGui() {
    float speed = body_ ? body_->velocity().Length() * kKmh : 0.0f;
    engine::Gui::Label({0, 60, 100, 200}, "km/h: " + SevenDigits(speed));
    // The toggle's result is written back, so a click changes the flag Pedals reads.
    tractionControl = engine::Gui::Toggle({0, 80, 300, 20}, tractionControl,
                                          "Traction Control (bypassed by shift key)");
}

void CarController::DumpState(engine::DumpWriter& out) const {
    out.Set("brake", brake);
    out.Set("throttle", throttle);
    out.Set("throttleInput", throttleInput);
    out.Set("steering", steering);
    out.Set("lastShiftTime", lastShiftTime);
    out.Set("handbrake", handbrake);
    out.Set("slipVelo", slipVelo());
}
