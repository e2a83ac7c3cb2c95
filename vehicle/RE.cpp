// The reset watcher.
#include "vehicle/RE.h"

#include "engine/dump.h"
#include "engine/log.h"
#include "engine/math.h"
#include "packages/virtual_input/VirtualInput.h"

void RE::Reflect(engine::TypeBuilder<RE>& t) {
    t.Field("safePoints", &RE::safePoints, "Candidate places for a reset");
}

void RE::Start() {
    // Only reports: an unset entry stays in the list, and ResetCar copes with it.
    for (size_t i = 0; i < safePoints.size(); ++i)
        if (!safePoints[i])
            engine::Log::Error("RE on \"{}\": safePoints[{}] is not set", object().path(), i);
}

void RE::Tick() {
    if (VirtualInput::GetButtonDown("reset")) ResetCar();
}

void RE::ResetCar() {
    engine::Vector3 car = transform().position();
    // Refilled from nothing at each press, one entry per safe point in the same order. An unset
    // point still takes a slot, as -1, which no real distance can equal, so indices keep matching
    // safePoints.
    distances_.clear();
    for (const auto& point : safePoints)
        distances_.push_back(point ? engine::Distance(car, point->position()) : -1.0f);
}

void RE::DumpState(engine::DumpWriter& out) const {
    out.Set("distances", distances_);
}
