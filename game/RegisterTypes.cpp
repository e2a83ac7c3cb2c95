// Every component type, by the name scene files use. Add new types here, in their section.
#include "game/RegisterTypes.h"

#include "engine/reflect.h"
#include "engine/ui.h"

void RegisterAllTypes(engine::Registry& registry) {
    (void)registry;
    // ---- engine
    // widgets (engine/ui.h)
    registry.Add<engine::Canvas>("Canvas");
    registry.Add<engine::RectLayout>("RectLayout");
    registry.Add<engine::Text>("Text");
    registry.Add<engine::Image>("Image");
    registry.Add<engine::ScreenTexture>("ScreenTexture");
    registry.Add<engine::Button>("Button");
    registry.Add<engine::Toggle>("Toggle");
    registry.Add<engine::Slider>("Slider");
    registry.Add<engine::Dropdown>("Dropdown");
    registry.Add<engine::EventSystem>("EventSystem");

    // ---- level rules

    // ---- vehicles

    // ---- cameras

    // ---- scene navigation

    // ---- menus and settings

    // ---- links, ads, network
}
