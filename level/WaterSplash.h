// A splash where something falls into water. Goes on the water's death zone (a trigger
// under the surface): each body that enters it throws `drops` particles of `spray` up
// from the surface at `surfaceHeight` (world y) over the point where it went in, carried a
// little on the way it was going. A body with several colliders splashes once.
#pragma once

#include "engine/effects.h"
#include "engine/physics.h"
#include "engine/scene.h"

class WaterSplash : public engine::Component {
  public:
    engine::Ref<engine::ParticleSystem> spray;
    float surfaceHeight = 0;  // world y of the water's surface, metres
    int drops = 40;
    float speed = 5;  // m/s up at the start

    void OnTriggerEnter(engine::Collider& other) override;
    static void Reflect(engine::TypeBuilder<WaterSplash>& t);

  private:
    const engine::Rigidbody* last_ = nullptr;  // only compared, never used
    double lastTime_ = -1;
};
