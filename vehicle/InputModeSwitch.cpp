#include "vehicle/InputModeSwitch.h"

#include <cmath>

#include "engine/input.h"
#include "engine/reflect.h"
#include "engine/screen.h"

void InputModeSwitch::Reflect(engine::TypeBuilder<InputModeSwitch>& t) {
    t.Field("car", &InputModeSwitch::car, "The car whose input path is chosen")
        .Required()
        .Field("startWithPedals", &InputModeSwitch::startWithPedals,
               "Show the pedals until a key or stick is used");
}

void InputModeSwitch::Start() {
    if (car) UsePedals(startWithPedals || engine::Screen::touchScreen());
}

void InputModeSwitch::Tick() {
    if (!car) return;
    for (int i = 0; i < engine::Input::touchCount(); ++i)
        if (engine::Input::GetTouch(i).phase == engine::TouchPhase::Began) {
            UsePedals(true);
            return;
        }
    bool axes = std::fabs(engine::Input::GetAxisRaw("Vertical")) > 0 ||
                std::fabs(engine::Input::GetAxisRaw("Horizontal")) > 0;
    if (engine::Input::anyKeyDown() || axes) UsePedals(false);
}

// A switch lets go of the latched pedals: hidden pedals see no lifts, so a finger lifted
// while they were away would leave the throttle on for when they come back.
void InputModeSwitch::UsePedals(bool on) {
    if (car->mobileInput == on) return;
    car->mobileInput = on;
    car->throttleInput = 0;
    car->steerInput = 0;
}
