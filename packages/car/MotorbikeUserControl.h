// The player's hands on the motorbike: every physics step it feeds the virtual axes to the
// MotorbikeController on the same object ("Horizontal" steers, "Vertical" is the throttle,
// backward brakes), and "reset" (a key or the on-screen button, seen in the frame it is
// pressed, which may have no physics step) stands the bike up. Switching it off takes the
// controls away and leaves the riding to the controller: the bike stays balanced.
#pragma once

#include "engine/reflect.h"
#include "engine/scene.h"
#include "packages/car/MotorbikeController.h"

class MotorbikeUserControl final : public engine::Component {
  public:
    static void Reflect(engine::TypeBuilder<MotorbikeUserControl>& t);

    void Init() override;
    void Start() override;
    void Tick() override;
    void FixedTick() override;

  private:
    engine::Ref<MotorbikeController> bike_;
};
