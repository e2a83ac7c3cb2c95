// Turns its object toward a target at a limited rate: every frame its forward axis swings
// toward the target by at most `speed` radians per second of game time, upright to the
// world, so a target straight behind is met by a steady half turn.
#pragma once

#include "engine/reflect.h"
#include "engine/scene.h"

class Btarget final : public engine::Component {
  public:
    static void Reflect(engine::TypeBuilder<Btarget>& t);

    engine::Ref<engine::Transform> target;
    float speed = 1;  // radians per second

    void Start() override;  // a missing target is one error line; the object then stays put
    void Tick() override;
};
