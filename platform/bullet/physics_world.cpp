// The Bullet world and the mirror of the scene in it: which collider belongs to which body,
// rebuilding what changed, following poses written by game code, and the fixed step.
#include "platform/bullet/physics_world.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "platform/bullet/bullet_math.h"
#include "platform/bullet/contacts.h"
#include "platform/bullet/shapes.h"
#include "platform/bullet/wheels.h"
#include "platform/core/engine.h"

namespace engine::bullet {
namespace {

PhysicsWorld* gCurrent = nullptr;

// Trigger overlaps are found by the contacts pass, not by Bullet's narrow phase: the step
// skips pairs with a trigger (queries on them still work).
void SkipTriggers(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                  const btDispatcherInfo& info) {
    auto isGhost = [](const btBroadphaseProxy* p) {
        return static_cast<const btCollisionObject*>(p->m_clientObject)->getInternalType() ==
               btCollisionObject::CO_GHOST_OBJECT;
    };
    if (isGhost(pair.m_pProxy0) || isGhost(pair.m_pProxy1)) return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

template <class T>
void EraseOwned(std::vector<std::unique_ptr<T>>& list, T* item) {
    std::erase_if(list, [item](const std::unique_ptr<T>& p) { return p.get() == item; });
}

// Bullet keeps its contact manifolds and collision algorithms in pools made up front, each
// entry written when the world is made (4096 of each by default: 4.4 MB resident for a
// world with a few hundred touching pairs). The levels have a handful of touching pairs at
// rest, the reference level about a hundred; past 512 Bullet takes further ones from the
// heap, which works the same, only slower.
btDefaultCollisionConstructionInfo PoolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 512;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    return info;
}

}  // namespace

PhysicsWorld::PhysicsWorld()
    : config_(std::make_unique<btDefaultCollisionConfiguration>(PoolSizes())),
      dispatcher_(std::make_unique<btCollisionDispatcher>(config_.get())),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      ghostPairs_(std::make_unique<btGhostPairCallback>()),
      solver_(std::make_unique<btSequentialImpulseConstraintSolver>()),
      dynamics_(std::make_unique<StepWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                            config_.get())),
      contacts_(std::make_unique<Contacts>(*this)),
      wheels_(std::make_unique<Wheels>(*this)) {
    ENGINE_ASSERT(!gCurrent, "only one physics world may exist at a time");
    dispatcher_->setNearCallback(SkipTriggers);
    // Moved static colliders refresh their own bounds (MoveOwnObject).
    dynamics_->setForceUpdateAllAabbs(false);
    broadphase_->getOverlappingPairCache()->setInternalGhostPairCallback(ghostPairs_.get());
    dynamics_->setGravity(ToBt(Physics::gravity()));
    gCurrent = this;
    Engine::current().AddSubsystem(this);
}

PhysicsWorld::~PhysicsWorld() {
    if (Engine::exists()) Engine::current().RemoveSubsystem(this);
    // Components that outlive the world keep their values and forget the backend.
    for (auto& w : wheelList_)
        w->Detach();
    for (auto& c : colliders_) {
        if (c->removed) continue;  // its component is gone already
        TakeOut(*c);
        c->Detach();
    }
    for (auto& b : bodies_) {
        dynamics_->removeRigidBody(b->body.get());
        b->Detach();
    }
    gCurrent = nullptr;
}

PhysicsWorld* PhysicsWorld::current() {
    return gCurrent;
}

// ------------------------------------------------------------------ registration

detail::PhysicsBody* PhysicsWorld::Add(Rigidbody& body) {
    bodies_.push_back(std::make_unique<detail::PhysicsBody>(body, nextSerial_++));
    ownersDirty_ = anyDirty_ = true;
    return bodies_.back().get();
}

void PhysicsWorld::Remove(detail::PhysicsBody* body) {
    body->Detach();
    dynamics_->removeRigidBody(body->body.get());
    for (detail::PhysicsCollider* c : body->solids)
        c->body = nullptr, c->dirty = true;
    for (detail::PhysicsCollider* c : body->triggers)
        c->body = nullptr, c->dirty = true;
    for (detail::PhysicsWheel* w : body->wheels)
        w->body = nullptr;
    contacts_->Forget(*body);
    EraseOwned(bodies_, body);
    ownersDirty_ = anyDirty_ = true;
}

detail::PhysicsCollider* PhysicsWorld::Add(Collider& collider) {
    colliders_.push_back(std::make_unique<detail::PhysicsCollider>(collider, nextSerial_++));
    ownersDirty_ = anyDirty_ = true;
    return colliders_.back().get();
}

void PhysicsWorld::Remove(detail::PhysicsCollider* collider) {
    collider->Detach();
    TakeOut(*collider);
    if (detail::PhysicsBody* b = collider->body) {
        std::erase(b->solids, collider);
        std::erase(b->triggers, collider);
        MarkDirty(*b);
    }
    contacts_->Forget(*collider);
    // A wheel's last ground hit must not name a collider that is about to be freed.
    for (auto& w : wheelList_)
        if (w->hit.collider == collider->owner) w->hit.collider = nullptr;
    // Left in the list, out of the world and without its component, until the next Sync.
    collider->dirty = false;
    collider->body = nullptr;
    collider->removed = true;
    ++removedColliders_;
}

detail::PhysicsWheel* PhysicsWorld::Add(WheelCollider& wheel) {
    wheelList_.push_back(std::make_unique<detail::PhysicsWheel>(wheel));
    ownersDirty_ = anyDirty_ = true;
    return wheelList_.back().get();
}

void PhysicsWorld::Remove(detail::PhysicsWheel* wheel) {
    wheel->Detach();
    if (wheel->body) std::erase(wheel->body->wheels, wheel);
    EraseOwned(wheelList_, wheel);
}

void PhysicsWorld::MarkDirty(detail::PhysicsBody& body) {
    body.dirty = anyDirty_ = true;
}

void PhysicsWorld::MarkDirty(detail::PhysicsCollider& collider) {
    collider.dirty = anyDirty_ = true;
    // The trigger flag decides the body's lists, so owners are worked out again.
    ownersDirty_ = true;
    if (collider.body) MarkDirty(*collider.body);
}

void PhysicsWorld::ApplyGravity(Vector3 gravity) {
    dynamics_->setGravity(ToBt(gravity));
}

detail::PhysicsCollider* PhysicsWorld::ColliderOf(const btCollisionObject* object, int childIndex) {
    if (object->getUserIndex() == kKindCollider)
        return static_cast<detail::PhysicsCollider*>(object->getUserPointer());
    if (object->getUserIndex() != kKindBody) return nullptr;
    auto* body = static_cast<detail::PhysicsBody*>(object->getUserPointer());
    if (body->solids.empty()) return nullptr;
    if (body->solids.size() == 1) return body->solids[0];
    return childIndex >= 0 && childIndex < static_cast<int>(body->solids.size())
               ? body->solids[childIndex]
               : nullptr;
}

PhysicsWorld::Work PhysicsWorld::work() {
    return {dynamics_->moving().size(), static_cast<int>(triggers().size()), staticMoves_};
}

const std::vector<detail::PhysicsCollider*>& PhysicsWorld::triggers() {
    DropStaleTriggers();
    return triggers_;
}

void PhysicsWorld::DropStaleTriggers() {
    if (staleTriggers_ == 0) return;
    std::erase_if(triggers_, [](const detail::PhysicsCollider* c) { return !c->listedTrigger; });
    staleTriggers_ = 0;
}

void PhysicsWorld::NoteMoved(detail::PhysicsCollider& c) {
    if (c.queued) return;
    c.queued = true;
    moved_.push_back(&c);
}

void PhysicsWorld::TakeOut(detail::PhysicsCollider& c) {
    if (c.inWorld) dynamics_->removeCollisionObject(c.object.get());
    c.inWorld = false;
    if (c.watch.watched) c.watch.watched->Unwatch(c.watch);
    if (c.listedTrigger) c.listedTrigger = false, ++staleTriggers_;
}

// A trigger joins the list in serial order: at the end, unless it was rebuilt.
void PhysicsWorld::ListTrigger(detail::PhysicsCollider& c) {
    DropStaleTriggers();
    auto at = triggers_.end();
    if (!triggers_.empty() && triggers_.back()->serial > c.serial)
        at = std::lower_bound(
            triggers_.begin(), triggers_.end(), c.serial,
            [](const detail::PhysicsCollider* t, uint64_t serial) { return t->serial < serial; });
    triggers_.insert(at, &c);
    c.listedTrigger = true;
}

// ------------------------------------------------------------------------ sync

void PhysicsWorld::Sync() {
    if (removedColliders_ > 0) {
        // Nothing may point at a collider about to be freed.
        DropStaleTriggers();
        std::erase_if(moved_, [](const detail::PhysicsCollider* c) { return c->removed; });
        std::erase_if(colliders_, [](const auto& c) { return c->removed; });
        removedColliders_ = 0;
    }
    if (ownersDirty_) AssignOwners();
    if (anyDirty_) RebuildDirty();
    FollowTransforms();
}

// Each collider and wheel belongs to the nearest body on its object or above it. Planes
// and meshes stay static wherever they are.
void PhysicsWorld::AssignOwners() {
    for (auto& c : colliders_) {
        detail::PhysicsBody* b = FindBody(c->owner->object());
        if (b && !CanBeOnBody(*c->owner)) {
            if (!c->toldStatic)
                Log::Error("{}: a {} cannot move with a body; it stays where it is",
                           c->owner->object().path(), c->owner->type().name());
            c->toldStatic = true;
            b = nullptr;
        }
        if (b == c->body) continue;
        if (c->body) MarkDirty(*c->body);
        if (b) MarkDirty(*b);
        c->body = b;
        c->dirty = true;
    }
    for (auto& w : wheelList_) {
        detail::PhysicsBody* b = FindBody(w->owner->object());
        if (b == w->body) continue;
        if (w->body) MarkDirty(*w->body);
        if (b) MarkDirty(*b);
        w->body = b;
    }
    for (auto& b : bodies_)
        if (b->dirty) b->solids.clear(), b->triggers.clear(), b->wheels.clear();
    for (auto& c : colliders_)
        if (c->body && c->body->dirty)
            (c->isTrigger() ? c->body->triggers : c->body->solids).push_back(c.get());
    for (auto& w : wheelList_)
        if (w->body && w->body->dirty) w->body->wheels.push_back(w.get());
    ownersDirty_ = false;
    anyDirty_ = true;
}

void PhysicsWorld::RebuildDirty() {
    // Bodies leave the world before the shapes their compounds point at are replaced.
    for (auto& b : bodies_)
        if (b->dirty) dynamics_->removeRigidBody(b->body.get());
    for (auto& c : colliders_) {
        if (!c->dirty) continue;
        TakeOut(*c);
        BuildShape(*c);
        if (c->isTrigger() || !c->body) {
            c->watch.world = this;
            PlaceOwnObject(*c, dynamics_.get());
            if (c->isTrigger()) ListTrigger(*c);
        }
        // Only listed triggers are looked in when a collider goes.
        if (!c->isTrigger()) contacts_->LetGo(*c);
        c->dirty = false;
    }
    for (auto& b : bodies_)
        if (b->dirty) b->Rebuild(*dynamics_, lastStep_);
    anyDirty_ = false;
}

namespace {
// Past this far from the origin Bullet drops a body from the simulation (its bounding box
// "overflows"): the body is held to it like to a finite number.
constexpr float kMaxDistance = 1e6f;

bool Finite(const btVector3& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}
bool Sound(const btTransform& w) {
    const btQuaternion q = w.getRotation();
    const btVector3& o = w.getOrigin();
    return Finite(o) && Finite(btVector3(q.x(), q.y(), q.z())) && std::isfinite(q.w()) &&
           std::fabs(o.x()) <= kMaxDistance && std::fabs(o.y()) <= kMaxDistance &&
           std::fabs(o.z()) <= kMaxDistance;
}
bool Sound(const btRigidBody& b) {
    return Sound(b.getWorldTransform()) && Finite(b.getLinearVelocity()) &&
           Finite(b.getAngularVelocity());
}
bool Sound(const Transform& t) {
    const Vector3 p = t.position();
    const Quaternion q = t.rotation();
    return Sound(btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z)));
}
}  // namespace

// Poses written by game code since the last step move the Bullet objects at once.
void PhysicsWorld::FollowTransforms() {
    for (auto& b : bodies_) {
        if (b->owner->transform().version() != b->seenVersion) {
            // A pose game code wrote that Bullet cannot take stays out of it.
            if (Sound(b->owner->transform()))
                b->FollowObject(*dynamics_);
            else
                PutBack(*b);
            for (detail::PhysicsCollider* t : b->triggers)
                MoveOwnObject(*t, dynamics_.get());
        }
        if (b->dragStep != lastStep_) b->ApplyDrag(lastStep_);
    }
    // Static colliders: those whose transform was written, in creation order.
    staticMoves_ = 0;
    if (moved_.empty()) return;
    std::sort(moved_.begin(), moved_.end(),
              [](const detail::PhysicsCollider* a, const detail::PhysicsCollider* b) {
                  return a->serial < b->serial;
              });
    for (detail::PhysicsCollider* c : moved_) {
        c->queued = false;
        if (c->inWorld && !c->body && c->owner->transform().version() != c->seenVersion) {
            MoveOwnObject(*c, dynamics_.get());
            ++staticMoves_;
        }
    }
    moved_.clear();
}

void PhysicsWorld::WriteBackPoses() {
    for (auto& b : bodies_) {
        b->WriteBack();
        for (detail::PhysicsCollider* t : b->triggers)
            MoveOwnObject(*t, dynamics_.get());
    }
}

// ------------------------------------------------------------------------ step

// A body whose pose or velocity is no longer a finite number (forces from extreme settings,
// a NaN pose written by game code) goes back to its last sound pose at rest, with one error
// line the first time, so that one bad value cannot spread through the contacts to the
// rest of the run. Checked before each step (what game code wrote) and after it.
void PhysicsWorld::ContainNonFinite(detail::PhysicsBody& b) {
    btRigidBody& body = *b.body;
    if (Sound(body))
        b.lastFinitePose = body.getWorldTransform();
    else
        PutBack(b);
}

void PhysicsWorld::PutBack(detail::PhysicsBody& b) {
    btRigidBody& body = *b.body;
    if (!b.toldNonFinite) {
        Log::Error(
            "{}: its Rigidbody's pose or velocity is not a finite number (or is past {} "
            "m); it goes back to its last finite pose, at rest",
            b.owner->object().path(), kMaxDistance);
        b.toldNonFinite = true;
    }
    body.setWorldTransform(b.lastFinitePose);
    body.setInterpolationWorldTransform(b.lastFinitePose);
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.setInterpolationLinearVelocity(btVector3(0, 0, 0));
    body.setInterpolationAngularVelocity(btVector3(0, 0, 0));
    body.clearForces();
    if (body.getActivationState() == DISABLE_SIMULATION) body.forceActivationState(ACTIVE_TAG);
    b.ApplyFlags();
    for (detail::PhysicsWheel* w : b.wheels)
        w->ComeToRest();
    dynamics_->updateSingleAabb(&body);
    const btTransform& pose = b.lastFinitePose;
    const Quaternion rotation = FromBt(pose.getRotation());
    Transform& t = b.owner->transform();
    t.SetPositionAndRotation(FromBt(pose.getOrigin()) - rotation * b.com, rotation);
    b.seenVersion = t.version();
}

void PhysicsWorld::FixedStep(float dt) {
    lastStep_ = dt;
    Sync();
    for (auto& b : bodies_) {
        ContainNonFinite(*b);
        b->preStepVelocity = b->body->getLinearVelocity();
    }
    wheels_->Step(dt);
    dynamics_->stepSimulation(dt, 0, dt);
    for (auto& b : bodies_)
        ContainNonFinite(*b);
    WriteBackPoses();
    contacts_->Collect();
    contacts_->Deliver();
}

}  // namespace engine::bullet
