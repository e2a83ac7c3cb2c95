// Collider components turned into Bullet shapes; static colliders and triggers as Bullet
// objects of their own.
#include "platform/bullet/shapes.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "platform/bullet/bullet_math.h"

namespace engine::bullet {
namespace {

Vector3 Abs(Vector3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

// Picks the largest signed component, not the largest magnitude, so a scale must go through Abs
// first, as BuildShape does.
float MaxOf(Vector3 v) {
    return std::max({v.x, v.y, v.z});
}

float Axis(Vector3 v, int i) {
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

constexpr float kSphereVolume = 4.0f / 3.0f * kPi;

// Bullet's box takes half extents, hence the 0.5 here and the 8 in the volume. Abs covers negative
// sizes, as the scale is already positive.
void BuildBox(detail::PhysicsCollider& c, const BoxCollider& box, Vector3 scale) {
    Vector3 half = Abs(Scale(box.size(), scale)) * 0.5f;
    c.shape = std::make_unique<btBoxShape>(ToBt(half));
    c.volume = 8 * half.x * half.y * half.z;
}

// A sphere can't be stretched, so the largest axis scale applies to all of it: radius 0.5 under
// scale (1, 2, 3) becomes 1.5.
void BuildSphere(detail::PhysicsCollider& c, const SphereCollider& sphere, Vector3 scale) {
    float r = std::fabs(sphere.radius()) * MaxOf(scale);
    c.shape = std::make_unique<btSphereShape>(r);
    c.volume = kSphereVolume * r * r * r;
}

// The length follows the scale along the capsule's axis, the radius the larger of the other two.
// Radius 0.5, height 2, direction 1 and scale (1, 3, 2) give r = 1, length 6 and cylinder 4.
void BuildCapsule(detail::PhysicsCollider& c, const CapsuleCollider& capsule, Vector3 scale) {
    int axis = std::clamp(capsule.direction(), 0, 2);
    float across = std::max(Axis(scale, (axis + 1) % 3), Axis(scale, (axis + 2) % 3));
    float r = std::fabs(capsule.radius()) * across;
    // A capsule is at least as long as its two caps, so the cylinder below never goes negative; at
    // the limit it is a sphere.
    float length = std::max(std::fabs(capsule.height()) * Axis(scale, axis), 2 * r);
    float cylinder = length - 2 * r;
    if (axis == 0)
        c.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
    else if (axis == 1)
        c.shape = std::make_unique<btCapsuleShape>(r, cylinder);
    else
        c.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
    c.volume = kPi * r * r * cylinder + kSphereVolume * r * r * r;
}

// A flat grid of cells × cells squares centred on the object, in its x-z plane.
void GridMesh(int cells, float size, std::vector<Vector3>& vertices, std::vector<int>& triangles) {
    float half = cells * size * 0.5f;
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            vertices.push_back({x * size - half, 0, z * size - half});
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x) {
            // Vertices lie in rows of cells + 1 along x. With 2 cells, the square at x = 1, z = 0
            // has corners 1, 2, 4 and 5. The order a, c, b and b, c, d makes both triangles face
            // up (+y).
            int a = z * (cells + 1) + x, b = a + 1, c = a + cells + 1, d = c + 1;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
}

void BuildMesh(detail::PhysicsCollider& c, const MeshCollider& mesh, Vector3 scale) {
    std::vector<Vector3> vertices = mesh.vertices();
    std::vector<int> triangles = mesh.triangles();
    if (vertices.empty() && mesh.gridCells() > 0)
        GridMesh(mesh.gridCells(), mesh.gridCellSize(), vertices, triangles);
    const int n = static_cast<int>(vertices.size());
    auto out = std::make_unique<btTriangleMesh>();
    bool bad = triangles.size() % 3 != 0;
    // Comparing i + 2 avoids an unsigned wrap on an empty list and stops before an incomplete last
    // triple, which the size test above has already flagged.
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        int a = triangles[i], b = triangles[i + 1], d = triangles[i + 2];
        if (std::min({a, b, d}) < 0 || std::max({a, b, d}) >= n) {
            bad = true;
            continue;
        }
        out->addTriangle(ToBt(Scale(vertices[a], scale)), ToBt(Scale(vertices[b], scale)),
                         ToBt(Scale(vertices[d], scale)));
    }
    if (bad)
        Log::Error(
            "{}: MeshCollider triangles need three vertex indices each, below {}; the "
            "others are left out",
            mesh.object().path(), n);
    // No tree can be built over zero triangles, so such a mesh gets a shape that touches nothing,
    // and c.mesh stays null.
    if (out->getNumTriangles() == 0) {
        c.shape = std::make_unique<btEmptyShape>();
        return;
    }
    // The Bullet shape only points at the triangle data, so the collider keeps it alive for as
    // long as the shape.
    c.mesh = std::move(out);
    c.shape = std::make_unique<btBvhTriangleMeshShape>(c.mesh.get(), true);
}

}  // namespace

detail::PhysicsBody* FindBody(const SceneObject& object) {
    for (const Transform* t = &object.transform(); t; t = t->parent())
        if (const Rigidbody* rb = t->object().GetComponent<Rigidbody>())
            return detail::PhysicsBody::Of(*rb);
    return nullptr;
}

// Bullet's plane and triangle-tree shapes work only on objects that don't move dynamically.
bool CanBeOnBody(const Collider& collider) {
    return !dynamic_cast<const PlaneCollider*>(&collider) &&
           !dynamic_cast<const MeshCollider*>(&collider);
}

Vector3 LocalCenter(const Collider& collider) {
    if (auto* box = dynamic_cast<const BoxCollider*>(&collider)) return box->center();
    if (auto* sphere = dynamic_cast<const SphereCollider*>(&collider)) return sphere->center();
    if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&collider)) return capsule->center();
    // Planes and meshes have no centre of their own, so their shape sits at the object's origin.
    return {};
}

void BuildShape(detail::PhysicsCollider& c) {
    const Collider& owner = *c.owner;
    Vector3 scale = Abs(owner.transform().lossyScale());
    // The shape goes before the mesh it points into. A Bullet object still holding the old shape
    // must be given the new one after a rebuild.
    c.shape.reset();
    c.mesh.reset();
    c.volume = 0;
    if (auto* box = dynamic_cast<const BoxCollider*>(&owner))
        BuildBox(c, *box, scale);
    else if (auto* sphere = dynamic_cast<const SphereCollider*>(&owner))
        BuildSphere(c, *sphere, scale);
    else if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&owner))
        BuildCapsule(c, *capsule, scale);
    else if (auto* mesh = dynamic_cast<const MeshCollider*>(&owner))
        BuildMesh(c, *mesh, scale);
    else if (dynamic_cast<const PlaneCollider*>(&owner))
        c.shape = std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0);
    else
        c.shape = std::make_unique<btEmptyShape>();
    c.unitInertia = btVector3(0, 0, 0);
    // Computed for a mass of 1, to be multiplied by the real mass. Meshes, planes and empty shapes
    // keep volume 0 and so zero inertia.
    if (c.volume > 0) c.shape->calculateLocalInertia(1, c.unitInertia);
}

// BuildShape must have run first. The Bullet object keeps raw pointers to the shape and to `c`, so
// neither may move or die while it is in use.
void PlaceOwnObject(detail::PhysicsCollider& c, btDiscreteDynamicsWorld* world) {
    if (c.isTrigger()) {
        c.object = std::make_unique<btGhostObject>();
        c.inside.reserve(8);  // what is inside changes without allocating
    } else {
        c.object = std::make_unique<btCollisionObject>();
    }
    btCollisionObject& o = *c.object;
    o.setCollisionShape(c.shape.get());
    o.setUserPointer(&c);
    o.setUserIndex(kKindCollider);
    o.setFriction(c.friction());
    o.setRestitution(c.bounciness());
    o.setCollisionFlags(o.getCollisionFlags() |
                        (c.isTrigger() ? btCollisionObject::CF_NO_CONTACT_RESPONSE
                                       : btCollisionObject::CF_STATIC_OBJECT));
    o.setWorldTransform(c.ShapePose());
    // Static colliders sleep, as Bullet's static bodies do: resting bodies on them then
    // cost no narrow phase, and their bounds are refreshed only when they are moved.
    if (!c.body) o.setActivationState(ISLAND_SLEEPING);
    int group = c.isTrigger() ? (c.body ? kGroupBodyTrigger : kGroupStaticTrigger) : kGroupStatic;
    // Bullet pairs two objects only if each one's mask accepts the other's group, so static
    // colliders and static triggers never pair among themselves.
    int mask = group == kGroupBodyTrigger ? kGroupAll : (kGroupBody | kGroupBodyTrigger);
    // Flags and activation state have to be set by now: StepWorld reads them on adding to decide
    // whether its steps visit the object.
    world->addCollisionObject(&o, group, mask);
    c.inWorld = true;
    c.seenVersion = c.owner->transform().version();
    // A static one moves only when game code writes its pose: it hears of that.
    if (!c.body && c.watch.world) {
        c.watch.collider = &c;
        // The callback receives only the base PoseWatch, so it casts back to the collider's own
        // Watch for the collider and world, which must be set before Watch is called.
        c.watch.moved = [](detail::PoseWatch& w) {
            auto& watch = static_cast<detail::PhysicsCollider::Watch&>(w);
            watch.world->NoteMoved(*watch.collider);
        };
        c.owner->transform().Watch(c.watch);
    }
}

void MoveOwnObject(detail::PhysicsCollider& c, btDiscreteDynamicsWorld* world) {
    if (!c.inWorld) return;
    c.object->setWorldTransform(c.ShapePose());
    // Steps skip the bounds of sleeping objects, so without this call the broadphase would go on
    // using the old place.
    world->updateSingleAabb(c.object.get());
    c.seenVersion = c.owner->transform().version();
}

}  // namespace engine::bullet

namespace engine::detail {

PhysicsCollider::~PhysicsCollider() {
    // Otherwise the transform would be left with a pointer to a destroyed watch.
    if (watch.watched) watch.watched->Unwatch(watch);
}

btTransform PhysicsCollider::ShapePose() const {
    const Transform& t = owner->transform();
    // The centre is scaled along with the object, while the pose itself carries no scale, as
    // BuildShape puts that into the shape's size.
    return bullet::ToBt(t.TransformPoint(bullet::LocalCenter(*owner)), t.rotation());
}

}  // namespace engine::detail
