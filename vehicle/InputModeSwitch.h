// Chooses how the player drives the touch-pedal car, from what the player last touched: a
// finger on the screen brings up the on-screen pedals, a key or a stick puts them away and
// drives on the axes. On a touch screen the pedals are up from the first frame; elsewhere
// a scene starts in `startWithPedals`.
#pragma once

#include "engine/scene.h"
#include "vehicle/CarControlCS.h"

class InputModeSwitch : public engine::Component {
  public:
    engine::Ref<CarControlCS> car;
    bool startWithPedals = false;  // true: the pedals show from the start

    void Start() override;
    void Tick() override;
    static void Reflect(engine::TypeBuilder<InputModeSwitch>& t);

  private:
    void UsePedals(bool on);
};
