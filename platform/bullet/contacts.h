// Trigger overlaps and collision contacts found after each Bullet step, and their delivery
// to the components of both objects once the step is over.
#pragma once

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/physics.h"
#include "engine/ref.h"

namespace engine::bullet {

class PhysicsWorld;

class Contacts {
  public:
    explicit Contacts(PhysicsWorld& world);
    // Compares this step's overlaps and contacts with the last step's and queues the
    // notifications for what began (and, for triggers, ended).
    void Collect();
    // Calls the queued hooks, skipping objects and colliders that are gone or inactive by
    // the time their turn comes.
    void Deliver();
    // A trigger that is one no more (rebuilt as a solid): it holds nothing.
    void LetGo(detail::PhysicsCollider& trigger);
    // A collider or body leaves the world: it is no longer inside anything.
    void Forget(detail::PhysicsCollider& collider);
    void Forget(detail::PhysicsBody& body);

    using PairKey = std::pair<uint64_t, uint64_t>;

  private:
    enum class Kind { TriggerEnter, TriggerExit, CollisionEnter };
    struct Notice {
        Kind kind;
        Ref<SceneObject> receiver;
        Ref<Collider> self, other;
        Collision collision;
    };
    struct Touch {
        PairKey key;
        detail::PhysicsCollider *a, *b;
        const btPersistentManifold* manifold;
        int order;  // the manifold's place in Bullet's list
    };

    void CollectTriggers();
    void UpdateTrigger(detail::PhysicsCollider& trigger);
    void Candidates(detail::PhysicsCollider& trigger, const btCollisionObject* object,
                    std::vector<detail::PhysicsCollider*>& out);
    bool Overlap(detail::PhysicsCollider& trigger, detail::PhysicsCollider& other);
    void CollectCollisions();
    // Queues `kind` for every receiver of `self` (its object, and its body's object).
    void Queue(Kind kind, detail::PhysicsCollider& self, detail::PhysicsCollider& other,
               const Collision* collision = nullptr);
    Collision MakeCollision(const Touch* first, const Touch* last, bool forA) const;
    void Call(const Notice& n, Component& c) const;

    PhysicsWorld& world_;
    std::vector<Notice> notices_;
    std::vector<PairKey> touching_;     // sorted
    std::vector<PairKey> nowTouching_;  // this step's, swapped with touching_
    std::vector<Notice> delivering_;
    std::vector<Touch> touches_;
    std::vector<detail::PhysicsCollider*> next_;
    std::vector<Component*> receivers_;
    btVoronoiSimplexSolver simplex_;
    btGjkEpaPenetrationDepthSolver epa_;
};

}  // namespace engine::bullet
