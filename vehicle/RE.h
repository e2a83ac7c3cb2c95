// Watches the virtual "reset" button for a car. A press measures how far the car is from
// each of its safe points; nothing is moved (the level decides nothing from it yet), and
// the runner's dump shows the distances.
#pragma once

#include <vector>

#include "engine/reflect.h"
#include "engine/scene.h"

class RE final : public engine::Component {
  public:
    static void Reflect(engine::TypeBuilder<RE>& t);

    std::vector<engine::Ref<engine::Transform>> safePoints;  // candidate places for a reset

    void Start() override;  // an unset safe point is one error line
    void Tick() override;
    void DumpState(engine::DumpWriter& out) const override;  // distances at the last press

  private:
    void ResetCar();
    std::vector<float> distances_;  // metres to each safe point at the last press; -1 unset
};
