// A spinner: turns its object by `speed` (Euler degrees about its own x, y and z axes)
// every frame. The turn is per frame, not per second: it goes on while the game is paused
// and is quicker at higher frame rates.
#pragma once

#include "engine/math.h"
#include "engine/reflect.h"
#include "engine/scene.h"

class Rotate final : public engine::Component {
  public:
    engine::Vector3 speed;  // degrees per frame

    void Tick() override { transform().Rotate(speed, engine::Space::Self); }
    static void Reflect(engine::TypeBuilder<Rotate>& t) {
        t.Field("speed", &Rotate::speed, "Degrees per frame about the own x, y and z axes");
    }
};
