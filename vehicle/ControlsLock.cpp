/*
 * Two paths end in Lock(): touching a zone with a listed tag, and a physics step that finds
 * `controls` inactive. Nothing here clears locked_, so the lock is one-way, and from then on
 * FixedTick rewrites the wheel torques each step. Only the zone path sets finished_, which adds
 * the slowing of the body itself.
 */
#include "vehicle/ControlsLock.h"

#include <algorithm>

#include "engine/dump.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/time.h"

void ControlsLock::Reflect(engine::TypeBuilder<ControlsLock>& t) {
    t.Field("controls", &ControlsLock::controls, "Object whose switching off takes the controls")
        .Field("controllers", &ControlsLock::controllers,
               "Component types on this object that drive it")
        .Field("brakeTorque", &ControlsLock::brakeTorque, "Brake on each wheel once locked, N·m")
        .Field("stopTags", &ControlsLock::stopTags, "Tags of the zones that lock (the finish)")
        .Field("stopDeceleration", &ControlsLock::stopDeceleration,
               "m/s² of extra braking after such a zone");
}

void ControlsLock::DumpState(engine::DumpWriter& out) const {
    out.Set("locked", locked_);
}

void ControlsLock::Lock() {
    if (locked_) return;
    locked_ = true;
    for (auto& c : object().components())
        if (std::find(controllers.begin(), controllers.end(), c->type().name()) !=
            controllers.end())
            c->SetEnabled(false);
}

void ControlsLock::OnTriggerEnter(engine::Collider& other) {
    for (const std::string& tag : stopTags)
        if (other.object().CompareTag(tag)) {
            Lock();
            // Kept outside Lock(), which returns early when already locked, so a zone reached
            // after the controls went off still starts the body's slowing.
            finished_ = true;
        }
}

// Runs every step once locked, so a wheel written by anything else still brakes.
void ControlsLock::FixedTick() {
    if (!locked_) {
        if (!controls || controls->activeInHierarchy()) return;
        Lock();
    }
    for (engine::WheelCollider* w : object().GetComponentsInChildren<engine::WheelCollider>()) {
        w->motorTorque = 0;
        w->brakeTorque = brakeTorque;
    }
    engine::Rigidbody* body = finished_ ? GetComponent<engine::Rigidbody>() : nullptr;
    if (!body) return;
    // Along the ground only: the car still settles on its springs and falls if it must.
    engine::Vector3 v = body->velocity();
    engine::Vector3 flat{v.x, 0, v.z};
    float speed = flat.Length();
    if (speed <= 0) return;
    // With 15 m/s² and a 0.02 s step, 20 m/s drops by 0.3 to 19.7; the floor of 0 keeps the last
    // step from reversing the car.
    float slower = std::max(0.0f, speed - stopDeceleration * engine::Time::deltaTime());
    body->SetVelocity(flat * (slower / speed) + engine::Vector3{0, v.y, 0});
}
