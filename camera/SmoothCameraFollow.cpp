/*
 * Moves and aims a chase camera once per frame, after the regular ticks. LateTick hands over to
 * Apply, which picks one of two position steps, damping or snapping, and then sets the rotation
 * from the position just written. Both position steps smooth towards a goal and pass the result
 * through the line-of-sight test before storing it. They share `velocity`, whose components change
 * meaning with the mode, so it is cleared whenever a snap begins or ends.
 */
#include "camera/SmoothCameraFollow.h"

#include "engine/dump.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/rendering.h"
#include "engine/time.h"

using engine::Quaternion;
using engine::Vector3;

engine::Ref<engine::Transform> SmoothCameraFollow::target;

void SmoothCameraFollow::Reflect(engine::TypeBuilder<SmoothCameraFollow>& t) {
    t.Field("distance", &SmoothCameraFollow::distance, "Horizontal distance to the target, m")
        .Field("height", &SmoothCameraFollow::height, "Height above the target centre, m")
        .Field("smoothLag", &SmoothCameraFollow::smoothLag, "Position smooth time, s")
        .Field("maxSpeed", &SmoothCameraFollow::maxSpeed, "Position damping speed limit, m/s")
        .Field("snapLag", &SmoothCameraFollow::snapLag, "Yaw smooth time while snapping, s")
        .Field("clampHeadPositionScreenSpace", &SmoothCameraFollow::clampHeadPositionScreenSpace,
               "Viewport height (0 bottom, 1 top) the target may not rise above");
}

void SmoothCameraFollow::DumpState(engine::DumpWriter& out) const {
    out.Set("isSnapping", isSnapping);
    out.Set("velocity", {velocity.x, velocity.y, velocity.z});
}

void SmoothCameraFollow::LateTick() {
    // Apply and its helpers dereference `target` unchecked, so this test is their guard; the
    // arguments passed are unused.
    if (target) Apply(nullptr, Vector3::Zero());
}

void SmoothCameraFollow::Apply(engine::Transform*, Vector3) {
    Vector3 p = target->position();
    Vector3 centerPos = p + centerOffset;
    Vector3 headPos = p + headOffset;
    targetHeight = centerPos.y + height;
    // The `!isSnapping` test keeps a held button from clearing the velocity every frame, which
    // would stall the smoothing. If the button is still down after a snap ends, the next frame
    // starts another.
    if (engine::Input::GetButton("Fire2") && !isSnapping) {
        velocity = Vector3::Zero();
        isSnapping = true;
    }
    if (isSnapping) {
        ApplySnapping(centerPos);
    } else {
        // The height is already added here, whereas ApplySnapping takes the bare centre and adds
        // it itself. The sight line therefore starts above the target when damping and at its
        // centre when snapping.
        ApplyPositionDamping({centerPos.x, targetHeight, centerPos.z});
    }
    SetUpRotation(centerPos, headPos);
}

void SmoothCameraFollow::ApplyPositionDamping(Vector3 q) {
    const float dt = engine::Time::deltaTime();
    Vector3 cam = transform().position();
    Vector3 d = cam - q;
    d.y = 0;
    // Keep the present bearing; only close in or back off to `distance`.
    Vector3 goal = q + d.Normalized() * distance;
    Vector3 next;
    // Each axis is smoothed and speed-limited on its own, with its own velocity component.
    next.x = engine::SmoothDamp(cam.x, goal.x, velocity.x, smoothLag, maxSpeed, dt);
    next.z = engine::SmoothDamp(cam.z, goal.z, velocity.z, smoothLag, maxSpeed, dt);
    next.y = engine::SmoothDamp(cam.y, q.y, velocity.y, smoothLag, maxSpeed, dt);
    transform().SetPosition(AdjustLineOfSight(next, q));
}

void SmoothCameraFollow::ApplySnapping(Vector3 q) {
    const float dt = engine::Time::deltaTime();
    Vector3 cam = transform().position();
    Vector3 flat = cam - q;
    flat.y = 0;
    float currentDistance = flat.Length();
    float targetYaw = target->eulerAngles().y;
    // The camera's present yaw is the smoothing state, so the rotation SetUpRotation left last
    // frame feeds into this one.
    float yaw =
        engine::SmoothDampAngle(transform().eulerAngles().y, targetYaw, velocity.x, snapLag, dt);
    float dist = engine::SmoothDamp(currentDistance, distance, velocity.z, snapLag, dt);
    Vector3 next = q + (Quaternion::Euler(0, yaw, 0) * Vector3::Back()) * dist;
    next.y = engine::SmoothDamp(cam.y, q.y + height, velocity.y, smoothLag, maxSpeed, dt);
    transform().SetPosition(AdjustLineOfSight(next, q));
    // Within 3 degrees the snap counts as done. `velocity.x` then holds degrees per second, which
    // damping would misread as metres per second, hence the reset.
    if (AngleDistance(yaw, targetYaw) < 3) {
        isSnapping = false;
        velocity = Vector3::Zero();
    }
}

Vector3 SmoothCameraFollow::AdjustLineOfSight(Vector3 newPosition, Vector3 from) {
    // Trigger volumes (checkpoints, pads, zones) are invisible: they never block the view,
    // and a camera pulled onto one passing over the car would drop onto its roof.
    const bool triggers = engine::Physics::queriesHitTriggers();
    // The trigger setting is shared by other physics queries, so the earlier value is put back
    // right after the cast.
    engine::Physics::SetQueriesHitTriggers(false);
    engine::RaycastHit hit;
    const bool blocked = engine::Physics::Linecast(from, newPosition, lineOfSightMask, hit);
    engine::Physics::SetQueriesHitTriggers(triggers);
    if (blocked) {
        // Smoothing restarts from rest at the obstacle instead of carrying on with the speed that
        // led into it.
        velocity = Vector3::Zero();
        return hit.point;
    }
    return newPosition;
}

void SmoothCameraFollow::SetUpRotation(Vector3 centerPos, Vector3 /*headPos*/) {
    Vector3 cam = transform().position();
    Vector3 o = centerPos - cam;
    Quaternion yawRotation = Quaternion::LookRotation({o.x, 0, o.z});
    // Face the target horizontally, tilted down by atan(height / distance).
    Quaternion rotation = yawRotation * Quaternion::LookRotation({0, -height, distance});
    transform().SetRotation(rotation);

    auto* camera = GetComponent<engine::Camera>();
    if (!camera) return;
    engine::Ray centerRay = camera->ViewportPointToRay({0.5f, 0.5f, 0});
    engine::Ray topRay = camera->ViewportPointToRay({0.5f, clampHeadPositionScreenSpace, 0});
    float cY = centerRay.GetPoint(distance).y;
    float tY = topRay.GetPoint(distance).y;
    float a = engine::Angle(centerRay.direction, topRay.direction);
    // Degrees per metre of height between the two rays, times how far the centre lies above the
    // middle ray. With a = 10, cY = 2, tY = 2.8 and the centre at 3, e is 12.5, so the camera
    // tilts up by 2.5 degrees.
    float e = (a / (cY - tY)) * (cY - centerPos.y);
    if (e < a) return;
    // Tilt up (a negative turn about x) until the centre is back at the clamp height.
    transform().SetRotation(rotation * Quaternion::Euler(-(e - a), 0, 0));
}

float SmoothCameraFollow::AngleDistance(float a, float b) {
    // The plain difference of the wrapped angles, not the short way around.
    return std::fabs(engine::Repeat(b, 360) - engine::Repeat(a, 360));
}
