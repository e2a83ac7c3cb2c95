// Every component type, by the name scene files use. Add new types here, in their section.
#include "game/RegisterTypes.h"

#include "engine/reflect.h"
#include "level/KeySwitches.h"
#include "level/LevelEnd.h"
#include "level/SpawnOnStart.h"
#include "level/TimedRemoval.h"

void RegisterAllTypes(engine::Registry& registry) {
    (void)registry;
    // ---- engine

    // ---- level rules
    registry.Add<LL>("LL");
    registry.Add<LLB>("LLB");
    registry.Add<LLBTT>("LLBTT");
    registry.Add<LLBWin1>("LLBWin1");
    registry.Add<LLBWin2>("LLBWin2");
    registry.Add<DGOOT>("DGOOT");
    registry.Add<DGOOT2>("DGOOT2");
    registry.Add<DGOOT21>("DGOOT21");
    registry.Add<DGOOT3>("DGOOT3");
    registry.Add<EBFPS>("EBFPS");
    registry.Add<EBFPS2>("EBFPS2");
    registry.Add<SpawnOnStart>("SpawnOnStart");

    // ---- vehicles

    // ---- cameras

    // ---- scene navigation

    // ---- menus and settings

    // ---- links, ads, network
}
