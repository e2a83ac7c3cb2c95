/*
 * Keeps two values, the ground focus and the height, and derives the camera's position from them
 * and the object's tilt. Input changes only those two values; Place alone writes the transform,
 * and it leaves the rotation as it is. LateTick depends on its order: fingers on widgets are
 * sorted out before zoom and pan consult them, and the focus is limited to the area before the
 * camera is placed. Screen points are turned into ground points with the camera still where the
 * previous placement left it.
 */
#include "packages/strategy_camera/StrategyCamera.h"

#include <algorithm>
#include <cmath>

#include "engine/dump.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/rendering.h"
#include "engine/time.h"
#include "engine/ui.h"

namespace {
using engine::Vector2;
using engine::Vector3;

constexpr float kReferenceHeight = 20;  // metres: panSpeed holds at this height
// A camera tilted less than this is placed as if tilted this much, so it stays near.
constexpr float kMinTiltSine = 0.2588f;  // sin 15 degrees

float Length(Vector2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The camera's forward axis and right axis flattened onto the ground; looking straight
// down, "forward" is the top of the screen.
void GroundAxes(const engine::Transform& t, Vector3& forward, Vector3& right) {
    Vector3 f = t.forward();
    forward = Vector3{f.x, 0, f.z}.Normalized();
    if (forward == Vector3::Zero()) forward = Vector3{t.up().x, 0, t.up().z}.Normalized();
    // The order of the operands sets the sign: a forward of +z gives a right of +x, and swapping
    // them would mirror sideways panning.
    right = Cross(Vector3::Up(), forward);
}
}  // namespace

void StrategyCamera::Reflect(engine::TypeBuilder<StrategyCamera>& t) {
    t.Field("panSpeed", &StrategyCamera::panSpeed, "m/s of the pan keys at a height of 20 m")
        .Field("zoomSpeed", &StrategyCamera::zoomSpeed, "Q / E: height factor e per second")
        .Field("height", &StrategyCamera::height, "Metres above the ground at the start")
        .Field("minHeight", &StrategyCamera::minHeight, "Metres")
        .Field("maxHeight", &StrategyCamera::maxHeight, "Metres")
        .Field("groundHeight", &StrategyCamera::groundHeight, "World y of the ground plane")
        .Field("areaMin", &StrategyCamera::areaMin, "World x, z the focus stays within")
        .Field("areaMax", &StrategyCamera::areaMax, "World x, z the focus stays within")
        .Field("followLag", &StrategyCamera::followLag, "Seconds the focus trails a target");
}

void StrategyCamera::DumpState(engine::DumpWriter& out) const {
    out.Set("focus", {focus_.x, focus_.y, focus_.z});
    out.Set("height", height);
    // An empty path stands for no target, so the key is present either way.
    out.Set("following", followTarget_ ? followTarget_->object().path() : std::string());
}

// The focus starts where the camera's view meets the ground (below it if it looks up).
void StrategyCamera::Start() {
    camera_ = GetComponent<engine::Camera>();
    if (!camera_)
        engine::Log::Error(
            "StrategyCamera on \"{}\": needs a Camera on the same object; "
            "dragging and pinching are off",
            object().path());
    const engine::Transform& t = transform();
    Vector3 p = t.position(), f = t.forward();
    focus_ = {p.x, groundHeight, p.z};
    // Scales the view direction until it drops to the ground: from 30 m up with f.y = -0.5 the
    // focus lies 60 m along it. The threshold avoids dividing by almost zero in a nearly level
    // view.
    if (f.y < -0.01f) focus_ = p + f * ((p.y - groundHeight) / -f.y);
    // The camera takes this height from the first placement on, whatever height the scene put it
    // at. std::clamp needs minHeight to be no greater than maxHeight.
    height = std::clamp(height, minHeight, maxHeight);
    Place();
}

void StrategyCamera::LateTick() {
    float dt = engine::Time::unscaledDeltaTime();
    TrackFingers();
    Zoom(dt);
    if (followTarget_)
        Follow(dt);
    else
        Pan(dt);
    focus_.x = std::clamp(focus_.x, areaMin.x, areaMax.x);
    // The y of the area corners holds world z.
    focus_.z = std::clamp(focus_.z, areaMin.y, areaMax.y);
    Place();
}

void StrategyCamera::TrackFingers() {
    for (int i = 0; i < engine::Input::touchCount(); ++i) {
        engine::Touch touch = engine::Input::GetTouch(i);
        auto it = std::find(uiFingers_.begin(), uiFingers_.end(), touch.fingerId);
        // Only where a finger goes down decides, so one that slides off a widget later still
        // belongs to it, and one that slides onto a widget keeps dragging the ground.
        if (touch.phase == engine::TouchPhase::Began && it == uiFingers_.end() &&
            engine::PointerOverWidget(touch.position))
            uiFingers_.push_back(touch.fingerId);
        else if ((touch.phase == engine::TouchPhase::Ended ||
                  touch.phase == engine::TouchPhase::Cancelled) &&
                 it != uiFingers_.end())
            uiFingers_.erase(it);
    }
}

// Keys and stick move the focus; one finger drags the ground.
void StrategyCamera::Pan(float dt) {
    Vector3 forward, right;
    GroundAxes(transform(), forward, right);
    // Proportional to height, so the ground crosses the screen at a similar pace at any zoom: a
    // panSpeed of 20 gives 40 m/s at 40 m.
    float speed = panSpeed * height / kReferenceHeight;
    focus_ += (right * engine::Input::GetAxis("Horizontal") +
               forward * engine::Input::GetAxis("Vertical")) *
              (speed * dt);

    if (engine::Input::touchCount() != 1) return;
    engine::Touch touch = engine::Input::GetTouch(0);
    if (touch.phase != engine::TouchPhase::Moved ||
        std::find(uiFingers_.begin(), uiFingers_.end(), touch.fingerId) != uiFingers_.end())
        return;
    Drag(touch.position - touch.deltaPosition, touch.position);
}

void StrategyCamera::Drag(Vector2 from, Vector2 to) {
    Vector3 a, b;
    // The focus moves against the finger: from ground x = 10 to x = 12 it shifts by -2, which
    // brings the old point under the finger. If either ray misses the ground, nothing moves.
    if (GroundPoint(from, a) && GroundPoint(to, b)) focus_ += a - b;
}

void StrategyCamera::Zoom(float dt) {
    float factor = 1;
    // The exponential makes zoom independent of the frame rate, as two half-second steps multiply
    // to the same factor as one full second. Q and E held together cancel out.
    if (engine::Input::GetKey("q")) factor *= std::exp(zoomSpeed * dt);
    if (engine::Input::GetKey("e")) factor *= std::exp(-zoomSpeed * dt);
    if (engine::Input::touchCount() == 2) {
        engine::Touch a = engine::Input::GetTouch(0), b = engine::Input::GetTouch(1);
        bool onUi = std::any_of(uiFingers_.begin(), uiFingers_.end(),
                                [&](int id) { return id == a.fingerId || id == b.fingerId; });
        float before = Length((a.position - a.deltaPosition) - (b.position - b.deltaPosition));
        float now = Length(a.position - b.position);
        // Fingers going from 100 to 200 pixels apart give 0.5 and halve the height. Distances of a
        // pixel or less are skipped, since their ratio would jump wildly.
        if (!onUi && before > 1 && now > 1) factor *= before / now;  // fingers apart: closer
    }
    height = std::clamp(height * factor, minHeight, maxHeight);
}

// Needs a live target, which LateTick checks first. The target's y is ignored so the focus stays
// on the ground plane, and followVelocity_ carries the damping's speed from one tick to the next.
void StrategyCamera::Follow(float dt) {
    Vector3 goal = followTarget_->position();
    focus_.x = engine::SmoothDamp(focus_.x, goal.x, followVelocity_.x, followLag, dt);
    focus_.z = engine::SmoothDamp(focus_.z, goal.z, followVelocity_.z, followLag, dt);
}

// `height` above the ground, back from the focus along the view's tilt.
void StrategyCamera::Place() {
    engine::Transform& t = transform();
    Vector3 forward, right;
    GroundAxes(t, forward, right);
    // With a 30 degree tilt the sine is 0.5 and the cosine 0.866, so at 20 m the camera sits about
    // 34.6 m behind the focus. The lower bound on the sine limits that to about 3.7 times the
    // height.
    float sine = std::max(-t.forward().y, kMinTiltSine);
    float cosine = std::sqrt(std::max(0.0f, 1 - sine * sine));
    t.SetPosition(focus_ + Vector3::Up() * height - forward * (height * cosine / sine));
}

bool StrategyCamera::GroundPoint(Vector2 screenPoint, Vector3& out) const {
    if (!camera_) return false;
    engine::Ray ray = camera_->ScreenPointToRay(screenPoint);
    // A level or rising ray never meets the ground ahead, and the division below needs a y that is
    // not zero. `out` is left untouched on failure.
    if (ray.direction.y > -1e-4f) return false;
    out = ray.GetPoint((groundHeight - ray.origin.y) / ray.direction.y);
    return true;
}
