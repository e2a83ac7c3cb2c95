// Trigger enter / exit and collision enter: found after the step by comparing with the
// step before, queued, then delivered to both objects' components.
#include "platform/bullet/contacts.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>

#include <algorithm>

#include "platform/bullet/bullet_math.h"
#include "platform/bullet/physics_world.h"
#include "platform/core/engine.h"

namespace engine::bullet {
namespace {

bool Alive(const Collider* c) {
    return c && c->isActiveAndEnabled() && !c->object().destroyed();
}

bool Usable(const SceneObject* o) {
    return o && !o->destroyed() && o->activeInHierarchy();
}

Contacts::PairKey KeyOf(const detail::PhysicsCollider& a, const detail::PhysicsCollider& b) {
    return a.serial < b.serial ? Contacts::PairKey{a.serial, b.serial}
                               : Contacts::PairKey{b.serial, a.serial};
}

// World pose of a collider's shape as Bullet has it after the step.
btTransform WorldPose(const detail::PhysicsCollider& c) {
    if (!c.body || c.isTrigger()) return c.object->getWorldTransform();
    const btRigidBody& body = *c.body->body;
    if (const btCompoundShape* compound = c.body->compound.get())
        return body.getWorldTransform() * compound->getChildTransform(c.childIndex);
    return body.getWorldTransform();
}

const btCollisionObject* BulletObject(const detail::PhysicsCollider& c) {
    return c.body && !c.isTrigger() ? c.body->body.get() : c.object.get();
}

// Any contact with no gap between the two, for pairs GJK cannot take (planes, meshes).
struct AnyContact final : btCollisionWorld::ContactResultCallback {
    bool found = false;
    btScalar addSingleResult(btManifoldPoint& p, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        if (p.getDistance() <= 0) found = true;
        return 0;
    }
};

}  // namespace

void Contacts::Collect() {
    CollectTriggers();
    CollectCollisions();
}

// ------------------------------------------------------------------ triggers

void Contacts::CollectTriggers() {
    for (detail::PhysicsCollider* c : world_.triggers())
        if (c->isTrigger() && c->inWorld) UpdateTrigger(*c);
}

// The step's lists keep their buffers from step to step; they start at a size a busy level
// needs, so steps in play allocate nothing.
Contacts::Contacts(PhysicsWorld& world) : world_(world) {
    constexpr size_t kStart = 64;
    for (auto* list : {&notices_, &delivering_})
        list->reserve(kStart);
    for (auto* list : {&touching_, &nowTouching_})
        list->reserve(kStart);
    touches_.reserve(kStart);
    next_.reserve(kStart);
    receivers_.reserve(16);
}

void Contacts::UpdateTrigger(detail::PhysicsCollider& trigger) {
    auto* ghost = static_cast<btGhostObject*>(trigger.object.get());
    const int n = ghost->getNumOverlappingObjects();
    if (n == 0 && trigger.inside.empty()) return;
    next_.clear();
    for (int i = 0; i < n; ++i)
        Candidates(trigger, ghost->getOverlappingObject(i), next_);
    for (detail::PhysicsCollider* c : next_)
        if (std::find(trigger.inside.begin(), trigger.inside.end(), c) == trigger.inside.end()) {
            ++c->insideOf;
            Queue(Kind::TriggerEnter, trigger, *c);
            Queue(Kind::TriggerEnter, *c, trigger);
        }
    for (detail::PhysicsCollider* c : trigger.inside)
        if (std::find(next_.begin(), next_.end(), c) == next_.end()) {
            --c->insideOf;
            Queue(Kind::TriggerExit, trigger, *c);
            Queue(Kind::TriggerExit, *c, trigger);
        }
    // Copied, not swapped: each trigger keeps its own buffer, so a step allocates nothing.
    trigger.inside.assign(next_.begin(), next_.end());
}

// The colliders of a Bullet object near the trigger that really overlap it.
void Contacts::Candidates(detail::PhysicsCollider& trigger, const btCollisionObject* object,
                          std::vector<detail::PhysicsCollider*>& out) {
    if (object->getUserIndex() == kKindBody) {
        auto* body = static_cast<detail::PhysicsBody*>(object->getUserPointer());
        if (body == trigger.body) return;
        for (detail::PhysicsCollider* s : body->solids)
            if (Overlap(trigger, *s)) out.push_back(s);
        return;
    }
    detail::PhysicsCollider* other = PhysicsWorld::ColliderOf(object, 0);
    if (!other || other == &trigger) return;
    if (!trigger.body && !other->body) return;  // two static colliders
    if (trigger.body && other->body == trigger.body) return;
    // Two triggers: the pair is the elder one's, so it is told once.
    if (other->isTrigger() && other->serial < trigger.serial) return;
    if (Overlap(trigger, *other)) out.push_back(other);
}

bool Contacts::Overlap(detail::PhysicsCollider& trigger, detail::PhysicsCollider& other) {
    const btCollisionShape* a = trigger.shape.get();
    const btCollisionShape* b = other.shape.get();
    if (a->isConvex() && b->isConvex()) {
        btGjkPairDetector::ClosestPointInput in;
        in.m_transformA = WorldPose(trigger);
        in.m_transformB = WorldPose(other);
        btPointCollector result;
        btGjkPairDetector gjk(static_cast<const btConvexShape*>(a),
                              static_cast<const btConvexShape*>(b), &simplex_, &epa_);
        gjk.getClosestPoints(in, result, nullptr);
        return result.m_hasResult && result.m_distance <= 0;
    }
    if (!a->isConvex() && !b->isConvex()) return false;  // Bullet has no mesh-mesh test
    AnyContact contact;
    // A compound body is tested whole; with one solid that is the same thing.
    world_.dynamics().contactPairTest(const_cast<btCollisionObject*>(BulletObject(trigger)),
                                      const_cast<btCollisionObject*>(BulletObject(other)), contact);
    return contact.found;
}

void Contacts::LetGo(detail::PhysicsCollider& trigger) {
    for (detail::PhysicsCollider* c : trigger.inside)
        --c->insideOf;
    trigger.inside.clear();
}

void Contacts::Forget(detail::PhysicsCollider& collider) {
    // A trigger going: what it held is inside one trigger fewer.
    LetGo(collider);
    // Only a collider inside some trigger needs looking for (most are in none).
    if (collider.insideOf == 0) return;
    for (detail::PhysicsCollider* t : world_.triggers())
        std::erase(t->inside, &collider);
    collider.insideOf = 0;
}

void Contacts::Forget(detail::PhysicsBody& body) {
    for (detail::PhysicsCollider* s : body.solids)
        Forget(*s);
}

// ---------------------------------------------------------------- collisions

void Contacts::CollectCollisions() {
    touches_.clear();
    btDispatcher& dispatcher = *world_.dynamics().getDispatcher();
    for (int i = 0, n = dispatcher.getNumManifolds(); i < n; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        const btManifoldPoint& p = m->getContactPoint(0);
        detail::PhysicsCollider* a = PhysicsWorld::ColliderOf(m->getBody0(), p.m_index0);
        detail::PhysicsCollider* b = PhysicsWorld::ColliderOf(m->getBody1(), p.m_index1);
        if (a && b && a != b) touches_.push_back({KeyOf(*a, *b), a, b, m, i});
    }
    // By pair, manifolds of one pair in Bullet's order: a stable order without the stable
    // sort's scratch buffer, so a step allocates nothing.
    std::sort(touches_.begin(), touches_.end(), [](const Touch& x, const Touch& y) {
        return x.key != y.key ? x.key < y.key : x.order < y.order;
    });
    std::vector<PairKey>& now = nowTouching_;
    now.clear();
    for (size_t i = 0; i < touches_.size();) {
        size_t j = i;
        while (j < touches_.size() && touches_[j].key == touches_[i].key)
            ++j;
        now.push_back(touches_[i].key);
        if (!std::binary_search(touching_.begin(), touching_.end(), touches_[i].key)) {
            Collision forA = MakeCollision(&touches_[i], &touches_[j - 1], true);
            Collision forB = MakeCollision(&touches_[i], &touches_[j - 1], false);
            Queue(Kind::CollisionEnter, *touches_[i].a, *touches_[i].b, &forA);
            Queue(Kind::CollisionEnter, *touches_[i].b, *touches_[i].a, &forB);
        }
        i = j;
    }
    touching_.swap(now);
}

// What one side (a's, or b's) of a touching pair is told: the other side and the contact
// points of every manifold between the two, normals pointing toward the receiver.
Collision Contacts::MakeCollision(const Touch* first, const Touch* last, bool forA) const {
    detail::PhysicsCollider& other = forA ? *first->b : *first->a;
    detail::PhysicsCollider& self = forA ? *first->a : *first->b;
    Collision out;
    out.collider = other.owner;
    out.object = &other.owner->object();
    out.rigidbody = other.body ? other.body->owner : nullptr;
    btVector3 vOther = other.body ? other.body->preStepVelocity : btVector3(0, 0, 0);
    btVector3 vSelf = self.body ? self.body->preStepVelocity : btVector3(0, 0, 0);
    out.relativeVelocity = FromBt(vOther - vSelf);
    for (const Touch* t = first; t <= last; ++t) {
        // Bullet's normal is on body 1 pointing toward body 0.
        bool selfIsBody0 = t->manifold->getBody0() == BulletObject(self);
        for (int i = 0; i < t->manifold->getNumContacts(); ++i) {
            const btManifoldPoint& p = t->manifold->getContactPoint(i);
            btVector3 normal = selfIsBody0 ? p.m_normalWorldOnB : -p.m_normalWorldOnB;
            out.contacts.push_back({FromBt((p.m_positionWorldOnA + p.m_positionWorldOnB) * 0.5f),
                                    FromBt(normal), p.getDistance()});
        }
    }
    return out;
}

// ------------------------------------------------------------------ delivery

void Contacts::Queue(Kind kind, detail::PhysicsCollider& self, detail::PhysicsCollider& other,
                     const Collision* collision) {
    Collider* s = self.owner;
    Collider* o = other.owner;
    notices_.push_back({kind, &s->object(), s, o, collision ? *collision : Collision{}});
    if (self.body && &self.body->owner->object() != &s->object())
        notices_.push_back(
            {kind, &self.body->owner->object(), s, o, collision ? *collision : Collision{}});
}

void Contacts::Deliver() {
    // Handlers may queue more (next step's); the batch keeps its buffer from step to step.
    std::vector<Notice>& batch = delivering_;
    batch.swap(notices_);
    World& world = Engine::current().world();
    for (const Notice& n : batch) {
        SceneObject* o = n.receiver.get();
        if (!Usable(o) || !Alive(n.self.get()) || !Alive(n.other.get())) continue;
        receivers_.clear();
        for (auto& c : o->components())
            receivers_.push_back(c.get());
        for (Component* c : receivers_) {
            if (!Usable(o) || !Alive(n.other.get())) break;
            if (c->isActiveAndEnabled()) world.Guard(*c, [&] { Call(n, *c); });
        }
    }
    batch.clear();
}

void Contacts::Call(const Notice& n, Component& c) const {
    switch (n.kind) {
        case Kind::TriggerEnter:
            return c.OnTriggerEnter(*n.other.get());
        case Kind::TriggerExit:
            return c.OnTriggerExit(*n.other.get());
        case Kind::CollisionEnter:
            return c.OnCollisionEnter(n.collision);
    }
}

}  // namespace engine::bullet
