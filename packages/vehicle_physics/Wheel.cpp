// The drivetrain car's wheel.
#include "packages/vehicle_physics/Wheel.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/math.h"

// Turns one wheel's input fields into settings on the WheelCollider beside it, and moves the
// visual wheel to match. Init finds the collider and stores its friction stiffnesses, and has to
// come first because FixedTick scales those stored values. Each physics step then measures the
// slip and writes steer angle, brake torque and friction; LateTick only reads the collider's pose
// back for the model. Without a collider both ticks do nothing.
void Wheel::Reflect(engine::TypeBuilder<Wheel>& t) {
    t.Field("maxSteeringAngle", &Wheel::maxSteeringAngle, "Degrees at full lock; 0 does not steer");
    t.Field("brakeTorque", &Wheel::brakeTorque, "N·m at brake 1");
    t.Field("handbrakeTorque", &Wheel::handbrakeTorque, "N·m at hand brake 1");
    t.Field("model", &Wheel::model, "Visual wheel, put on the collider's pose");
    t.Field("steering", &Wheel::steering, "-1 left .. 1 right");
    t.Field("brake", &Wheel::brake, "0..1");
    t.Field("handbrake", &Wheel::handbrake, "0..1");
    t.Field("grip", &Wheel::grip, "Factor on the tyre's friction");
    t.Field("slipVelocity", &Wheel::slipVelocity, "m/s the tyre slides over the ground");
}

void Wheel::Init() {
    collider_ = GetComponent<engine::WheelCollider>();
    if (!collider_) {
        engine::Log::Error("Wheel on \"{}\": needs a WheelCollider on its object", object().path());
        return;
    }
    // Kept as the base for grip. FixedTick multiplies these, not the collider's current values, so
    // a grip of 0.5 held over two steps stays at half and does not sink to a quarter.
    forwardStiffness_ = collider_->forwardFriction.stiffness;
    sidewaysStiffness_ = collider_->sidewaysFriction.stiffness;
}

Wheel::Slip Wheel::MeasureSlip() const {
    engine::WheelHit hit;
    engine::WheelCollider* c = collider();
    engine::Rigidbody* body = c ? c->attachedRigidbody() : nullptr;
    if (!body || !c->GetGroundHit(hit)) return {};
    engine::Vector3 v = body->GetPointVelocity(hit.point);
    // Ground that moves has its own velocity taken off, so a wheel carried along by a platform
    // does not read as sliding.
    if (engine::Rigidbody* ground = hit.collider ? hit.collider->attachedRigidbody() : nullptr)
        v -= ground->GetPointVelocity(hit.point);
    float groundSpeed = engine::Dot(v, hit.forwardDir);
    float across = engine::Dot(v, hit.sidewaysDir);
    // Turns per minute to metres per second at the rim: 600 rpm on a 0.3 m radius is 62.8 rad/s,
    // about 18.8 m/s.
    float rimSpeed = c->rpm() * (2 * engine::kPi / 60) * c->radius;
    float along = rimSpeed - groundSpeed;
    // The floor of 1 m/s keeps the ratio finite near standstill: a rim at 3 m/s over still ground
    // gives 3.
    return {true, along / std::max(std::fabs(groundSpeed), 1.0f), std::hypot(along, across)};
}

void Wheel::FixedTick() {
    engine::WheelCollider* c = collider();
    if (!c) return;
    slipVelocity = MeasureSlip().velocity;
    c->steerAngle = engine::Clamp(steering, -1.0f, 1.0f) * maxSteeringAngle;
    // The two brakes add up: brake 0.5 of 1500 with a full hand brake of 2000 gives 2750 N·m.
    c->brakeTorque =
        engine::Clamp01(brake) * brakeTorque + engine::Clamp01(handbrake) * handbrakeTorque;
    float g = std::max(grip, 0.0f);
    c->forwardFriction.stiffness = forwardStiffness_ * g;
    c->sidewaysFriction.stiffness = sidewaysStiffness_ * g;
}

void Wheel::LateTick() {
    engine::WheelCollider* c = collider();
    if (!c || !model) return;
    engine::Vector3 position;
    engine::Quaternion rotation;
    c->GetWorldPose(position, rotation);
    // A model kept under a group of the car's visuals (resting on the car's origin) takes
    // the collider's pose relative to the car inside that group, so an animation that moves
    // the group, as the win hop does, carries the wheel along.
    const engine::Transform* car = transform().parent();
    const engine::Transform* group = model->parent();
    // A model directly under the car fails this test and takes the world pose below.
    if (car && group && group != car && group->IsChildOf(*car)) {
        model->SetLocalPosition(car->InverseTransformPoint(position));
        model->SetLocalRotation(car->rotation().Inverse() * rotation);
        return;
    }
    model->SetPositionAndRotation(position, rotation);
}
