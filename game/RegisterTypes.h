// The one list of every component type scene files can use.
#pragma once

namespace engine {
class Registry;
}

// Registers the engine's and the game's component types. Safe to call more than once.
void RegisterAllTypes(engine::Registry& registry);
