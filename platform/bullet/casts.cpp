// Ray and line casts on layer masks, and the world-wide physics settings.
#include <cmath>

#include "engine/physics.h"
#include "platform/bullet/bullet_math.h"
#include "platform/bullet/physics_world.h"
#include "platform/bullet/raycast.h"

namespace engine::bullet {
namespace {

// Turns the engine's ray and line queries into Bullet ray tests and keeps the world-wide gravity
// and trigger settings. The public overloads all end in Cast, which checks the arguments, syncs
// the world and runs CastRay. During the test ClosestHit first turns away whole broadphase
// proxies, then judges single hits and keeps the nearest one accepted. The settings are globals,
// so they can be set and read while no world exists.
constexpr int kTriggerGroups = kGroupStaticTrigger | kGroupBodyTrigger;
// "No limit" still needs an end point; 100 km is beyond any track.
constexpr float kLongestRay = 100000;

}  // namespace

ClosestHit::ClosestHit(RayFilter filter) : filter_(filter) {
    m_collisionFilterGroup = kGroupAll;
    m_collisionFilterMask = kGroupAll;
}

bool ClosestHit::needsCollision(btBroadphaseProxy* proxy) const {
    if (proxy->m_clientObject == filter_.ignore) return false;
    if (!filter_.hitTriggers && (proxy->m_collisionFilterGroup & kTriggerGroups)) return false;
    return RayResultCallback::needsCollision(proxy);
}

// The returned fraction is where Bullet cuts the ray. A rejected hit returns the old fraction, so
// the ray goes on to whatever lies behind it.
btScalar ClosestHit::addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) {
    // In a compound body the triangle index carries the child's index.
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    detail::PhysicsCollider* c = PhysicsWorld::ColliderOf(r.m_collisionObject, child);
    // The layer is that of the collider's own object, so parts of one compound body can differ in
    // whether a mask sees them.
    if (!c || !filter_.mask.Contains(c->owner->object().layer()) ||
        r.m_hitFraction > m_closestHitFraction)
        return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    collider = c;
    // Bullet may hand over the normal in the object's local axes; it is stored in world axes
    // either way.
    normal = normalInWorld
                 ? r.m_hitNormalLocal
                 : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
}

bool CastRay(btDiscreteDynamicsWorld& world, const btVector3& from, const btVector3& to,
             ClosestHit& hit) {
    world.rayTest(from, to, hit);
    return hit.collider != nullptr;
}

namespace {

Vector3 gGravity{0, -9.81f, 0};
bool gQueriesHitTriggers = true;

bool Cast(Vector3 origin, Vector3 direction, float maxDistance, LayerMask mask, RaycastHit* out) {
    PhysicsWorld* world = PhysicsWorld::current();
    Vector3 unit = direction.Normalized();
    // Written as a negated comparison so that a NaN distance is refused as well as 0 and negative
    // ones.
    if (!world || mask.empty() || unit == Vector3::Zero() || !(maxDistance > 0)) return false;
    float length = std::min(maxDistance, kLongestRay);
    // Must come before the ray test, or the ray would meet bodies as they were before pending
    // changes.
    world->Sync();
    ClosestHit hit({mask, gQueriesHitTriggers, nullptr});
    if (!CastRay(world->dynamics(), ToBt(origin), ToBt(origin + unit * length), hit)) return false;
    if (out) {
        // The fraction is of the clamped length, not of maxDistance: 0.25 on a 200 m ray is 50 m.
        // On a miss the caller's hit stays untouched.
        out->distance = hit.m_closestHitFraction * length;
        out->point = origin + unit * out->distance;
        out->normal = FromBt(hit.normal.normalized());
        out->collider = hit.collider->owner;
    }
    return true;
}

}  // namespace
}  // namespace engine::bullet

namespace engine::Physics {

Vector3 gravity() {
    return bullet::gGravity;
}

void SetGravity(Vector3 g) {
    bullet::gGravity = g;
    // Bodies joining later pick the value up through gravity() in PhysicsBody::ApplyFlags.
    if (auto* world = bullet::PhysicsWorld::current()) world->ApplyGravity(g);
}

bool queriesHitTriggers() {
    return bullet::gQueriesHitTriggers;
}

void SetQueriesHitTriggers(bool on) {
    bullet::gQueriesHitTriggers = on;
}

bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, LayerMask mask,
             RaycastHit& hit) {
    return bullet::Cast(origin, direction, maxDistance, mask, &hit);
}

bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance) {
    return bullet::Cast(origin, direction, maxDistance, Layers::DefaultRaycastMask(), &hit);
}

bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, LayerMask mask) {
    return bullet::Cast(origin, direction, maxDistance, mask, nullptr);
}

bool Linecast(Vector3 start, Vector3 end, LayerMask mask, RaycastHit& hit) {
    // Equal end points give a zero direction, which Cast answers with no hit.
    return bullet::Cast(start, end - start, Distance(start, end), mask, &hit);
}

bool Linecast(Vector3 start, Vector3 end, RaycastHit& hit) {
    return Linecast(start, end, Layers::DefaultRaycastMask(), hit);
}

bool Linecast(Vector3 start, Vector3 end, LayerMask mask) {
    return bullet::Cast(start, end - start, Distance(start, end), mask, nullptr);
}

}  // namespace engine::Physics
