// Development aids drawn nowhere in the game view: lines that game code marks in the world
// for the frame in which it marks them (a turret's aim, a path), for the developer overlay
// and tests to read.
#pragma once

#include "engine/math.h"

namespace engine::Debug {

// A line from `origin` along `direction` (world metres; the line is as long as the
// vector), kept for the rest of this frame.
void DrawRay(Vector3 origin, Vector3 direction, Color color = {1, 1, 1, 1});

}  // namespace engine::Debug
