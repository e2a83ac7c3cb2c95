/*
 * Relays player input to the bike looked up in Init: the axes in physics steps, the reset press in
 * frame ticks. With no bike, Start logs an error and both ticks do nothing.
 */
#include "packages/car/MotorbikeUserControl.h"

#include "engine/log.h"
#include "packages/virtual_input/VirtualInput.h"

void MotorbikeUserControl::Reflect(engine::TypeBuilder<MotorbikeUserControl>&) {}

void MotorbikeUserControl::Init() {
    bike_ = GetComponent<MotorbikeController>();
}

void MotorbikeUserControl::Start() {
    if (!bike_)
        engine::Log::Error("MotorbikeUserControl on \"{}\": needs a MotorbikeController beside it",
                           object().path());
}

void MotorbikeUserControl::Tick() {
    if (bike_ && VirtualInput::GetButtonDown("reset")) bike_->StandUp();
}

void MotorbikeUserControl::FixedTick() {
    if (bike_) bike_->Move(VirtualInput::GetAxis("Horizontal"), VirtualInput::GetAxis("Vertical"));
}
