/*
 * Turns each wheel's ground contact into smoke and skid marks. Start fills the wheel slots once;
 * FixedTick then takes each slot from contact to slide speed, to a strength, to a mark point and a
 * puff count. One index serves wheels_, owed_ and the strip in `marks`, so a wheel must keep its
 * slot.
 */
#include "vehicle/TyreEffects.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/reflect.h"
#include "engine/time.h"

void TyreEffects::Reflect(engine::TypeBuilder<TyreEffects>& t) {
    t.Field("smoke", &TyreEffects::smoke, "A ParticleSystem the sliding tyres puff into")
        .Field("marks", &TyreEffects::marks, "SkidMarks the sliding tyres lay")
        .Field("slideSpeed", &TyreEffects::slideSpeed, "m/s of slide where effects begin")
        .Field("fullSlide", &TyreEffects::fullSlide, "m/s of slide where they are strongest")
        .Field("puffsPerSecond", &TyreEffects::puffsPerSecond, "Per wheel, at the strongest")
        .Range(0, 1000)
        .Field("markHeight", &TyreEffects::markHeight, "Metres over the ground of a mark");
}

void TyreEffects::Start() {
    auto found = object().GetComponentsInChildren<engine::WheelCollider>();
    if (found.empty())
        engine::Log::Error("{}: TyreEffects finds no WheelCollider on the vehicle",
                           object().name());
    // Wheels past kWheels are ignored; with none found, FixedTick has nothing to loop over.
    count_ = std::min(static_cast<int>(found.size()), kWheels);
    for (int i = 0; i < count_; ++i)
        wheels_[i] = found[static_cast<size_t>(i)];
}

float TyreEffects::SlideSpeed(const engine::WheelHit& hit, engine::Vector3 groundVelocity) {
    // Both slips are ratios to the contact's rolling speed, floored at 1 m/s.
    float rolling = std::max(std::fabs(engine::Dot(groundVelocity, hit.forwardDir)), 1.0f);
    // Slips of 0.3 and 0.4 at 10 m/s give 0.5 * 10 = 5 m/s.
    return std::hypot(hit.forwardSlip, hit.sidewaysSlip) * rolling;
}

void TyreEffects::FixedTick() {
    const float dt = engine::Time::deltaTime();
    for (int i = 0; i < count_; ++i) {
        engine::WheelCollider* wheel = wheels_[i].get();
        engine::WheelHit hit;
        engine::Rigidbody* body = wheel ? wheel->attachedRigidbody() : nullptr;
        // The order matters: a null wheel leaves body null, so the later tests never dereference
        // it.
        if (!body || !wheel->isActiveAndEnabled() || !wheel->GetGroundHit(hit)) {
            if (marks) marks->EndStrip(i);
            owed_[i] = 0;
            continue;
        }
        engine::Vector3 velocity = body->GetPointVelocity(hit.point);
        float slide = SlideSpeed(hit, velocity);
        if (slide < slideSpeed) {
            if (marks) marks->EndStrip(i);
            owed_[i] = 0;
            continue;
        }
        // With the defaults, 5.25 m/s gives 0.5, and anything below 3.875 is raised to 0.25. The
        // 0.01 floor avoids dividing by zero when both speeds are equal.
        float strength =
            std::clamp((slide - slideSpeed) / std::max(fullSlide - slideSpeed, 0.01f), 0.25f, 1.0f);
        if (marks) marks->AddPoint(i, hit.point + hit.normal * markHeight, hit.normal, strength);
        if (!smoke) continue;
        // Fractions carry over between steps: at strength 0.5 and a 0.02 s step, 0.24 is earned
        // each time, so the fifth step emits one puff and keeps 0.2.
        owed_[i] += puffsPerSecond * strength * dt;
        int puffs = engine::SaturatingInt(owed_[i]);
        owed_[i] -= static_cast<float>(puffs);
        // Smoke rises off the tread and trails a little behind the car.
        if (puffs > 0)
            smoke->Emit(hit.point + hit.normal * 0.2f, velocity * 0.25f + hit.normal * 0.8f, puffs);
    }
}
