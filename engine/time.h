// Game time. All values in seconds. "Game time" is real frame time (capped at 1/3 s)
// scaled by the time scale; at time scale 0 it stands still.
#pragma once

#include <cstdint>

#include "engine/log.h"

namespace engine {
namespace detail {
// The running engine's clock (the engine owns it and points gTime at it). The reads below
// are inline: components ask for the delta in every tick.
struct TimeState {
    float delta = 0, unscaledDelta = 0, fixedDelta = 0.02f, scale = 1;
    double time = 0, unscaledTime = 0, fixedTime = 0;
    double accumulator = 0;
    int64_t frame = 0;
    bool inFixedStep = false;
    // What a hook reads as its delta and time: the frame's, or inside a fixed step the
    // step's. Kept by the engine whenever those change (SyncStep), so a read is one load.
    float stepDelta = 0;
    double stepTime = 0;
    void SyncStep() {
        stepDelta = inFixedStep ? fixedDelta : delta;
        stepTime = inFixedStep ? fixedTime : time;
    }
};
extern TimeState* gTime;
inline const TimeState& Clock() {
    ENGINE_ASSERT(gTime, "no engine is running");
    return *gTime;
}
}  // namespace detail

namespace Time {

// This frame's game-time delta; inside a fixed tick, the fixed step.
inline float deltaTime() {
    return detail::Clock().stepDelta;
}
// This frame's real delta (capped), not scaled.
inline float unscaledDeltaTime() {
    return detail::Clock().unscaledDelta;
}
// The fixed step of physics and fixed ticks (default 0.02).
inline float fixedDeltaTime() {
    return detail::Clock().fixedDelta;
}
void SetFixedDeltaTime(float seconds);
// Game time since the engine started (at the start of this frame, or of this fixed step).
inline double time() {
    return detail::Clock().stepTime;
}
inline double unscaledTime() {
    return detail::Clock().unscaledTime;
}
inline float timeScale() {
    return detail::Clock().scale;
}
// 0 freezes fixed steps, delayed calls and waiting routines; ticks, input and GUI go on.
void SetTimeScale(float scale);
// Frames since the engine started; the first frame is 1.
inline int64_t frameCount() {
    return detail::Clock().frame;
}
// True while fixed ticks and physics run.
inline bool inFixedStep() {
    return detail::Clock().inFixedStep;
}

}  // namespace Time
}  // namespace engine
