// Every component type, by the name scene files use. Add new types here, in their section.
#include "game/RegisterTypes.h"

#include "engine/reflect.h"

void RegisterAllTypes(engine::Registry& registry) {
    (void)registry;
    // ---- engine

    // ---- level rules

    // ---- vehicles

    // ---- cameras

    // ---- scene navigation

    // ---- menus and settings

    // ---- links, ads, network
}
