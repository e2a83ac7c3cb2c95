// A speedometer needle. The last needle to start is the one ShowSpeed turns: from 581
// degrees at the low end of the scale down to 313 at the high end (a 268-degree sweep;
// the numbers are kept as they are because the turn runs between them).
#pragma once

#include "engine/reflect.h"
#include "engine/scene.h"

class SpeedC final : public engine::Component {
  public:
    static void Reflect(engine::TypeBuilder<SpeedC>& t);

    // Turns the registered needle: its world rotation becomes (0, 0, angle) degrees, the
    // angle running from the low end at `min` to the high end at `max` (held at the ends).
    static void ShowSpeed(float speed, float min, float max);

    void Start() override;

  private:
    static constexpr float minAngle = 581;
    static constexpr float maxAngle = 313;
    static inline engine::Ref<SpeedC> thisSpeedo;
};
