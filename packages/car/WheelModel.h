// Visual wheels follow their wheel colliders: the model takes the wheel's world pose (with
// suspension travel, steering and spin) every physics step.
#pragma once

#include "engine/physics.h"
#include "engine/scene.h"

// Puts `model` (may be null) on `wheel`'s pose.
inline void PlaceWheelModel(const engine::WheelCollider& wheel, engine::SceneObject* model) {
    if (!model) return;
    engine::Vector3 position;
    engine::Quaternion rotation;
    wheel.GetWorldPose(position, rotation);
    model->transform().SetPositionAndRotation(position, rotation);
}
