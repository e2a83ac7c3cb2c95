// The frame-rate label: "60 fps" in the lower right corner of the screen, in dark blue,
// sized with the screen height, in the immediate-mode GUI. It also sizes the shared skin's
// buttons from the screen width.
#pragma once

#include "engine/scene.h"

class GGFS : public engine::Component {
  public:
    // Keeps the frame duration: the real frame time (so the label also reads while the
    // game is paused), smoothed over about ten frames.
    void Tick() override;
    void OnGui() override;
    static void Reflect(engine::TypeBuilder<GGFS>& t);

  private:
    float deltaTime = 0;  // seconds; 0 before the first frame
};
