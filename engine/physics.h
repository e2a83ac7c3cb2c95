// Physics: rigid bodies, colliders and trigger volumes, wheel colliders, contact
// notifications and ray / line casts. Implemented on Bullet in platform/bullet.
//
// Units: metres, kilograms, seconds; forces in newtons, torques in newton-metres, linear
// velocity in metres per second, angular velocity in radians per second (world axes, the
// same left-handed y-up frame as engine/math.h). Angles written by game code (steerAngle)
// are degrees.
//
// Timing: physics advances in the fixed step of the frame, exactly one physics step per
// fixed tick (Time::fixedDeltaTime(), game time), after every FixedTick and before the
// per-frame ticks. At time scale 0 there are no fixed steps, so nothing moves. Game code
// drives physics from FixedTick (forces, wheel torques); values written elsewhere take
// effect at the next physics step. Trigger and collision notifications are collected during
// the step and delivered after it, so a handler may destroy or deactivate objects; an object
// destroyed or deactivated earlier in the same delivery gets nothing more.
//
// Ownership: every class here is a component owned by its scene object. Pointers handed to
// a notification or a cast result (Collider*, Rigidbody*) are valid until the end of the
// frame; keep a Ref<T> to hold on to one longer.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/layers.h"
#include "engine/math.h"
#include "engine/reflect.h"
#include "engine/scene.h"

namespace engine {

class Rigidbody;
class WheelCollider;
namespace detail {
class PhysicsBody;      // the backend's side of a Rigidbody
class PhysicsCollider;  // the backend's side of a Collider
class PhysicsWheel;     // the backend's side of a WheelCollider
}  // namespace detail

// How AddForce and friends read their vector.
enum class ForceMode {
    Force,           // newtons, applied over the next physics step
    Acceleration,    // metres per second squared over the next step, whatever the mass
    Impulse,         // newton-seconds, a velocity change at once
    VelocityChange,  // metres per second, at once, whatever the mass
};

// ------------------------------------------------------------------------ Rigidbody

// A simulated body on a scene object. Its colliders are the solid colliders on its object
// and on child objects that have no body of their own nearer up their chain. The body
// owns the object's world pose: after each physics step the object's transform is set
// from the body. Writing the object's world position or rotation (a respawn) moves the
// body at once, and velocities written in the same frame hold.
class Rigidbody final : public Component {
  public:
    static void Reflect(TypeBuilder<Rigidbody>& t);
    ~Rigidbody() override;

    // Kilograms, above 0 (default 1). Rescales the automatic inertia tensor.
    float mass() const { return mass_; }
    void SetMass(float kilograms);
    // Linear drag per second: each step the velocity is divided by (1 + drag × step).
    float drag() const { return drag_; }
    void SetDrag(float perSecond);
    // The same for the angular velocity (default 0.05).
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float perSecond);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool on);
    // A kinematic body is moved only by game code (its transform or MovePosition /
    // MoveRotation); it pushes dynamic bodies and takes no forces.
    bool isKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool on);

    // World velocity of the centre of mass (m/s) and angular velocity (rad/s). A write
    // replaces the body's velocity at once (it wakes the body).
    Vector3 velocity() const;
    void SetVelocity(Vector3 metresPerSecond);
    Vector3 angularVelocity() const;
    void SetAngularVelocity(Vector3 radiansPerSecond);
    // Velocity (m/s) of a world point moving with the body.
    Vector3 GetPointVelocity(Vector3 worldPoint) const;

    // Centre of mass in the object's local coordinates (metres). Automatic (the volume-
    // weighted centre of the solid colliders) until set; setting it does not move the
    // object, only the point the body turns about and gravity pulls at.
    Vector3 centerOfMass() const;
    void SetCenterOfMass(Vector3 local);
    void ResetCenterOfMass();  // back to automatic
    Vector3 worldCenterOfMass() const;
    // Principal moments of inertia (kg·m²) about the local axes through the centre of
    // mass. Automatic (from the colliders and the mass) until set.
    Vector3 inertiaTensor() const;
    void SetInertiaTensor(Vector3 kilogramMetresSquared);
    void ResetInertiaTensor();

    // Forces and torques. Force and Acceleration accumulate until the next physics step
    // and act over it (call them from FixedTick to push every step); Impulse and
    // VelocityChange change the velocity at once. Vectors are in world space, except in
    // the Relative variants, which take the object's local axes. No effect on kinematic
    // bodies.
    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(Vector3 localForce, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(Vector3 localTorque, ForceMode mode = ForceMode::Force);
    // A force at a world point: a force through the centre of mass plus the torque of its
    // lever arm.
    void AddForceAtPosition(Vector3 force, Vector3 worldPoint, ForceMode mode = ForceMode::Force);

    // Moves the object there at once. A kinematic body sweeps there during the next
    // physics step, pushing what is in its way; a dynamic body teleports.
    void MovePosition(Vector3 position);
    void MoveRotation(Quaternion rotation);

    // A body at rest for a while sleeps until something touches it, a force or velocity is
    // written, or WakeUp is called.
    bool IsSleeping() const;
    void WakeUp();

    void OnEnable() override;
    void OnDisable() override;
    void DumpState(DumpWriter& out) const override;  // velocity, angularVelocity

  private:
    friend class detail::PhysicsBody;
    float mass_ = 1;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    bool automaticCenterOfMass_ = true;
    bool automaticInertiaTensor_ = true;
    Vector3 centerOfMass_;
    Vector3 inertiaTensor_{1, 1, 1};
    // Velocities while the body is not in a physics world (no backend, or disabled).
    Vector3 velocity_, angularVelocity_;
    detail::PhysicsBody* body_ = nullptr;
};

// ------------------------------------------------------------------------ colliders

// The shape of an object for contacts, triggers and casts. On an object with a body above
// it (the nearest Rigidbody on the object or its ancestors) it is part of that body;
// otherwise it is static. Its layer is its object's layer. A trigger collider takes no
// contacts: it reports the colliders that begin (and end) overlapping it.
class Collider : public Component {
  public:
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool on);
    // Coulomb friction coefficient (default 0.6) and restitution 0..1 (default 0).
    float friction() const { return friction_; }
    void SetFriction(float coefficient);
    float bounciness() const { return bounciness_; }
    void SetBounciness(float restitution);

    // The body this collider belongs to, or nullptr for a static collider. Its object is
    // Component::object().
    Rigidbody* attachedRigidbody() const;

    void OnEnable() override;
    void OnDisable() override;

  protected:
    // The fields every collider has, for the Reflect blocks of the kinds.
    template <class T>
    static void ReflectCollider(TypeBuilder<T>& t);
    // A shape field changed: rebuild the shape before the next step or cast.
    void ShapeChanged();
    template <class V>
    void SetShapeField(V& field, V value) {
        field = std::move(value);
        ShapeChanged();
    }

  private:
    friend class detail::PhysicsCollider;
    bool isTrigger_ = false;
    float friction_ = 0.6f;
    float bounciness_ = 0;
    detail::PhysicsCollider* collider_ = nullptr;
};

// A box of `size` (metres, before the object's scale) centred at `center` (local).
class BoxCollider final : public Collider {
  public:
    static void Reflect(TypeBuilder<BoxCollider>& t);
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 local) { SetShapeField(center_, local); }
    Vector3 size() const { return size_; }
    void SetSize(Vector3 metres) { SetShapeField(size_, metres); }

  private:
    Vector3 center_;
    Vector3 size_{1, 1, 1};
};

// A sphere; the radius is scaled by the largest axis of the object's scale.
class SphereCollider final : public Collider {
  public:
    static void Reflect(TypeBuilder<SphereCollider>& t);
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 local) { SetShapeField(center_, local); }
    float radius() const { return radius_; }
    void SetRadius(float metres) { SetShapeField(radius_, metres); }

  private:
    Vector3 center_;
    float radius_ = 0.5f;
};

// A capsule along a local axis (`direction` 0 = x, 1 = y, 2 = z); `height` is the whole
// length including both caps (at least 2 × radius).
class CapsuleCollider final : public Collider {
  public:
    static void Reflect(TypeBuilder<CapsuleCollider>& t);
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 local) { SetShapeField(center_, local); }
    float radius() const { return radius_; }
    void SetRadius(float metres) { SetShapeField(radius_, metres); }
    float height() const { return height_; }
    void SetHeight(float metres) { SetShapeField(height_, metres); }
    int direction() const { return direction_; }
    void SetDirection(int axis);

  private:
    Vector3 center_;
    float radius_ = 0.5f;
    float height_ = 2;
    int direction_ = 1;
};

// Static ground: the endless plane through the object's position, facing its up axis.
// Static only: on an object under a body it stays where it is (with an error line).
class PlaneCollider final : public Collider {
  public:
    static void Reflect(TypeBuilder<PlaneCollider>& t);
};

// A static triangle mesh for track surfaces, in the object's local coordinates (scaled by
// the object's scale). Either `vertices` and `triangles` (three vertex indices per
// triangle, wound either way) or, when `vertices` is empty, a flat grid of `gridCells` ×
// `gridCells` squares of `gridCellSize` metres centred on the object in its x-z plane.
// Keep one mesh within about 100 m: ray casts against a huge single shape lose accuracy
// far from its centre; use tiles. Static only, like PlaneCollider.
class MeshCollider final : public Collider {
  public:
    static void Reflect(TypeBuilder<MeshCollider>& t);
    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<int>& triangles() const { return triangles_; }
    void SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles);
    // The most cells a side a grid may have (2 x 1024 x 1024 triangles).
    static constexpr int kMaxGridCells = 1024;
    void SetGrid(int cells, float cellSize);
    int gridCells() const { return gridCells_; }
    float gridCellSize() const { return gridCellSize_; }

  private:
    std::vector<Vector3> vertices_;
    std::vector<int> triangles_;
    int gridCells_ = 0;
    float gridCellSize_ = 1;
};

// ------------------------------------------------------------------- notifications

struct ContactPoint {
    Vector3 point;         // world, on the surface between the two
    Vector3 normal;        // world, unit, pointing from the other collider toward this one
    float separation = 0;  // metres; negative when penetrating
};

// What OnCollisionEnter receives: the other side of a contact that began in the last step.
struct Collision {
    Collider* collider = nullptr;    // the other collider
    SceneObject* object = nullptr;   // the other collider's object
    Rigidbody* rigidbody = nullptr;  // the other collider's body, or nullptr (static)
    Vector3 relativeVelocity;        // other's velocity minus this one's, at the start (m/s)
    std::vector<ContactPoint> contacts;
};

// -------------------------------------------------------------------- wheel collider

// Tyre grip as a function of slip: rising from (0, 0) to (extremumSlip, extremumValue),
// then falling to (asymptoteSlip, asymptoteValue) and flat after it. Values are friction
// coefficients (force per newton of wheel load), times `stiffness`.
struct WheelFrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1;
    // The curve's coefficient at a slip (either sign), before stiffness.
    float Evaluate(float slip) const;
    bool operator==(const WheelFrictionCurve&) const = default;
};

template <>
struct detail::HoldsNumbers<WheelFrictionCurve> : std::true_type {};

template <>
struct FieldCodec<WheelFrictionCurve> {
    static const char* Name() { return "friction curve"; }
    // {"extremumSlip": .., "extremumValue": .., "asymptoteSlip": .., "asymptoteValue": ..,
    //  "stiffness": ..}; keys left out keep their values.
    static void Read(WheelFrictionCurve& v, const Json& j, FieldContext& ctx);
    static Json Write(const WheelFrictionCurve& v);
};

// Where and how a wheel touches the ground (world space).
struct WheelHit {
    Vector3 point;        // contact point on the ground
    Vector3 normal;       // ground normal
    Vector3 forwardDir;   // the wheel's rolling direction along the ground
    Vector3 sidewaysDir;  // its axle direction along the ground (to the right)
    float force = 0;      // suspension force pressing the wheel down (N)
    // Slip ratio along the rolling direction: (rim speed − ground speed) / max(|ground
    // speed|, 1 m/s); positive while driving harder than the ground goes. Both slips are
    // measured at the end of the physics step, after the tyre took what its grip allows, so
    // a tyre that grips reads (nearly) 0 however hard it is driven or braked.
    float forwardSlip = 0;
    // Sideways slip: sideways speed over max(|forward speed|, 1 m/s); positive while the
    // contact slides to the right.
    float sidewaysSlip = 0;
    Collider* collider = nullptr;  // what the wheel stands on; nullptr once it is gone
};

// A ray-cast suspension wheel on the nearest body above its object. The mount point is
// the object's position plus `center` (local); the suspension runs down the object's
// down axis for `suspensionDistance`, and the wheel is a disc of `radius` whose lowest
// point rests on the ground. Physics does not move the wheel's object: place a visual
// wheel from GetWorldPose. The spring pushes the wheel toward
// `targetPosition` along its travel; the tyre turns motor and brake torque and the
// friction curves into forces on the body at the contact point. Every field is read at
// each physics step, so writes need no notification.
class WheelCollider final : public Component {
  public:
    static void Reflect(TypeBuilder<WheelCollider>& t);
    ~WheelCollider() override;

    // ----- configuration
    Vector3 center;                   // mount point offset, object-local metres
    float radius = 0.5f;              // metres
    float suspensionDistance = 0.3f;  // full travel, metres
    float spring = 35000;             // N per metre of travel from the target position
    float damper = 4500;              // N per m/s of travel speed
    // Rest point of the spring along the travel: 0 fully extended, 1 fully compressed.
    float targetPosition = 0.5f;
    float mass = 20;                 // kilograms; the wheel's spin inertia is ½·m·r²
    float wheelDampingRate = 0.25f;  // N·m per rad/s resisting free spin
    WheelFrictionCurve forwardFriction;
    WheelFrictionCurve sidewaysFriction{0.2f, 1, 0.5f, 0.75f, 1};
    // On: the rolling and sideways forces share one limit, an ellipse with the two curves'
    // values as its axes, so a tyre driven or braked to its limit has no grip left to
    // corner (a locked wheel slides sideways). Off: each force has its own limit.
    bool combinedFriction = false;
    // kg·m² added to the spin inertia by what turns with the wheel: the engine and gearbox
    // seen through the gears, which a drivetrain writes while its clutch is engaged.
    float driveInertia = 0;

    // ----- driving inputs (write from FixedTick; they hold until written again)
    float motorTorque = 0;  // N·m on the axle, positive forward
    float brakeTorque = 0;  // N·m, 0 or more, against the spin
    float steerAngle = 0;   // degrees about the mount's up axis, positive to the right

    // ----- results of the last physics step
    float rpm() const;  // spin, revolutions per minute, positive rolling forward
    bool isGrounded() const;
    // The last contact; false (and `hit` untouched) when the wheel is in the air.
    bool GetGroundHit(WheelHit& hit) const;
    // World position of the wheel's centre (with suspension travel) and its rotation
    // (the mount's, then steering, then spin about the axle).
    void GetWorldPose(Vector3& position, Quaternion& rotation) const;
    Rigidbody* attachedRigidbody() const;

    void OnEnable() override;
    void OnDisable() override;
    void DumpState(DumpWriter& out) const override;  // rpm, isGrounded, suspension travel

  private:
    friend class detail::PhysicsWheel;
    detail::PhysicsWheel* wheel_ = nullptr;
};

// ------------------------------------------------------------------------- casts

// The first collider a ray or line met.
struct RaycastHit {
    Vector3 point;       // world
    Vector3 normal;      // world, unit, facing the ray
    float distance = 0;  // metres from the origin along the ray
    Collider* collider = nullptr;
    Rigidbody* rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
    // The hit collider's object.
    SceneObject* object() const { return collider ? &collider->object() : nullptr; }
};

namespace Physics {

// World gravity, m/s² (default (0, -9.81, 0)); takes effect at the next step.
Vector3 gravity();
void SetGravity(Vector3 metresPerSecondSquared);

// Whether casts hit trigger colliders (default true).
bool queriesHitTriggers();
void SetQueriesHitTriggers(bool on);

// Casts see the world as game code last wrote it (poses written since the last step
// included). Colliders on layers outside `mask` are passed through; the empty mask finds
// nothing. `direction` need not be unit length (a zero direction finds nothing).
// `maxDistance` in metres (kInfinity: no limit, in practice 100 km).
bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, LayerMask mask, RaycastHit& hit);
bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = kInfinity);
bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
             LayerMask mask = Layers::DefaultRaycastMask());
// The first collider on the segment from `start` to `end`, seen from `start`.
bool Linecast(Vector3 start, Vector3 end, LayerMask mask, RaycastHit& hit);
bool Linecast(Vector3 start, Vector3 end, RaycastHit& hit);
bool Linecast(Vector3 start, Vector3 end, LayerMask mask = Layers::DefaultRaycastMask());

}  // namespace Physics

// ------------------------------------------------------------------- replay worlds

// What the physics step took from game code for one body, read in each fixed step just
// before it (after every FixedTick): the forces and torques accumulated for the step, and
// the pose and velocities when game code wrote them since the last step. A copy of the body
// (and its wheels, given the same driving inputs) in a world of the same ground, handed the
// same, steps as the body did.
struct BodyStepInput {
    Vector3 force;   // world newtons (AddForce and friends, Force and Acceleration modes)
    Vector3 torque;  // world newton-metres
    // Game code moved the body since the last step (a respawn; the body's first step counts
    // as one): the object's local pose as its transform then held.
    bool poseWritten = false;
    Vector3 position;
    Quaternion rotation;
    // Game code wrote the velocities (or pushed with an impulse) since the last step: the
    // velocities the step starts from.
    bool velocityWritten = false;
    Vector3 velocity, angularVelocity;
};

// Receives, in every fixed step of the game's physics world, what one body took for it.
class StepRecorder {
  public:
    virtual ~StepRecorder() = default;
    virtual void BeforeStep(const BodyStepInput& input) = 0;
};

namespace Physics {
// Reports `body`'s input of every step to `recorder` from the next step on (one at a time:
// a new call replaces the last; a null body or recorder stops it).
void Record(Rigidbody* body, StepRecorder* recorder);
// Stops the recording if `recorder` is the one receiving it.
void StopRecording(const StepRecorder* recorder);
}  // namespace Physics

namespace detail {
struct ReplayWorldState;
}

// A physics world of its own for one replayed vehicle, which touches nothing of the game's:
// copies of the game world's static solid colliders as they are when it is made (a copy
// follows its collider's moves and goes with it; colliders added later are not copied), and
// every physics component under `root`, which joins this world and not the game's. The frame
// does not step it; Step does. Without a game physics world it holds nothing.
class ReplayWorld {
  public:
    explicit ReplayWorld(SceneObject& root);
    ~ReplayWorld();
    ReplayWorld(const ReplayWorld&) = delete;
    ReplayWorld& operator=(const ReplayWorld&) = delete;

    // One fixed step of `dt` seconds: `input` handed to `body` (a body on a root object under
    // the root; its wheels' driving inputs are written by the caller before), then the
    // physics step.
    void Step(Rigidbody& body, const BodyStepInput& input, float dt);

  private:
    std::unique_ptr<detail::ReplayWorldState> state_;
};

}  // namespace engine
