// The traction assist.
#include "vehicle/TractionHelper.h"

#include <cmath>

#include "engine/dump.h"
#include "engine/log.h"
#include "engine/math.h"

void TractionHelper::Reflect(engine::TypeBuilder<TractionHelper>& t) {
    t.Field("front", &TractionHelper::front, "The front, steered wheels");
    t.Field("compensationFactor", &TractionHelper::compensationFactor,
            "Grip taken away per rad/s of yaw rate");
}

void TractionHelper::Start() {
    body_ = GetComponent<engine::Rigidbody>();
    if (!body_ || front.empty() || !front[0]) {
        // Name what is missing: the body, the wheel list, or its first entry.
        std::string missing = body_ ? "" : "a Rigidbody";
        if (front.empty() || !front[0]) {
            if (!missing.empty()) missing += " and ";
            missing += front.empty() ? "a wheel in \"front\" (it is empty)"
                                     : "front[0] (its wheel is not set or gone)";
        }
        engine::Log::Error("TractionHelper on \"{}\": needs {}", object().path(), missing);
        return;
    }
    // Read once, before Tick changes any grip. Each frame computes grip afresh from this value, so
    // cuts don't pile up, but a grip set elsewhere on a front wheel is overwritten.
    oldGrip = front[0]->grip;
}

void TractionHelper::Tick() {
    if (!body_ || front.empty() || !front[0]) return;
    const engine::Transform& t = transform();
    engine::Vector3 f = t.forward(), u = t.up(), v = body_->velocity();
    // Removes the part of the velocity along the car's up axis, leaving the direction of travel in
    // the car's own plane.
    engine::Vector3 p = (v - u * engine::Dot(v, u)).Normalized();
    // Rounding can push the sine just past 1, where asin would return NaN, hence the clamp.
    angle = -std::asin(engine::Clamp(engine::Dot(engine::Cross(f, p), u), -1.0f, 1.0f));
    angularVelo = body_->angularVelocity().y;

    // With the factor at 0.1, a yaw of 2 rad/s leaves 80% of the grip, and 10 rad/s or more leaves
    // none.
    float cut = engine::Clamp01(compensationFactor * std::fabs(angularVelo));
    for (const engine::Ref<Wheel>& w : front) {
        if (!w) continue;
        // Opposite signs mean steering into the slide: angle -0.2 (sliding right) with steering
        // 0.5 gives -0.1.
        bool counterSteering = angle * w->steering < 0;
        w->grip = counterSteering ? oldGrip * (1 - cut) : oldGrip;
    }
}

void TractionHelper::DumpState(engine::DumpWriter& out) const {
    out.Set("angle", angle);
    out.Set("angularVelo", angularVelo);
}
