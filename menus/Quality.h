// The quality row of a settings screen: one immediate-mode button per quality level, in a
// row at the top of the screen, pushed right into the middle by blank spacers; a click
// switches to that level. It also sizes the shared skin's buttons from the screen width.
#pragma once

#include "engine/scene.h"

class Quality : public engine::Component {
  public:
    void OnGui() override;
    static void Reflect(engine::TypeBuilder<Quality>& t);
};
