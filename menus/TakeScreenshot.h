// F9 saves a numbered screenshot: "screenshot1.png", "screenshot2.png", ... in the working
// directory, skipping every name a file already has, so nothing is ever overwritten (also
// across runs, and when another program takes a name at the same moment). The log says
// where each picture went.
#pragma once

#include <cstdint>

#include "engine/scene.h"

class TakeScreenshot : public engine::Component {
  public:
    // Only the frame in which F9 goes down counts: holding it writes one file.
    void Tick() override;
    static void Reflect(engine::TypeBuilder<TakeScreenshot>& t);

  private:
    // The number of the last name tried; names once tried are not tried again by this
    // component. Numbering starts again with each component (each scene load).
    int32_t screenshotCount = 0;
};
