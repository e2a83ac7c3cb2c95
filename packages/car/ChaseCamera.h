// A camera that follows a vehicle from behind and above, turning with its heading but not
// with its lean or pitch, so a motorbike banking into a turn keeps the horizon level. It
// leaves its parent when it starts (it is usually placed under the vehicle in a prefab).
//
// It moves every physics step, as the vehicle does (bodies move only in physics steps), so
// the view of the vehicle stays steady at any frame rate and effects that measure the
// camera's speed per step (MotionBlurEdge, after it on the object) see an even motion.
#pragma once

#include "engine/math.h"
#include "engine/reflect.h"
#include "engine/scene.h"

class ChaseCamera final : public engine::Component {
  public:
    static void Reflect(engine::TypeBuilder<ChaseCamera>& t);

    engine::Ref<engine::Transform> target;  // unset: the parent it starts under
    float distance = 5.5f;                  // metres behind, horizontally
    float height = 2.2f;                    // metres above the target
    float lookHeight = 0.9f;                // metres above the target it looks at
    float smoothTime = 0.18f;               // seconds of position damping
    float turnSmoothTime = 0.3f;            // seconds of heading damping

    void Start() override;
    void FixedTick() override;

  private:
    void Place(float dt);
    float heading_ = 0, headingVelocity_ = 0;  // degrees, degrees per second
    engine::Vector3 velocity_;                 // m/s per axis, of the damping
    bool placed_ = false;
};
