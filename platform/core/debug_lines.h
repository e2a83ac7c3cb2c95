// The lines game code marked this frame with engine/debug.h.
#pragma once

#include <vector>

#include "engine/debug.h"

namespace engine::Debug {

struct Line {
    Vector3 from, to;  // world metres
    Color color;
};

// The lines marked during the current frame, in the order they were marked.
const std::vector<Line>& LinesThisFrame();

}  // namespace engine::Debug
