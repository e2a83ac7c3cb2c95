// The grass beside the road holds a vehicle back, so cutting a bend across it costs time
// as it would in a race. Goes on a vehicle; each physics step, for the share of its
// WheelColliders (on it or below it) that stand on a collider of `layers`, it slows the
// body along the ground by `drag` per second times that share: on all four wheels at
// 20 m/s with the default 0.5, 10 m/s² (about what the car's engine gives), so it crawls
// on the grass and comes back to speed on the road.
#pragma once

#include <vector>

#include "engine/layers.h"
#include "engine/physics.h"
#include "engine/scene.h"

class GrassDrag : public engine::Component {
  public:
    float drag = 0.5f;  // per second, with every wheel on the grass
    // What counts as grass: the ground of a generated level lies on the default layer, the
    // road on "Track".
    engine::LayerMask layers = engine::LayerMask::Of(engine::Layers::kDefault);

    void Start() override;
    void FixedTick() override;
    static void Reflect(engine::TypeBuilder<GrassDrag>& t);

    // The share (0..1) of the vehicle's wheels on a collider of `layers` now.
    float OnGrass() const;

  private:
    std::vector<engine::Ref<engine::WheelCollider>> wheels_;
    engine::Ref<engine::Rigidbody> body_;
};
