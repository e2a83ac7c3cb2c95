// Takes the controls away from the player's vehicle once the `controls` object is switched
// off (a countdown's time-out switches it off with the rest of its objects), or once the
// vehicle drives into a zone tagged one of `stopTags` (the finish): the vehicle's
// controller components stop, the wheels lose their torque and brake, and the car comes to
// a stop that no key or pedal can undo, so a won level ends with the car standing at its
// finish rather than flying on (the finish also slows the body itself: `stopDeceleration`).
// Goes on the vehicle, beside its controller.
#pragma once

#include <string>
#include <vector>

#include "engine/scene.h"

class ControlsLock : public engine::Component {
  public:
    engine::Ref<engine::SceneObject> controls;  // the marker object; off = no controls
    // Types of the controller components on this object that are switched off.
    std::vector<std::string> controllers = {"CarControlCS"};
    float brakeTorque = 2500;                      // N·m per wheel while locked
    std::vector<std::string> stopTags = {"goal"};  // zones that end the drive
    // m/s² the body is slowed by after such a zone, on top of the wheel brakes, so the car
    // stands within the finish's two seconds from any speed the game allows.
    float stopDeceleration = 15;

    void FixedTick() override;
    void OnTriggerEnter(engine::Collider& other) override;
    bool locked() const { return locked_; }
    static void Reflect(engine::TypeBuilder<ControlsLock>& t);
    void DumpState(engine::DumpWriter& out) const override;

  private:
    void Lock();
    bool locked_ = false, finished_ = false;
};
