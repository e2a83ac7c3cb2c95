#include "menus/GGFS.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/gui.h"
#include "engine/reflect.h"
#include "engine/screen.h"
#include "engine/time.h"
#include "menus/MenuGui.h"

namespace {
constexpr float kEdgeMargin = 0.015f;  // of the screen height
}  // namespace

void GGFS::Reflect(engine::TypeBuilder<GGFS>&) {}

void GGFS::Tick() {
    const float frame = engine::Time::unscaledDeltaTime();
    // The first frame is taken whole; later ones move the average a tenth of the way, so 0.020
    // followed by 0.030 gives 0.021.
    deltaTime = deltaTime > 0 ? deltaTime + (frame - deltaTime) * 0.1f : frame;
}

void GGFS::OnGui() {
    engine::Gui::UseScreenPixels();  // sized from the screen itself
    const int w = engine::Screen::width(), h = engine::Screen::height();
    engine::GuiStyle style;
    style.alignment = engine::TextAnchor::LowerRight;
    style.fontSize = static_cast<int>(static_cast<double>(h) * 0.06);
    style.textColor = {0, 0, 0.5f, 1};
    // Clear of the screen's edges: a phone's round corners would cut the last letters.
    style.padding = static_cast<float>(h) * kEdgeMargin;
    const float rate = deltaTime > 0 ? 1.0f / deltaTime : 0.0f;
    // The rate as a whole number, halves away from zero.
    const std::string text = fmt::format("{} fps", std::lround(rate));
    engine::Gui::Label({0, 0, static_cast<float>(w), static_cast<float>(h)}, text, style);
    SizeSkinButtonsToScreen();
}
