// A top-down camera for map scenes. It looks at a point on a flat ground plane (the focus)
// from `height` metres above the ground, along the tilt its object has (set in the scene,
// or changed at run time: 90 degrees looks straight down). The player moves it by its own
// inputs, in real time so it works while the game is paused:
//
//   pan    the axes "Horizontal" and "Vertical" (arrows, WASD, stick), or dragging one
//          finger (or the mouse): the ground under the finger stays under it
//   zoom   Q (out) and E (in), or pinching two fingers
//
// A drag or pinch that begins on a widget belongs to the widget. While a follow target is
// set, the focus moves with the target instead of by the pan inputs (zoom still works);
// once the target is cleared, or its object is gone, the pan inputs move it again.
#pragma once

#include <vector>

#include "engine/math.h"
#include "engine/reflect.h"
#include "engine/scene.h"

namespace engine {
class Camera;
}

class StrategyCamera final : public engine::Component {
  public:
    float panSpeed = 20;                  // metres per second of the pan keys, at a height of 20 m
    float zoomSpeed = 1;                  // Q / E change the height by a factor e per second
    float height = 30;                    // metres above the ground: the start value, then the zoom
    float minHeight = 8;                  // metres
    float maxHeight = 120;                // metres
    float groundHeight = 0;               // world y of the ground plane the camera looks at
    engine::Vector2 areaMin{-250, -250};  // world x, z the focus stays within
    engine::Vector2 areaMax{250, 250};
    float followLag = 0.25f;  // seconds: how closely the focus trails a follow target

    void SetFollowTarget(engine::Transform* target) { followTarget_ = target; }
    void ClearFollowTarget() { followTarget_ = nullptr; }
    engine::Transform* followTarget() const { return followTarget_.get(); }
    // The ground point the camera looks at (y is groundHeight).
    engine::Vector3 focus() const { return focus_; }

    void Start() override;
    void LateTick() override;
    static void Reflect(engine::TypeBuilder<StrategyCamera>& t);
    void DumpState(engine::DumpWriter& out) const override;  // focus, height, following

  private:
    void TrackFingers();
    void Pan(float dt);
    void Drag(engine::Vector2 from, engine::Vector2 to);
    void Zoom(float dt);
    void Follow(float dt);
    void Place();
    // Where the camera's view ray through a screen point meets the ground plane.
    bool GroundPoint(engine::Vector2 screenPoint, engine::Vector3& out) const;

    engine::Ref<engine::Transform> followTarget_;
    engine::Ref<engine::Camera> camera_;
    engine::Vector3 focus_;
    engine::Vector3 followVelocity_;
    std::vector<int> uiFingers_;  // fingers that went down on a widget, until they lift
};
