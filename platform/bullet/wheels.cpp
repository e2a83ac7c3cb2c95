// Ray-cast suspension and the tyre model. The tyre is solved as impulses: each step the
// sideways impulse that would stop the contact sliding across, and the rolling impulse
// that would make rim and ground speed meet (shared between the body and the wheel's spin),
// each limited by its friction curve times the wheel load. A few passes over the wheels let
// them settle against each other, so a car at rest stays at rest and nothing is pushed
// harder than the slip asks for. With combinedFriction a sliding tyre shares one limit
// between the two directions.
#include "platform/bullet/wheels.h"

#include <algorithm>
#include <cmath>

#include "platform/bullet/bullet_math.h"
#include "platform/bullet/raycast.h"

namespace engine::bullet {
namespace {

constexpr int kPasses = 4;
// Below this speed (m/s) slips are measured against it, so they stay finite at rest.
constexpr float kMinSlipSpeed = 1;
constexpr float kMinRadius = 0.01f;

float Radius(const WheelCollider& w) {
    return std::max(w.radius, kMinRadius);
}

float SpinInertia(const WheelCollider& w) {
    float r = Radius(w);
    return std::max(0.5f * std::max(w.mass, 0.01f) * r * r, 1e-4f) + std::max(w.driveInertia, 0.0f);
}

btVector3 VelocityAt(const btRigidBody* b, const btVector3& point) {
    return b ? b->getVelocityInLocalPoint(point - b->getCenterOfMassPosition())
             : btVector3(0, 0, 0);
}

// An impulse on the car at `point`, and its reaction on a dynamic ground body.
void Push(btRigidBody& chassis, btRigidBody* ground, const btVector3& impulse,
          const btVector3& point) {
    chassis.applyImpulse(impulse, point - chassis.getCenterOfMassPosition());
    if (ground) ground->applyImpulse(-impulse, point - ground->getCenterOfMassPosition());
}

// Adds `delta` to the running total kept within ±limit; returns what was really added.
float Accumulate(float& total, float delta, float limit) {
    float next = std::clamp(total + delta, -limit, limit);
    float applied = next - total;
    total = next;
    return applied;
}

// One limit for both directions (WheelCollider::combinedFriction): once the tyre slides,
// its grip goes along the slide. Each slip is measured against its curve's extremum; past
// the extremum together, each limit keeps only its direction's share of the slide. The
// rolling slip here is the wheel's own, before this step's motor torque, so a torque the
// tyre can take does not count as sliding.
void ShareOneLimit(const WheelCollider& wc, float rollingSlip, float sidewaysSlip,
                   float& maxForward, float& maxSide) {
    auto share = [](float slip, const WheelFrictionCurve& c) {
        return c.extremumSlip > 0 ? std::fabs(slip) / c.extremumSlip : 0.0f;
    };
    float along = share(rollingSlip, wc.forwardFriction);
    float across = share(sidewaysSlip, wc.sidewaysFriction);
    float slide = std::hypot(along, across);
    if (slide <= 1) return;
    maxForward *= along / slide;
    maxSide *= across / slide;
}

void SpinDown(float& omega, float by) {
    omega = omega > 0 ? std::max(0.0f, omega - by) : std::min(0.0f, omega + by);
}

}  // namespace

void Wheels::Step(float dt) {
    for (auto& b : world_.bodies())
        if (!b->wheels.empty() && !b->kinematic()) StepBody(*b, dt);
}

void Wheels::StepBody(detail::PhysicsBody& body, float dt) {
    contacts_.clear();
    for (detail::PhysicsWheel* w : body.wheels) {
        const WheelCollider& wc = *w->owner;
        float inertia = SpinInertia(wc);
        Contact c{};
        c.spinBefore = w->omega;
        w->omega += wc.motorTorque / inertia * dt;
        w->omega -= w->omega * std::min(1.0f, std::max(wc.wheelDampingRate, 0.0f) * dt / inertia);
        c.wheel = w;
        c.inertia = inertia;
        if (Suspend(body, *w, dt, c))
            contacts_.push_back(c);
        else
            SpinDown(w->omega, std::max(wc.brakeTorque, 0.0f) * dt / inertia);
    }
    // Every wheel's load from the same state, so the car settles symmetrically.
    for (const Contact& c : contacts_)
        Push(*body.body, c.ground, c.normal * (c.load * dt), c.point);
    for (int pass = 0; pass < kPasses; ++pass)
        for (Contact& c : contacts_)
            SolveTyre(*body.body, c, dt);
    for (const Contact& c : contacts_)
        ReportSlip(*body.body, c);
    for (detail::PhysicsWheel* w : body.wheels)
        w->spin = Repeat(w->spin + w->omega * dt * kRad2Deg, 360);
}

bool Wheels::Suspend(detail::PhysicsBody& body, detail::PhysicsWheel& wheel, float dt, Contact& c) {
    const WheelCollider& wc = *wheel.owner;
    const Transform& t = wc.transform();
    Quaternion rotation = t.rotation();
    Vector3 down = rotation * Vector3::Down();
    float r = Radius(wc), travel = std::max(wc.suspensionDistance, 0.0f);
    btVector3 from = ToBt(t.TransformPoint(wc.center));
    btVector3 to = from + ToBt(down) * (travel + r);
    ClosestHit hit({LayerMask::Everything(), false, body.body.get()});
    wheel.grounded = CastRay(world_.dynamics(), from, to, hit);
    if (!wheel.grounded) {
        wheel.extension = travel;
        wheel.hit = {};
        return false;
    }
    float fraction = hit.m_closestHitFraction;
    wheel.extension = std::clamp(fraction * (travel + r) - r, 0.0f, travel);
    btVector3 point = from.lerp(to, fraction);
    btVector3 normal = hit.normal.normalized();
    auto* ground = const_cast<btRigidBody*>(btRigidBody::upcast(hit.m_collisionObject));
    if (ground && ground->getInvMass() == 0) ground = nullptr;

    // Spring toward the target position, damper against the travel speed; a wheel can
    // push the ground but not pull it. The ground pushes back along its normal (the
    // suspension's own mounts take the rest), so a tilted car is not shoved along.
    btRigidBody& chassis = *body.body;
    float compression = travel - wheel.extension;
    float target = Clamp01(wc.targetPosition) * travel;
    btVector3 v = VelocityAt(&chassis, point) - VelocityAt(ground, point);
    float load = std::max(0.0f, wc.spring * (compression - target) + wc.damper * v.dot(ToBt(down)));

    // The tyre's frame on the ground, and its slips before the solve.
    btVector3 heading =
        ToBt(rotation * (Quaternion::Euler(0, wc.steerAngle, 0) * Vector3::Forward()));
    btVector3 forward = heading - normal * heading.dot(normal);
    if (forward.length2() < 1e-8f) forward = normal.cross(btVector3(1, 0, 0)).cross(normal);
    forward.normalize();
    btVector3 side = normal.cross(forward);
    float vf = v.dot(forward), speed = std::max(std::fabs(vf), kMinSlipSpeed);
    float forwardSlip = (wheel.omega * r - vf) / speed;
    float sidewaysSlip = v.dot(side) / speed;
    c.ground = ground;
    c.point = point;
    c.normal = normal;
    c.load = load;
    c.forward = forward;
    c.side = side;
    c.maxForward =
        wc.forwardFriction.Evaluate(forwardSlip) * wc.forwardFriction.stiffness * load * dt;
    c.maxSide =
        wc.sidewaysFriction.Evaluate(sidewaysSlip) * wc.sidewaysFriction.stiffness * load * dt;
    if (wc.combinedFriction)
        ShareOneLimit(wc, (c.spinBefore * r - vf) / speed, sidewaysSlip, c.maxForward, c.maxSide);
    wheel.hit = {FromBt(point), FromBt(normal), FromBt(forward), FromBt(side),
                 load,          forwardSlip,    sidewaysSlip,    hit.collider->owner};
    return true;
}

// The slips a wheel reports are what is left once the tyre has taken what its grip allows:
// a driven or braked tyre that grips reads (nearly) nothing, however hard this step's
// torque pushed, and only a tyre that really spins, locks or slides reads a slip.
void Wheels::ReportSlip(btRigidBody& chassis, const Contact& c) {
    detail::PhysicsWheel& w = *c.wheel;
    btVector3 v = VelocityAt(&chassis, c.point) - VelocityAt(c.ground, c.point);
    float vf = v.dot(c.forward), speed = std::max(std::fabs(vf), kMinSlipSpeed);
    w.hit.forwardSlip = (w.omega * Radius(*w.owner) - vf) / speed;
    w.hit.sidewaysSlip = v.dot(c.side) / speed;
}

void Wheels::SolveTyre(btRigidBody& chassis, Contact& c, float dt) {
    detail::PhysicsWheel& w = *c.wheel;
    const WheelCollider& wc = *w.owner;
    float r = Radius(wc);
    auto velocity = [&] { return VelocityAt(&chassis, c.point) - VelocityAt(c.ground, c.point); };
    auto invMass = [&](const btVector3& dir) {
        float d = chassis.computeImpulseDenominator(c.point, dir);
        return c.ground ? d + c.ground->computeImpulseDenominator(c.point, dir) : d;
    };

    float side = Accumulate(c.sideImpulse, -velocity().dot(c.side) / invMass(c.side), c.maxSide);
    Push(chassis, c.ground, c.side * side, c.point);

    float slip = w.omega * r - velocity().dot(c.forward);
    float k = 1 / (invMass(c.forward) + r * r / c.inertia);
    float roll = Accumulate(c.forwardImpulse, slip * k, c.maxForward);
    Push(chassis, c.ground, c.forward * roll, c.point);
    w.omega -= roll * r / c.inertia;

    // The brake last, so a wheel it can hold ends the step held.
    float brakeLimit = std::max(wc.brakeTorque, 0.0f) * dt;
    if (brakeLimit > 0)
        w.omega += Accumulate(c.brakeImpulse, -w.omega * c.inertia, brakeLimit) / c.inertia;
}

}  // namespace engine::bullet
