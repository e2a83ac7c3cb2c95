/*
 * Tints the car's on-screen pedals from its latched inputs. Every frame it adopts newly found
 * pedals, remembering each one's colour before the first tint, then writes a colour worked out
 * from that memory, so brightening never builds up over frames.
 */
#include "vehicle/PedalLights.h"

#include <algorithm>

#include "engine/reflect.h"

void PedalLights::Reflect(engine::TypeBuilder<PedalLights>& t) {
    t.Field("car", &PedalLights::car, "The car whose pedals light up")
        .Field("brighten", &PedalLights::brighten, "Colour factor of a held pedal")
        .Field("litAlpha", &PedalLights::litAlpha, "Opacity of a held pedal");
}

void PedalLights::Tick() {
    if (!car) return;
    // The car finds its pedals when it starts; take them (and their colours) once it has.
    const engine::Ref<engine::ScreenTexture>* found[4] = {&car->gasPedal, &car->brakePedal,
                                                          &car->leftPedal, &car->rightPedal};
    const bool held[4] = {car->throttleInput > 0, car->throttleInput < 0,
                          car->steerInput<0, car->steerInput> 0};
    for (int i = 0; i < 4; ++i) {
        engine::ScreenTexture* pedal = found[i]->get();
        if (!pedal) continue;
        // The stored colour must be taken before any tint is written; a different pedal in the
        // slot is adopted afresh.
        if (pedals_[i].get() != pedal) {
            pedals_[i] = pedal;
            base_[i] = pedal->color;
        }
        const engine::Color& b = base_[i];
        // A channel of 0.8 at factor 1.5 gives 1.2 and is held at 1; opacity is replaced, not
        // scaled.
        pedal->color =
            held[i] ? engine::Color{std::min(1.0f, b.r * brighten), std::min(1.0f, b.g * brighten),
                                    std::min(1.0f, b.b * brighten), litAlpha}
                    : b;
    }
}
