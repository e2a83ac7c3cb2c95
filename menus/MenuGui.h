// What the menus' immediate-mode GUI shares.
#pragma once

#include "engine/gui.h"
#include "engine/screen.h"

// The shared skin's button font: the screen width times 0.035, truncated (a screen 1280
// pixels wide gives 44). The skin is shared, so it holds for every button drawn after.
inline void SizeSkinButtonsToScreen() {
    engine::Gui::skin().button.fontSize =
        static_cast<int>(static_cast<float>(engine::Screen::width()) * 0.035f);
}
