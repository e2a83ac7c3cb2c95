// Takes the controls away from the player's vehicle once the `controls` object is switched
// off (a countdown's time-out switches it off with the rest of its objects): the vehicle's
// controller components stop, the wheels lose their torque and brake, and the car rolls to
// a stop that no key or pedal can undo. Goes on the vehicle, beside its controller.
#pragma once

#include <string>
#include <vector>

#include "engine/scene.h"

class ControlsLock : public engine::Component {
  public:
    engine::Ref<engine::SceneObject> controls;  // the marker object; off = no controls
    // Types of the controller components on this object that are switched off.
    std::vector<std::string> controllers = {"CarControlCS"};
    float brakeTorque = 2500;  // N·m per wheel while locked

    void FixedTick() override;
    bool locked() const { return locked_; }
    static void Reflect(engine::TypeBuilder<ControlsLock>& t);
    void DumpState(engine::DumpWriter& out) const override;

  private:
    bool locked_ = false;
};
