// The closest-hit ray query shared by casts and wheels: layer mask, triggers on or off, and
// one body to look through (a wheel's own car).
#pragma once

#include <btBulletDynamicsCommon.h>

#include "engine/layers.h"
#include "platform/bullet/physics_world.h"

namespace engine::bullet {

struct RayFilter {
    LayerMask mask = LayerMask::Everything();
    bool hitTriggers = true;
    const btCollisionObject* ignore = nullptr;
};

class ClosestHit final : public btCollisionWorld::RayResultCallback {
  public:
    explicit ClosestHit(RayFilter filter);
    bool needsCollision(btBroadphaseProxy* proxy) const override;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override;

    detail::PhysicsCollider* collider = nullptr;
    btVector3 normal{0, 0, 0};

  private:
    RayFilter filter_;
};

// Casts from `from` to `to`; the hit point is from + (to - from) × m_closestHitFraction.
bool CastRay(btDiscreteDynamicsWorld& world, const btVector3& from, const btVector3& to,
             ClosestHit& hit);

}  // namespace engine::bullet
