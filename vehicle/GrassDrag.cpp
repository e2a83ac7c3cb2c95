/*
 * Start gathers the wheels and takes the body from the first one; each physics step then turns the
 * share of wheels on grass into a deceleration proportional to the ground speed.
 */
#include "vehicle/GrassDrag.h"

#include "engine/log.h"
#include "engine/reflect.h"

void GrassDrag::Reflect(engine::TypeBuilder<GrassDrag>& t) {
    t.Field("drag", &GrassDrag::drag, "Slowing per second with every wheel on the grass")
        .Range(0, 100);
    t.Field("layers", &GrassDrag::layers, "Layers of the grass");
}

void GrassDrag::Start() {
    for (engine::WheelCollider* wheel : object().GetComponentsInChildren<engine::WheelCollider>())
        wheels_.emplace_back(wheel);
    if (!wheels_.empty()) body_ = wheels_.front()->attachedRigidbody();
    if (!body_) engine::Log::Error("{}: GrassDrag finds no wheels on a body", object().name());
}

float GrassDrag::OnGrass() const {
    if (wheels_.empty()) return 0;
    int on = 0;
    for (const auto& wheel : wheels_) {
        engine::WheelHit hit;
        if (wheel && wheel->GetGroundHit(hit) && hit.collider &&
            layers.Contains(hit.collider->object().layer()))
            ++on;
    }
    // Airborne or vanished wheels still count in the divisor, so they lower the share.
    return static_cast<float>(on) / static_cast<float>(wheels_.size());
}

void GrassDrag::FixedTick() {
    if (!body_ || drag <= 0) return;
    const float share = OnGrass();
    if (share <= 0) return;
    engine::Vector3 v = body_->velocity();
    v.y = 0;  // along the ground: a jump or a fall is not slowed
    // Acceleration mode leaves mass out: two of four wheels at 20 m/s with drag 0.5 give 5 m/s².
    body_->AddForce(v * (-drag * share), engine::ForceMode::Acceleration);
}
