// The Bullet physics backend: a subsystem that owns the Bullet world, mirrors the scene's
// bodies, colliders and wheels into it, runs one Bullet step per fixed step and delivers
// the step's trigger and collision notifications after it.
//
// Create one after the Engine and before loading scenes; destroy it after the engine's
// scenes are closed or before, either works (components left behind fall back to their
// stored values).
#pragma once

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/physics.h"
#include "platform/bullet/step_world.h"
#include "platform/core/subsystem.h"

namespace engine::bullet {

class Contacts;
class Wheels;

// Collision groups (Bullet filter bits). Static colliders never pair with each other, nor
// static triggers with static solids: "at least one of them on a body".
enum Group : int {
    kGroupBody = 1,           // solid colliders of bodies
    kGroupStatic = 2,         // solid colliders with no body
    kGroupStaticTrigger = 4,  // triggers with no body
    kGroupBodyTrigger = 8,    // triggers on bodies
    kGroupAll = 15,
};

// What a Bullet object's user index says its user pointer is.
enum ObjectKind : int { kKindBody = 1, kKindCollider = 2 };

class PhysicsWorld final : public Subsystem {
  public:
    // Joins Engine::current() as a subsystem.
    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The live physics world, or nullptr.
    static PhysicsWorld* current();

    void FixedStep(float dt) override;
    // Builds the loaded scene's bodies and colliders before its first frame.
    void SceneLoaded() override { Sync(); }

    // Brings Bullet up to date with the scene: new and changed bodies and colliders, and
    // poses written by game code since the last step.
    void Sync();

    // ----- the components' side (from their OnEnable / OnDisable and setters)
    detail::PhysicsBody* Add(Rigidbody& body);
    void Remove(detail::PhysicsBody* body);
    detail::PhysicsCollider* Add(Collider& collider);
    void Remove(detail::PhysicsCollider* collider);
    detail::PhysicsWheel* Add(WheelCollider& wheel);
    void Remove(detail::PhysicsWheel* wheel);
    // Something about the body (or one of its colliders) changed: rebuild it at Sync.
    void MarkDirty(detail::PhysicsBody& body);
    void MarkDirty(detail::PhysicsCollider& collider);

    void ApplyGravity(Vector3 gravity);
    btDiscreteDynamicsWorld& dynamics() { return *dynamics_; }
    const std::vector<std::unique_ptr<detail::PhysicsBody>>& bodies() const { return bodies_; }
    const std::vector<std::unique_ptr<detail::PhysicsCollider>>& colliders() const {
        return colliders_;
    }
    float lastStep() const { return lastStep_; }

    // The collider a Bullet object (and compound child index) stands for, or nullptr.
    static detail::PhysicsCollider* ColliderOf(const btCollisionObject* object, int childIndex);

    // What a step walks, for tests and benchmarks: the Bullet objects its passes visit
    // (bodies and triggers: static colliders are left out), the triggers the contacts pass
    // looks at, and the static colliders moved to their transforms at the last Sync.
    struct Work {
        int bulletObjects = 0;
        int triggers = 0;
        int staticMoves = 0;
    };
    Work work();

    // The triggers in the world, in creation order.
    const std::vector<detail::PhysicsCollider*>& triggers();
    // Static colliders whose transform was written since the last Sync (the pose watch's).
    void NoteMoved(detail::PhysicsCollider& collider);
    // Takes a collider's own Bullet object out of the world (it watches its pose no more).
    void TakeOut(detail::PhysicsCollider& collider);

  private:
    void AssignOwners();
    void RebuildDirty();
    void FollowTransforms();
    void WriteBackPoses();
    // Keeps a body's last sound pose, or puts it back there (PutBack) when it has none now.
    void ContainNonFinite(detail::PhysicsBody& body);
    void PutBack(detail::PhysicsBody& body);
    void ListTrigger(detail::PhysicsCollider& trigger);
    void DropStaleTriggers();

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btGhostPairCallback> ghostPairs_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<StepWorld> dynamics_;
    std::unique_ptr<Contacts> contacts_;
    std::unique_ptr<Wheels> wheels_;

    // In creation order, so a run does the same work in the same order every time.
    std::vector<std::unique_ptr<detail::PhysicsBody>> bodies_;
    std::vector<std::unique_ptr<detail::PhysicsCollider>> colliders_;
    std::vector<std::unique_ptr<detail::PhysicsWheel>> wheelList_;
    // Triggers in the world by serial; those that left it are dropped at the next read.
    std::vector<detail::PhysicsCollider*> triggers_;
    size_t staleTriggers_ = 0;
    // Static colliders whose pose game code wrote since the last Sync.
    std::vector<detail::PhysicsCollider*> moved_;
    int staticMoves_ = 0;  // at the last Sync
    // Colliders removed since the last Sync: they leave colliders_ together, in one pass,
    // so closing a scene of many is linear.
    size_t removedColliders_ = 0;
    uint64_t nextSerial_ = 1;
    bool ownersDirty_ = false;
    bool anyDirty_ = false;
    float lastStep_ = 0.02f;
};

}  // namespace engine::bullet

namespace engine::detail {

// The Bullet side of a Collider: its shape and, for static colliders and triggers, its own
// Bullet object.
class PhysicsCollider {
  public:
    PhysicsCollider(Collider& owner, uint64_t serial) : owner(&owner), serial(serial) {}
    ~PhysicsCollider();
    PhysicsCollider(const PhysicsCollider&) = delete;
    PhysicsCollider& operator=(const PhysicsCollider&) = delete;

    // World pose of the shape: the object's pose with `center` applied.
    btTransform ShapePose() const;
    bool isTrigger() const { return owner->isTrigger_; }
    float friction() const { return owner->friction_; }
    float bounciness() const { return owner->bounciness_; }
    void Detach() { owner->collider_ = nullptr; }

    Collider* owner;
    uint64_t serial;
    PhysicsBody* body = nullptr;                    // null: static
    std::unique_ptr<btStridingMeshInterface> mesh;  // a mesh shape's triangles
    std::unique_ptr<btCollisionShape> shape;
    // Its own Bullet object (static solid or trigger); a solid on a body has none.
    std::unique_ptr<btCollisionObject> object;
    bool inWorld = false;
    float volume = 0;         // m³ (0 for planes and meshes)
    btVector3 unitInertia;    // principal inertia per kilogram, in the shape's frame
    int childIndex = 0;       // in its body's compound shape
    bool dirty = true;        // shape or placement to rebuild
    bool toldStatic = false;  // a plane or mesh under a body was reported once
    uint64_t seenVersion = ~uint64_t(0);
    // Triggers: the colliders overlapping it after the last step, by serial.
    std::vector<PhysicsCollider*> inside;
    int insideOf = 0;      // the triggers whose `inside` holds it: none, and it leaves at once
    bool removed = false;  // its component went; freed at the next Sync
    // A static collider in the world watches its transform: a write queues it to follow.
    struct Watch : PoseWatch {
        bullet::PhysicsWorld* world = nullptr;
        PhysicsCollider* collider = nullptr;
    } watch;
    bool queued = false;         // in its world's list of moved colliders
    bool listedTrigger = false;  // in its world's list of triggers
};

// The Bullet side of a Rigidbody.
class PhysicsBody {
  public:
    PhysicsBody(Rigidbody& owner, uint64_t serial);
    ~PhysicsBody();

    // The backend side of a component (nullptr when it is not in a physics world).
    static PhysicsBody* Of(const Rigidbody& rb) { return rb.body_; }
    bool kinematic() const { return owner->isKinematic_; }
    // Hands the velocities back to the component, which forgets the backend.
    void Detach();
    // Rebuilds shape and mass properties from the solids; keeps pose and velocities.
    void Rebuild(btDiscreteDynamicsWorld& world, float step);
    // Moves the Bullet body to where the object is (a teleport for dynamic bodies).
    void FollowObject(btDiscreteDynamicsWorld& world);
    // Sets the object's pose from the Bullet body.
    void WriteBack();
    // Damping that divides velocity by (1 + drag × step) each step.
    void ApplyDrag(float step);
    // Gravity on or off, and never asleep while it has wheels to drive.
    void ApplyFlags();
    // Principal moments about the local axes through the centre of mass (kg·m²).
    Vector3 inertia() const;

    Rigidbody* owner;
    uint64_t serial;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::vector<PhysicsCollider*> solids;    // compound child order
    std::vector<PhysicsCollider*> triggers;  // follow the body
    std::vector<PhysicsWheel*> wheels;
    Vector3 com;  // centre of mass, object-local
    btVector3 preStepVelocity{0, 0, 0};
    uint64_t seenVersion = ~uint64_t(0);
    bool dirty = true;
    float dragStep = -1;  // the step the damping was computed for
    // Where the body last was with a finite pose and velocity (PhysicsWorld::FixedStep).
    btTransform lastFinitePose = btTransform::getIdentity();
    bool toldNonFinite = false;  // its one error line is out
    bool toldMass = false;       // likewise for a mass that is not above 0

  private:
    btCollisionShape* ShapeFor(const std::vector<btTransform>& relative);
};

// The state a WheelCollider keeps between steps.
class PhysicsWheel {
  public:
    // Hanging at full travel until its first step finds the ground.
    explicit PhysicsWheel(WheelCollider& owner)
        : owner(&owner), extension(std::max(owner.suspensionDistance, 0.0f)) {}
    void Detach() { owner->wheel_ = nullptr; }
    // Not spinning, hanging at full travel (its body was put back after a non-finite step).
    void ComeToRest() {
        omega = 0;
        extension = std::max(owner->suspensionDistance, 0.0f);
        grounded = false;
    }

    WheelCollider* owner;
    PhysicsBody* body = nullptr;
    float omega = 0;  // spin, rad/s
    float spin = 0;   // degrees, 0..360
    float extension;  // metres of travel below the mount (0 = fully compressed)
    bool grounded = false;
    WheelHit hit;
};

}  // namespace engine::detail
