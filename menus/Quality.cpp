#include "menus/Quality.h"

#include <string>
#include <vector>

#include "engine/gui.h"
#include "engine/reflect.h"
#include "engine/rendering.h"
#include "menus/MenuGui.h"

void Quality::Reflect(engine::TypeBuilder<Quality>&) {}

void Quality::OnGui() {
    engine::Gui::UseScreenPixels();  // the buttons' font comes from the screen width
    const std::vector<std::string> names = engine::QualitySettings::names();
    engine::GuiLayout::BeginHorizontal();
    // Blank labels push the buttons right; their widths come from the font.
    for (int blanks : {18, 18, 12, 18, 18, 18})
        engine::GuiLayout::Label(std::string(static_cast<size_t>(blanks), ' '));
    SizeSkinButtonsToScreen();
    for (size_t i = 0; i < names.size(); ++i)
        if (engine::GuiLayout::Button(names[i]))
            engine::QualitySettings::SetQualityLevel(static_cast<int>(i), true);
    engine::GuiLayout::EndHorizontal();
}
