#include "menus/Quality.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/gui.h"
#include "engine/reflect.h"
#include "engine/rendering.h"
#include "engine/screen.h"
#include "menus/MenuGui.h"

namespace {

// Blanks of the six spacer labels, in row order.
constexpr int kSpacers[] = {18, 18, 12, 18, 18, 18};
constexpr int kBlanks = 18 + 18 + 12 + 18 + 18 + 18;
// Clear of the screen's top edge (a phone's status bar and round corners): a share of
// the screen height above the row.
constexpr float kTopMargin = 0.03f;

struct SpacerFonts {
    int all = 1;   // the first five spacers'
    int last = 1;  // the sixth's, which takes up the rest
};

// The spacers push the buttons right by their width, which their font sets: these sizes
// make them end where a row of buttons `buttons` pixels wide is centred on a screen
// `width` pixels wide. A whole size of all six moves the buttons by about 32 pixels, of
// the last one alone by 6, so the last one makes up what the others leave. On a screen
// too narrow to centre the row, the spacers are as thin as a font can make them.
SpacerFonts SpacerFontsFor(float width, float buttons) {
    engine::GuiStyle probe = engine::Gui::skin().label;
    probe.fontSize = 100;
    const float blank = (probe.CalcSize(" ").x - 2 * probe.padding) / 100;  // per font pixel
    const float fixed = std::size(kSpacers) * (2 * probe.padding + engine::GuiLayout::kSpacing);
    const float target = (width - buttons) / 2 - fixed;  // what the blanks may span
    SpacerFonts fonts;
    if (blank <= 0 || target <= kBlanks * blank) return fonts;
    fonts.all = static_cast<int>(target / (kBlanks * blank));
    const float rest = target - static_cast<float>(fonts.all * kBlanks) * blank;
    fonts.last = fonts.all + static_cast<int>(std::lround(rest / (kSpacers[5] * blank)));
    return fonts;
}

}  // namespace

void Quality::Reflect(engine::TypeBuilder<Quality>&) {}

void Quality::OnGui() {
    engine::Gui::UseScreenPixels();  // the buttons' font comes from the screen width
    const std::vector<std::string> names = engine::QualitySettings::names();
    SizeSkinButtonsToScreen();
    float buttons = 0;
    for (const std::string& name : names)
        buttons += engine::Gui::skin().button.CalcSize(name).x + engine::GuiLayout::kSpacing;
    const SpacerFonts fonts =
        SpacerFontsFor(static_cast<float>(engine::Screen::width()),
                       names.empty() ? 0 : buttons - engine::GuiLayout::kSpacing);
    engine::GuiLayout::Space(static_cast<float>(engine::Screen::height()) * kTopMargin);
    engine::GuiLayout::BeginHorizontal();
    // Blank labels push the buttons right, into the middle; their widths come from the font.
    engine::GuiStyle spacer = engine::Gui::skin().label;
    for (size_t i = 0; i < std::size(kSpacers); ++i) {
        spacer.fontSize = i + 1 < std::size(kSpacers) ? fonts.all : fonts.last;
        engine::GuiLayout::Label(std::string(static_cast<size_t>(kSpacers[i]), ' '), spacer);
    }
    for (size_t i = 0; i < names.size(); ++i)
        if (engine::GuiLayout::Button(names[i]))
            engine::QualitySettings::SetQualityLevel(static_cast<int>(i), true);
    engine::GuiLayout::EndHorizontal();
}
