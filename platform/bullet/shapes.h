// Bullet shapes for the collider components, and the Bullet objects of colliders that
// stand on their own (static colliders and triggers).
#pragma once

#include <btBulletDynamicsCommon.h>

#include "platform/bullet/physics_world.h"

namespace engine::bullet {

// The body a collider or wheel on `object` belongs to: the nearest Rigidbody on the object
// or above it, or nullptr.
detail::PhysicsBody* FindBody(const SceneObject& object);
// Planes and meshes are static only.
bool CanBeOnBody(const Collider& collider);
// The collider's offset in its object's local coordinates.
Vector3 LocalCenter(const Collider& collider);
// (Re)builds the shape, its volume and its inertia per kilogram from the component.
void BuildShape(detail::PhysicsCollider& collider);
// A static collider or a trigger: its own Bullet object, in the world at the shape pose.
void PlaceOwnObject(detail::PhysicsCollider& collider, btDiscreteDynamicsWorld* world);
// Moves that object to the shape pose.
void MoveOwnObject(detail::PhysicsCollider& collider, btDiscreteDynamicsWorld* world);

}  // namespace engine::bullet
