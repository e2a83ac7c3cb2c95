// Applies a quality level by index: the target of a control's value-changed event (a
// dropdown of the quality levels, in their order).
#pragma once

#include <cstdint>

#include "engine/scene.h"

class SetQ : public engine::Component {
  public:
    // Switches to level `qualityIndex` (clamped into the list) at once.
    void SetQuality(int32_t qualityIndex);
    static void Reflect(engine::TypeBuilder<SetQ>& t);
};
