// The chase camera.
#include "packages/car/ChaseCamera.h"

#include <cmath>

#include "engine/time.h"

// Start detaches the camera and snaps it to its goal, then every FixedTick recomputes the goal
// from the target and eases toward it. The heading is damped first and decides where "behind" is,
// so the position chases a point that itself swings round gradually. Both dampers keep their
// velocities in members between steps.
void ChaseCamera::Reflect(engine::TypeBuilder<ChaseCamera>& t) {
    t.Field("target", &ChaseCamera::target, "Followed object (unset: the parent)");
    t.Field("distance", &ChaseCamera::distance, "Metres behind, horizontally");
    t.Field("height", &ChaseCamera::height, "Metres above the target");
    t.Field("lookHeight", &ChaseCamera::lookHeight, "Metres above the target it looks at");
    t.Field("smoothTime", &ChaseCamera::smoothTime, "Seconds of position damping");
    t.Field("turnSmoothTime", &ChaseCamera::turnSmoothTime, "Seconds of heading damping");
}

void ChaseCamera::Start() {
    if (!target) target = transform().parent();
    // The parent has to be read before this line, because detaching loses it.
    transform().SetParent(nullptr, true);
    Place(0);
}

void ChaseCamera::FixedTick() {
    Place(engine::Time::deltaTime());
}

void ChaseCamera::Place(float dt) {
    if (!target) return;
    engine::Vector3 aim = target->position();
    engine::Vector3 ahead = target->forward();
    float heading = std::atan2(ahead.x, ahead.z) * engine::kRad2Deg;
    // placed_ stays false while there is no target, so the first step that finds one snaps into
    // place instead of gliding in from a stale pose.
    heading_ =
        placed_ ? engine::SmoothDampAngle(heading_, heading, headingVelocity_, turnSmoothTime, dt)
                : heading;
    engine::Vector3 behind = engine::Quaternion::Euler(0, heading_, 0) * engine::Vector3::Back();
    engine::Vector3 goal = aim + behind * distance + engine::Vector3::Up() * height;
    engine::Vector3 p = goal;
    if (placed_) {
        engine::Vector3 from = transform().position();
        p = {engine::SmoothDamp(from.x, goal.x, velocity_.x, smoothTime, dt),
             engine::SmoothDamp(from.y, goal.y, velocity_.y, smoothTime, dt),
             engine::SmoothDamp(from.z, goal.z, velocity_.z, smoothTime, dt)};
    }
    transform().SetPosition(p);
    transform().LookAt(aim + engine::Vector3::Up() * lookHeight);
    placed_ = true;
}
