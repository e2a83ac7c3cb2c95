// Moves its object straight from the virtual axes, without physics: every frame forward
// along its own axis by "Vertical" and round its own up axis by "Horizontal".
#pragma once

#include "engine/reflect.h"
#include "engine/scene.h"

class drive final : public engine::Component {
  public:
    static void Reflect(engine::TypeBuilder<drive>& t);
    void Tick() override;

  private:
    float speed = 10;           // units per second at full "Vertical"
    float rotationSpeed = 100;  // degrees per second at full "Horizontal"
};
