// The smooth follow camera: after every per-frame tick it moves and turns its own object to
// follow one class-wide target, keeping a horizontal distance and a height with critically
// damped smoothing, swinging behind the target while "Fire2" is held, pulling in to the
// first obstacle on its line of sight, and keeping the target low on the screen.
#pragma once

#include "engine/layers.h"
#include "engine/math.h"
#include "engine/scene.h"

class SmoothCameraFollow : public engine::Component {
  public:
    // The followed object, shared by every camera of this kind; set at run time (the
    // networked player sets it to the local player's object). While it is unset or its
    // object is gone, cameras stay where they are.
    static engine::Ref<engine::Transform> target;

    float distance = 4;      // metres, horizontal, camera to target centre
    float height = 1;        // metres above the target centre
    float smoothLag = 0.2f;  // seconds: position damping, and height while snapping
    float maxSpeed = 10;     // metres per second: position damping, height while snapping
    float snapLag = 0.3f;    // seconds: yaw and distance while snapping
    float clampHeadPositionScreenSpace = 0.75f;  // viewport height the target may not rise above

    void LateTick() override;

    static void SetTarget(engine::Transform* t) { target = t; }
    engine::Vector3 GetCenterOffset() const { return centerOffset; }

    // Run-time state, for code and tests; scene files cannot set these.
    void SetLineOfSightMask(engine::LayerMask mask) { lineOfSightMask = mask; }
    bool snapping() const { return isSnapping; }
    engine::Vector3 velocityState() const { return velocity; }

    static void Reflect(engine::TypeBuilder<SmoothCameraFollow>& t);
    void DumpState(engine::DumpWriter& out) const override;

  private:
    void Apply(engine::Transform* dummyTarget, engine::Vector3 dummyCenter);
    void ApplyPositionDamping(engine::Vector3 targetCenter);
    void ApplySnapping(engine::Vector3 targetCenter);
    engine::Vector3 AdjustLineOfSight(engine::Vector3 newPosition, engine::Vector3 target);
    void SetUpRotation(engine::Vector3 centerPos, engine::Vector3 headPos);
    static float AngleDistance(float a, float b);

    engine::LayerMask lineOfSightMask;  // layers that block the view; none by default
    engine::Vector3 headOffset;         // read by no step
    engine::Vector3 centerOffset;       // target position to its centre
    bool isSnapping = false;
    // Damping: velocity states of x, y, z (m/s). Snapping: x yaw (deg/s), y height, z distance.
    engine::Vector3 velocity;
    float targetHeight = 100000;  // rewritten every frame before it is read
};
