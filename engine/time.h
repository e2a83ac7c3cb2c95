// Game time. All values in seconds. "Game time" is real frame time (capped at 1/3 s)
// scaled by the time scale; at time scale 0 it stands still.
#pragma once

#include <cstdint>

namespace engine::Time {

// This frame's game-time delta; inside a fixed tick, the fixed step.
float deltaTime();
// This frame's real delta (capped), not scaled.
float unscaledDeltaTime();
// The fixed step of physics and fixed ticks (default 0.02).
float fixedDeltaTime();
void SetFixedDeltaTime(float seconds);
// Game time since the engine started (at the start of this frame, or of this fixed step).
double time();
double unscaledTime();
float timeScale();
// 0 freezes fixed steps, delayed calls and waiting routines; ticks, input and GUI go on.
void SetTimeScale(float scale);
// Frames since the engine started; the first frame is 1.
int64_t frameCount();
// True while fixed ticks and physics run.
bool inFixedStep();

}  // namespace engine::Time
