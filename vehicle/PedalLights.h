// Lights the touch pedals while the car holds them: the pressed pedal (the latched throttle
// and steering of the car's CarControlCS) shows brighter and more opaque, the others as the
// scene made them.
#pragma once

#include <array>

#include "engine/math.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "vehicle/CarControlCS.h"

class PedalLights : public engine::Component {
  public:
    engine::Ref<CarControlCS> car;
    float brighten = 1.5f;  // colour factor of a held pedal
    float litAlpha = 0.9f;  // opacity of a held pedal

    void Tick() override;
    static void Reflect(engine::TypeBuilder<PedalLights>& t);

  private:
    // Gas, brake, left, right: the pedals and the colours they were made with.
    std::array<engine::Ref<engine::ScreenTexture>, 4> pedals_;
    std::array<engine::Color, 4> base_;
};
