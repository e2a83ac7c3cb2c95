// Every component type, by the name scene files use. Add new types here, in their section.
#include "game/RegisterTypes.h"

#include "engine/physics.h"
#include "engine/reflect.h"

void RegisterAllTypes(engine::Registry& registry) {
    // ---- engine
    registry.Add<engine::Rigidbody>("Rigidbody");
    registry.Add<engine::BoxCollider>("BoxCollider");
    registry.Add<engine::SphereCollider>("SphereCollider");
    registry.Add<engine::CapsuleCollider>("CapsuleCollider");
    registry.Add<engine::PlaneCollider>("PlaneCollider");
    registry.Add<engine::MeshCollider>("MeshCollider");
    registry.Add<engine::WheelCollider>("WheelCollider");

    // ---- level rules

    // ---- vehicles

    // ---- cameras

    // ---- scene navigation

    // ---- menus and settings

    // ---- links, ads, network
}
