// Traction assist for the keyboard car: every frame it measures the drift angle and the yaw
// rate, and while a front wheel is steered toward the side the car slides to (counter-
// steering), it lowers that wheel's grip in proportion to the yaw rate, so the nose follows
// the correction instead of biting and snapping the car round.
#pragma once

#include <vector>

#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "packages/vehicle_physics/Wheel.h"

class TractionHelper final : public engine::Component {
  public:
    static void Reflect(engine::TypeBuilder<TractionHelper>& t);

    std::vector<engine::Ref<Wheel>> front;  // the front, steered wheels
    float compensationFactor = 0.1f;        // grip taken away per rad/s of yaw rate

    // The running values, for the dump and tests.
    float driftAngle() const { return angle; }     // radians; negative sliding to the right
    float yawRate() const { return angularVelo; }  // rad/s about the world's y axis

    void Start() override;
    void Tick() override;
    void DumpState(engine::DumpWriter& out) const override;

  private:
    float oldGrip = 0;      // front[0]'s grip at start, what every front wheel normally has
    float angle = 0;        // drift angle, radians; negative when the travel is right of the nose
    float angularVelo = 0;  // yaw rate, rad/s

    engine::Ref<engine::Rigidbody> body_;
};
