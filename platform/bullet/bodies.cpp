// The Bullet body behind a Rigidbody: its shape from the solid colliders, its centre of
// mass and inertia, and its pose kept in step with the object's transform.
#include <cmath>

#include "engine/log.h"
#include "platform/bullet/bullet_math.h"
#include "platform/bullet/physics_world.h"

namespace engine::detail {
namespace {

// Bullet's body frame sits at the centre of mass with the object's axes.
btTransform CenterOfMassFrame(const btTransform& objectPose, Vector3 com) {
    return objectPose * btTransform(btQuaternion::getIdentity(), bullet::ToBt(com));
}

bool IsIdentity(const btTransform& t) {
    return t.getOrigin().length2() < 1e-12f &&
           std::fabs(std::fabs(t.getRotation().w()) - 1) < 1e-6f;
}

// Inertia of a solid of mass m about the body's axes through `com`: its own principal
// moments turned into the body's axes (diagonal kept) plus the parallel-axis term.
btVector3 SolidInertia(const PhysicsCollider& c, const btTransform& relative, float m,
                       const btVector3& com) {
    const btMatrix3x3& r = relative.getBasis();
    btVector3 d = relative.getOrigin() - com;
    btVector3 out;
    for (int k = 0; k < 3; ++k) {
        float own = 0;
        for (int j = 0; j < 3; ++j)
            own += r[k][j] * r[k][j] * c.unitInertia[j];
        out[k] = m * (own + d.length2() - d[k] * d[k]);
    }
    return out;
}

}  // namespace

PhysicsBody::PhysicsBody(Rigidbody& owner, uint64_t serial) : owner(&owner), serial(serial) {
    empty = std::make_unique<btEmptyShape>();
    btRigidBody::btRigidBodyConstructionInfo info(owner.mass_, nullptr, empty.get(),
                                                  btVector3(1, 1, 1));
    body = std::make_unique<btRigidBody>(info);
    body->setUserPointer(this);
    body->setUserIndex(bullet::kKindBody);
    body->setLinearVelocity(bullet::ToBt(owner.velocity_));
    body->setAngularVelocity(bullet::ToBt(owner.angularVelocity_));
}

PhysicsBody::~PhysicsBody() = default;

void PhysicsBody::Detach() {
    owner->velocity_ = bullet::FromBt(body->getLinearVelocity());
    owner->angularVelocity_ = bullet::FromBt(body->getAngularVelocity());
    owner->body_ = nullptr;
}

btCollisionShape* PhysicsBody::ShapeFor(const std::vector<btTransform>& relative) {
    compound.reset();
    if (solids.empty()) return empty.get();
    btTransform toCom(btQuaternion::getIdentity(), -bullet::ToBt(com));
    if (solids.size() == 1 && IsIdentity(toCom * relative[0])) return solids[0]->shape.get();
    compound = std::make_unique<btCompoundShape>(false, static_cast<int>(solids.size()));
    for (size_t i = 0; i < solids.size(); ++i) {
        solids[i]->childIndex = static_cast<int>(i);
        compound->addChildShape(toCom * relative[i], solids[i]->shape.get());
    }
    return compound.get();
}

void PhysicsBody::Rebuild(btDiscreteDynamicsWorld& world, float step) {
    const Transform& t = owner->transform();
    btTransform objectPose = bullet::ToBt(t.position(), t.rotation());
    btTransform toObject = objectPose.inverse();

    std::vector<btTransform> relative;
    float volume = 0;
    btVector3 weighted(0, 0, 0);
    for (PhysicsCollider* c : solids) {
        relative.push_back(toObject * c->ShapePose());
        volume += c->volume;
        weighted += relative.back().getOrigin() * c->volume;
    }
    // Bullet takes a mass of 0 for a static body; a scene file's bad mass must not do that.
    float mass = owner->mass_;
    if (!(mass > 0)) {
        if (!toldMass)
            Log::Error("{}: a Rigidbody's mass must be above 0, not {}; it gets 1 kg",
                       owner->object().path(), mass);
        toldMass = true;  // once, not at every rebuild
        mass = 1;
    }
    Vector3 oldCom = com;
    if (owner->automaticCenterOfMass_)
        com = volume > 0 ? bullet::FromBt(weighted / volume) : Vector3{};
    else
        com = owner->centerOfMass_;

    btVector3 inertia(0, 0, 0);
    if (owner->automaticInertiaTensor_ && volume > 0) {
        for (size_t i = 0; i < solids.size(); ++i)
            inertia += SolidInertia(*solids[i], relative[i], mass * solids[i]->volume / volume,
                                    bullet::ToBt(com));
    } else if (owner->automaticInertiaTensor_) {
        inertia = btVector3(1, 1, 1) * (mass / 6);  // a unit cube's
    } else {
        inertia = bullet::ToBt(owner->inertiaTensor_);
    }

    body->setCollisionShape(ShapeFor(relative));
    if (kinematic()) {
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setMassProps(0, btVector3(0, 0, 0));
    } else {
        body->setCollisionFlags(body->getCollisionFlags() &
                                ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setMassProps(mass, inertia);
    }
    if (!solids.empty()) {
        body->setFriction(solids[0]->friction());
        body->setRestitution(solids[0]->bounciness());
    }

    // Moving the centre of mass must not move the object; the new centre keeps the
    // velocity of the point it now sits on.
    btVector3 shift = objectPose.getBasis() * bullet::ToBt(com - oldCom);
    body->setLinearVelocity(body->getLinearVelocity() + body->getAngularVelocity().cross(shift));
    body->setCenterOfMassTransform(CenterOfMassFrame(objectPose, com));
    body->updateInertiaTensor();
    world.addRigidBody(body.get(), bullet::kGroupBody, bullet::kGroupAll);
    ApplyFlags();
    ApplyDrag(step);
    seenVersion = t.version();
    dirty = false;
}

void PhysicsBody::ApplyFlags() {
    if (owner->useGravity_) {
        body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(bullet::ToBt(Physics::gravity()));
    } else {
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
    }
    if (kinematic() || !wheels.empty())
        body->forceActivationState(DISABLE_DEACTIVATION);
    else if (body->getActivationState() == DISABLE_DEACTIVATION)
        body->forceActivationState(ACTIVE_TAG);
}

void PhysicsBody::ApplyDrag(float step) {
    auto damping = [step](float drag) {
        // (1 - d)^step = 1 / (1 + drag × step)
        return drag <= 0 ? 0.0f : 1 - std::pow(1 + drag * step, -1 / step);
    };
    body->setDamping(damping(owner->drag_), damping(owner->angularDrag_));
    dragStep = step;
}

void PhysicsBody::FollowObject(btDiscreteDynamicsWorld& world) {
    const Transform& t = owner->transform();
    btTransform frame = CenterOfMassFrame(bullet::ToBt(t.position(), t.rotation()), com);
    if (kinematic()) {
        // Bullet turns the move into the kinematic body's velocity during the step.
        body->setWorldTransform(frame);
    } else {
        body->setCenterOfMassTransform(frame);
        body->activate(true);
    }
    world.updateSingleAabb(body.get());
    seenVersion = t.version();
}

void PhysicsBody::WriteBack() {
    if (kinematic() || !body->isActive()) return;
    const btTransform& w = body->getWorldTransform();
    Quaternion rotation = bullet::FromBt(w.getRotation());
    Transform& t = owner->transform();
    t.SetPositionAndRotation(bullet::FromBt(w.getOrigin()) - rotation * com, rotation);
    seenVersion = t.version();
}

Vector3 PhysicsBody::inertia() const {
    btVector3 inv = body->getInvInertiaDiagLocal();
    auto one = [](float v) { return v > 0 ? 1 / v : 0.0f; };
    return {one(inv.x()), one(inv.y()), one(inv.z())};
}

}  // namespace engine::detail
