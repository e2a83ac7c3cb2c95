/*
 * Each physics step watches the marker object; once it goes inactive, the lock latches, the listed
 * components are disabled and the wheels are held braked from then on.
 */
#include "vehicle/ControlsLock.h"

#include <algorithm>

#include "engine/dump.h"
#include "engine/physics.h"
#include "engine/reflect.h"

void ControlsLock::Reflect(engine::TypeBuilder<ControlsLock>& t) {
    t.Field("controls", &ControlsLock::controls, "Object whose switching off takes the controls")
        .Field("controllers", &ControlsLock::controllers,
               "Component types on this object that drive it")
        .Field("brakeTorque", &ControlsLock::brakeTorque, "Brake on each wheel once locked, N·m");
}

void ControlsLock::DumpState(engine::DumpWriter& out) const {
    out.Set("locked", locked_);
}

// Runs every step once locked, so a wheel written by anything else still brakes.
void ControlsLock::FixedTick() {
    if (!locked_) {
        // Without a marker assigned the lock never engages.
        if (!controls || controls->activeInHierarchy()) return;
        // Nothing here clears the flag, so switching the marker back on does not return the
        // controls.
        locked_ = true;
        for (auto& c : object().components())
            if (std::find(controllers.begin(), controllers.end(), c->type().name()) !=
                controllers.end())
                c->SetEnabled(false);
    }
    for (engine::WheelCollider* w : object().GetComponentsInChildren<engine::WheelCollider>()) {
        w->motorTorque = 0;
        w->brakeTorque = brakeTorque;
    }
}
