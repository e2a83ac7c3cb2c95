// The physics components of engine/physics.h: their scene-file fields, and their
// operations passed on to the Bullet world (or kept in the component while it has none).
#include <cmath>

#include "engine/dump.h"
#include "engine/physics.h"
#include "platform/bullet/bullet_math.h"
#include "platform/bullet/physics_world.h"

namespace engine {
namespace {

using bullet::FromBt;
using bullet::ToBt;

// The world a component's backend side is in.
template <class Backend>
bullet::PhysicsWorld& World(const Backend* slot) {
    // The slot must not be null; callers test it first.
    return *slot->world;
}

Json Vec(Vector3 v) {
    return Json::array({v.x, v.y, v.z});
}

// The nearest live body on `object` or above it.
Rigidbody* BodyAbove(const SceneObject& object) {
    // The first Rigidbody met going up decides. If it is disabled the answer is null, even when a
    // live one sits higher up.
    for (const Transform* t = &object.transform(); t; t = t->parent())
        if (Rigidbody* rb = t->object().GetComponent<Rigidbody>())
            return rb->isActiveAndEnabled() ? rb : nullptr;
    return nullptr;
}

// A component joins its physics world when it is enabled (if there is one: the game's, or
// the side world of what it is under) and leaves it when disabled or destroyed; `slot` is its
// pointer to its backend side.
template <class C, class Backend>
void Join(C& component, Backend*& slot) {
    // A component that already has its backend side keeps it, so joining twice cannot add it
    // twice.
    if (slot) return;
    if (bullet::PhysicsWorld* world = bullet::PhysicsWorld::For(component.object()))
        slot = world->Add(component);
}

template <class Backend>
void Leave(Backend*& slot) {
    // A null slot is left alone, so a component that never joined a world can still be disabled or
    // destroyed.
    if (slot) World(slot).Remove(slot);
}

// A body ready for forces: rebuilt first if its mass or shape changed.
btRigidBody* Ready(detail::PhysicsBody* body) {
    if (!body) return nullptr;
    // Setters such as SetMass() only mark the body dirty. Without this Sync a force applied right
    // after one would act on the old mass, inertia and centre of mass.
    if (body->dirty) World(body).Sync();
    return body->body.get();
}

}  // namespace

// -------------------------------------------------------------------- Rigidbody

void Rigidbody::Reflect(TypeBuilder<Rigidbody>& t) {
    t.Field("mass", &Rigidbody::mass_, "kilograms").Range(0, 1e6);
    t.Field("drag", &Rigidbody::drag_, "linear drag per second").Range(0, 1e4);
    t.Field("angularDrag", &Rigidbody::angularDrag_, "angular drag per second").Range(0, 1e4);
    t.Field("useGravity", &Rigidbody::useGravity_);
    t.Field("isKinematic", &Rigidbody::isKinematic_, "moved by game code only");
    t.Field("automaticCenterOfMass", &Rigidbody::automaticCenterOfMass_,
            "centre of mass from the colliders");
    t.Field("centerOfMass", &Rigidbody::centerOfMass_,
            "local metres, when automaticCenterOfMass is false")
        .Range(-1e4, 1e4);
    t.Field("automaticInertiaTensor", &Rigidbody::automaticInertiaTensor_,
            "inertia from the colliders and the mass");
    t.Field("inertiaTensor", &Rigidbody::inertiaTensor_,
            "kg·m² about the local axes, when automaticInertiaTensor is false")
        .Range(0, 1e8);
    // The velocities the body starts with; while it runs they are the physics world's.
    t.Property<Vector3>(
         "velocity", [](const Rigidbody& b) { return b.velocity(); },
         [](Rigidbody& b, Vector3 v) { b.SetVelocity(v); }, "world m/s of the centre of mass")
        .Range(-1e4, 1e4);
    t.Property<Vector3>(
         "angularVelocity", [](const Rigidbody& b) { return b.angularVelocity(); },
         [](Rigidbody& b, Vector3 w) { b.SetAngularVelocity(w); }, "world rad/s")
        .Range(-1e4, 1e4);
}

Rigidbody::~Rigidbody() {
    // Covers a body destroyed while it still has its backend side, which points back at this
    // component.
    Leave(body_);
}

void Rigidbody::OnEnable() {
    Join(*this, body_);
}

void Rigidbody::OnDisable() {
    Leave(body_);
}

void Rigidbody::SetMass(float kilograms) {
    ENGINE_ASSERT(kilograms > 0, "a body's mass must be above 0");
    mass_ = kilograms;
    // Mass also scales the inertia taken from the colliders, so the change goes through a rebuild
    // instead of being set on the Bullet body here.
    if (body_) World(body_).MarkDirty(*body_);
}

void Rigidbody::SetDrag(float perSecond) {
    drag_ = perSecond;
    // Bullet's damping is derived from the drag and the step length, hence the last step. With
    // drag 1 and a step of 0.02 s the damping is 1 - 1.02^-50, about 0.63, which divides the
    // velocity by 1.02 each step.
    if (body_) body_->ApplyDrag(World(body_).lastStep());
}

void Rigidbody::SetAngularDrag(float perSecond) {
    angularDrag_ = perSecond;
    if (body_) body_->ApplyDrag(World(body_).lastStep());
}

void Rigidbody::SetUseGravity(bool on) {
    useGravity_ = on;
    // Gravity is a flag and a vector on the Bullet body, so it changes at once, with no rebuild.
    if (body_) body_->ApplyFlags();
}

void Rigidbody::SetIsKinematic(bool on) {
    isKinematic_ = on;
    // Needs a rebuild because a kinematic body is given mass 0 and its own collision flag there,
    // and a dynamic one gets its real mass and inertia back.
    if (body_) World(body_).MarkDirty(*body_);
}

Vector3 Rigidbody::velocity() const {
    // While the body is in a world Bullet owns the velocity and velocity_ is out of date;
    // PhysicsBody::Detach() copies it back, so it survives leaving the world.
    return body_ ? FromBt(body_->body->getLinearVelocity()) : velocity_;
}

void Rigidbody::SetVelocity(Vector3 v) {
    // Kept in the component until it joins a world, where the PhysicsBody constructor hands it to
    // Bullet.
    if (!body_) return void(velocity_ = v);
    body_->body->setLinearVelocity(ToBt(v));
    // Bullet does not move a sleeping body, so a new velocity must wake it.
    body_->body->activate(true);
}

Vector3 Rigidbody::angularVelocity() const {
    return body_ ? FromBt(body_->body->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
    if (!body_) return void(angularVelocity_ = w);
    body_->body->setAngularVelocity(ToBt(w));
    body_->body->activate(true);
}

Vector3 Rigidbody::GetPointVelocity(Vector3 worldPoint) const {
    // The centre's velocity plus the turning part, w x r. Spinning at (0, 2, 0) rad/s, a point 3 m
    // along +x from the centre of mass gains (0, 0, -6) m/s.
    return velocity() + Cross(angularVelocity(), worldPoint - worldCenterOfMass());
}

Vector3 Rigidbody::centerOfMass() const {
    // Although this is a getter, it may rebuild the body, so that the answer includes collider
    // changes still pending. Outside a world nothing is computed and the stored field is returned.
    if (!Ready(body_)) return centerOfMass_;
    return body_->com;
}

void Rigidbody::SetCenterOfMass(Vector3 local) {
    // Automatic mode must go off, or the next rebuild would take the centre from the colliders and
    // ignore this value.
    automaticCenterOfMass_ = false;
    centerOfMass_ = local;
    if (body_) World(body_).MarkDirty(*body_);
}

void Rigidbody::ResetCenterOfMass() {
    automaticCenterOfMass_ = true;
    if (body_) World(body_).MarkDirty(*body_);
}

Vector3 Rigidbody::worldCenterOfMass() const {
    // The centre is rotated and moved but not scaled, the same way CenterOfMassFrame() places
    // Bullet's body.
    return transform().position() + transform().rotation() * centerOfMass();
}

Vector3 Rigidbody::inertiaTensor() const {
    // A kinematic body has zero mass properties in Bullet, so inertia() would read as zeros; the
    // stored field is given instead.
    if (!Ready(body_) || isKinematic_) return inertiaTensor_;
    return body_->inertia();
}

void Rigidbody::SetInertiaTensor(Vector3 moments) {
    // As with the centre of mass, a value set by hand counts only once automatic mode is off.
    automaticInertiaTensor_ = false;
    inertiaTensor_ = moments;
    if (body_) World(body_).MarkDirty(*body_);
}

void Rigidbody::ResetInertiaTensor() {
    automaticInertiaTensor_ = true;
    if (body_) World(body_).MarkDirty(*body_);
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    btRigidBody* b = Ready(body_);
    // Outside a world the force is dropped, not saved for later; a kinematic body ignores forces
    // altogether.
    if (!b || isKinematic_) return;
    btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force:
            b->applyCentralForce(f);
            break;
        case ForceMode::Acceleration:
            // Multiplying by the mass cancels Bullet's division by it, so bodies of any mass
            // accelerate alike. The same goes for VelocityChange: 3 m/s on a 2 kg body becomes an
            // impulse of 6, which Bullet turns back into 3 m/s.
            b->applyCentralForce(f * mass_);
            break;
        case ForceMode::Impulse:
            b->applyCentralImpulse(f);
            break;
        case ForceMode::VelocityChange:
            b->applyCentralImpulse(f * mass_);
            break;
    }
    // A sleeping body would otherwise not respond to the force.
    b->activate(true);
}

void Rigidbody::AddRelativeForce(Vector3 localForce, ForceMode mode) {
    // Only the rotation is applied, so the object's scale does not change the strength of the
    // force.
    AddForce(transform().rotation() * localForce, mode);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
    btRigidBody* b = Ready(body_);
    if (!b || isKinematic_) return;
    btVector3 t = ToBt(torque);
    // Acceleration and VelocityChange ignore the inertia: scale by it first.
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange)
        t = b->getInvInertiaTensorWorld().inverse() * t;
    // With inertia dealt with above, what remains is timing: these two modes act over the coming
    // step, the other two change the spin at once.
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration)
        b->applyTorque(t);
    else
        b->applyTorqueImpulse(t);
    b->activate(true);
}

void Rigidbody::AddRelativeTorque(Vector3 localTorque, ForceMode mode) {
    AddTorque(transform().rotation() * localTorque, mode);
}

void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 worldPoint, ForceMode mode) {
    btRigidBody* b = Ready(body_);
    if (!b || isKinematic_) return;
    btVector3 f = ToBt(force);
    // Bullet wants the arm from the centre of mass, not a world point. Ready() has to come first,
    // since a rebuild can move that centre.
    btVector3 arm = ToBt(worldPoint) - b->getCenterOfMassPosition();
    // Only the mass is cancelled here, unlike in AddTorque(): the spin caused by the arm still
    // depends on the body's inertia.
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) f *= mass_;
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration)
        b->applyForce(f, arm);
    else
        b->applyImpulse(f, arm);
    b->activate(true);
}

void Rigidbody::MovePosition(Vector3 position) {
    // Only the transform is set; PhysicsBody::FollowObject() takes the pose to Bullet, where a
    // kinematic body gets a velocity from the move and a dynamic one is simply placed.
    transform().SetPosition(position);
}

void Rigidbody::MoveRotation(Quaternion rotation) {
    transform().SetRotation(rotation);
}

bool Rigidbody::IsSleeping() const {
    // A body outside any world counts as awake.
    return body_ && !body_->body->isActive();
}

void Rigidbody::WakeUp() {
    if (body_) body_->body->activate(true);
}

void Rigidbody::DumpState(DumpWriter& out) const {
    // Read through the getters, so the dump shows Bullet's values while the body is in a world and
    // the stored ones otherwise.
    out.Set("velocity", Vec(velocity()));
    out.Set("angularVelocity", Vec(angularVelocity()));
}

// --------------------------------------------------------------------- colliders

template <class T>
void Collider::ReflectCollider(TypeBuilder<T>& t) {
    // The fields shared by the collider types that call this from their own Reflect; T is the
    // concrete type being described.
    t.Field("isTrigger", &Collider::isTrigger_, "reports overlaps instead of touching");
    t.Field("friction", &Collider::friction_).Range(0, 100);
    t.Field("bounciness", &Collider::bounciness_, "restitution 0..1").Range(0, 1);
}

Collider::~Collider() {
    Leave(collider_);
}

void Collider::OnEnable() {
    Join(*this, collider_);
}

void Collider::OnDisable() {
    Leave(collider_);
}

void Collider::ShapeChanged() {
    // The one route by which setters report a change. With no backend side there is nothing to
    // mark, as the changed field is already stored here.
    if (collider_) World(collider_).MarkDirty(*collider_);
}

void Collider::SetIsTrigger(bool on) {
    isTrigger_ = on;
    ShapeChanged();
}

void Collider::SetFriction(float coefficient) {
    friction_ = coefficient;
    // Friction goes through the same route as a shape change because a body copies its friction
    // and bounciness from its first solid collider when it is rebuilt.
    ShapeChanged();
}

void Collider::SetBounciness(float restitution) {
    bounciness_ = restitution;
    ShapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const {
    // Planes and meshes never belong to a body, even when placed on or under an object that has
    // one.
    if (dynamic_cast<const PlaneCollider*>(this) || dynamic_cast<const MeshCollider*>(this))
        return nullptr;
    return BodyAbove(object());
}

void BoxCollider::Reflect(TypeBuilder<BoxCollider>& t) {
    ReflectCollider(t);
    t.Field("center", &BoxCollider::center_, "local metres").Range(-1e5, 1e5);
    t.Field("size", &BoxCollider::size_, "metres, before the object's scale").Range(0, 1e5);
}

void SphereCollider::Reflect(TypeBuilder<SphereCollider>& t) {
    ReflectCollider(t);
    t.Field("center", &SphereCollider::center_, "local metres").Range(-1e5, 1e5);
    t.Field("radius", &SphereCollider::radius_, "metres").Range(0, 1e5);
}

void CapsuleCollider::Reflect(TypeBuilder<CapsuleCollider>& t) {
    ReflectCollider(t);
    t.Field("center", &CapsuleCollider::center_, "local metres").Range(-1e5, 1e5);
    t.Field("radius", &CapsuleCollider::radius_, "metres").Range(0, 1e5);
    t.Field("height", &CapsuleCollider::height_, "metres, caps included").Range(0, 1e5);
    t.Field("direction", &CapsuleCollider::direction_, "axis: 0 x, 1 y, 2 z").Range(0, 2);
}

void CapsuleCollider::SetDirection(int axis) {
    // Checked here because the value picks an axis: 0 is x, 1 is y and 2 is z.
    ENGINE_ASSERT(axis >= 0 && axis <= 2, "a capsule's direction is 0, 1 or 2");
    direction_ = axis;
    ShapeChanged();
}

void PlaneCollider::Reflect(TypeBuilder<PlaneCollider>& t) {
    ReflectCollider(t);
}

void MeshCollider::Reflect(TypeBuilder<MeshCollider>& t) {
    ReflectCollider(t);
    t.Field("vertices", &MeshCollider::vertices_, "local metres").Range(-1e5, 1e5);
    t.Field("triangles", &MeshCollider::triangles_, "three vertex indices per triangle");
    t.Field("gridCells", &MeshCollider::gridCells_, "with no vertices: a flat grid, cells a side")
        .Range(0, MeshCollider::kMaxGridCells);
    t.Field("gridCellSize", &MeshCollider::gridCellSize_, "metres").Range(0.001, 1e4);
}

void MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles) {
    // Both lists are taken by value and moved in, so a caller that passes temporaries pays for no
    // copy.
    vertices_ = std::move(vertices);
    triangles_ = std::move(triangles);
    ShapeChanged();
}

void MeshCollider::SetGrid(int cells, float cellSize) {
    ENGINE_ASSERT(cells >= 0 && cells <= kMaxGridCells, "a grid has 0 to 1024 cells a side");
    // The grid is meant for a collider with no vertices, so an earlier mesh has to be cleared for
    // it to apply.
    vertices_.clear();
    triangles_.clear();
    gridCells_ = cells;
    gridCellSize_ = cellSize;
    ShapeChanged();
}

// ---------------------------------------------------------------- wheel collider

float WheelFrictionCurve::Evaluate(float slip) const {
    // Slip in either direction grips alike, so the result carries no sign; stiffness is not
    // applied here either.
    float s = std::fabs(slip);
    // Grip rises in a straight line from 0 to the extremum. With extremumSlip 0 only a slip of 0
    // comes here, and the peak value is returned instead of dividing by zero.
    if (s <= extremumSlip)
        return extremumSlip > 0 ? extremumValue * s / extremumSlip : extremumValue;
    // Past this line the slip lies strictly between the two points, so the divisor below is above
    // 0.
    if (s >= asymptoteSlip) return asymptoteValue;
    // With the extremum at (0.4, 1) and the asymptote at (0.8, 0.5), a slip of 0.6 is halfway
    // between them and gives 0.75.
    return Lerp(extremumValue, asymptoteValue, (s - extremumSlip) / (asymptoteSlip - extremumSlip));
}

namespace {
// Both Read and Write go through this table, so a curve value added here is loaded and saved
// together.
constexpr std::pair<const char*, float WheelFrictionCurve::*> kCurveKeys[] = {
    {"extremumSlip", &WheelFrictionCurve::extremumSlip},
    {"extremumValue", &WheelFrictionCurve::extremumValue},
    {"asymptoteSlip", &WheelFrictionCurve::asymptoteSlip},
    {"asymptoteValue", &WheelFrictionCurve::asymptoteValue},
    {"stiffness", &WheelFrictionCurve::stiffness},
};
}  // namespace

void FieldCodec<WheelFrictionCurve>::Read(WheelFrictionCurve& v, const Json& j, FieldContext& ctx) {
    if (!j.is_object()) return ctx.Fail("expected an object of friction curve values");
    // Only the keys present are assigned; a value the scene file leaves out stays as it was in v.
    for (auto& item : j.items()) {
        const std::string& key = item.key();
        const Json& value = item.value();
        auto* slot = std::find_if(std::begin(kCurveKeys), std::end(kCurveKeys),
                                  [&](auto& k) { return key == k.first; });
        // An unknown key is an error rather than skipped, so a misspelled name does not pass
        // unnoticed.
        if (slot == std::end(kCurveKeys))
            return ctx.Fail("a friction curve has no value \"" + key + "\"");
        // Parsed into a local first, so a value of the wrong type never reaches the curve.
        float number = 0;
        if (!detail::JsonAs(value, number))
            return ctx.Fail("\"" + key + "\" must be a number (within a float's range)");
        v.*(slot->second) = number;
    }
}

Json FieldCodec<WheelFrictionCurve>::Write(const WheelFrictionCurve& v) {
    Json out = Json::object();
    // Every value in the table is written, whether or not it differs from its default.
    for (auto& [key, member] : kCurveKeys)
        out[key] = v.*member;
    return out;
}

void WheelCollider::Reflect(TypeBuilder<WheelCollider>& t) {
    // The wheel does not call ReflectCollider(): it has no trigger or bounciness field, and its
    // grip comes from the two friction curves below.
    t.Field("center", &WheelCollider::center, "mount point, local metres").Range(-100, 100);
    t.Field("radius", &WheelCollider::radius, "metres").Range(0.01, 10);
    t.Field("suspensionDistance", &WheelCollider::suspensionDistance, "metres of travel")
        .Range(0, 10);
    t.Field("spring", &WheelCollider::spring, "N/m").Range(0, 1e7);
    t.Field("damper", &WheelCollider::damper, "N per m/s").Range(0, 1e6);
    t.Field("targetPosition", &WheelCollider::targetPosition, "0 extended .. 1 compressed")
        .Range(0, 1);
    t.Field("mass", &WheelCollider::mass, "kilograms").Range(0.01, 1e4);
    t.Field("wheelDampingRate", &WheelCollider::wheelDampingRate, "N·m per rad/s").Range(0, 1e4);
    t.Field("forwardFriction", &WheelCollider::forwardFriction).Range(0, 100);
    t.Field("sidewaysFriction", &WheelCollider::sidewaysFriction).Range(0, 100);
    t.Field("combinedFriction", &WheelCollider::combinedFriction,
            "rolling and sideways forces share one limit");
    t.Field("driveInertia", &WheelCollider::driveInertia, "kg·m² added to the spin inertia")
        .Range(0, 1e4);
    t.Field("motorTorque", &WheelCollider::motorTorque, "N·m").Range(-1e6, 1e6);
    t.Field("brakeTorque", &WheelCollider::brakeTorque, "N·m").Range(0, 1e6);
    t.Field("steerAngle", &WheelCollider::steerAngle, "degrees, positive right").Range(-180, 180);
}

WheelCollider::~WheelCollider() {
    Leave(wheel_);
}

void WheelCollider::OnEnable() {
    Join(*this, wheel_);
}

void WheelCollider::OnDisable() {
    Leave(wheel_);
}

float WheelCollider::rpm() const {
    // Radians per second to turns per minute: an omega of 10 gives about 95.5 rpm. Outside a world
    // the wheel reads 0.
    return wheel_ ? wheel_->omega * 60 / (2 * kPi) : 0;
}

bool WheelCollider::isGrounded() const {
    return wheel_ && wheel_->grounded;
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    // In the air hit is left untouched, so callers must check the result before using it.
    if (!isGrounded()) return false;
    hit = wheel_->hit;
    return true;
}

void WheelCollider::GetWorldPose(Vector3& position, Quaternion& rotation) const {
    const Transform& t = transform();
    // Without a backend side the wheel is posed hanging at full travel and not turned.
    float extension = wheel_ ? wheel_->extension : suspensionDistance;
    float spin = wheel_ ? wheel_->spin : 0;
    // The extension is measured along the object's own down, so the wheel follows the vehicle when
    // it leans.
    position = t.TransformPoint(center) + t.rotation() * Vector3::Down() * extension;
    // The order matters: spin is applied first, about the axle, then steering about the object's
    // up axis, then the object's rotation. With steer and spin swapped, the steering axis would
    // roll with the wheel.
    rotation = t.rotation() * Quaternion::Euler(0, steerAngle, 0) *
               Quaternion::AngleAxis(spin, Vector3::Right());
}

Rigidbody* WheelCollider::attachedRigidbody() const {
    // Here the search is made without exception, by the same rule: a disabled body nearest above
    // gives null.
    return BodyAbove(object());
}

void WheelCollider::DumpState(DumpWriter& out) const {
    out.Set("rpm", rpm());
    out.Set("isGrounded", isGrounded());
    // How far the suspension is pushed in, in metres: 0.3 of travel with an extension of 0.1 gives
    // 0.2. Outside a world the two terms cancel to 0.
    out.Set("compression", suspensionDistance - (wheel_ ? wheel_->extension : suspensionDistance));
}

}  // namespace engine
