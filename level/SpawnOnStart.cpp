#include "level/SpawnOnStart.h"

#include "engine/random.h"

void SpawnOnStart::Start() {
    std::vector<engine::SceneObject*> spawns = engine::FindAllWithTag("Spawn");
    // Levels hold at least five; with none there is nowhere to go, so the object stays.
    if (spawns.empty()) return;
    int n = static_cast<int>(spawns.size());
    // 0 <= k < n - 5; an empty range (five or fewer) gives 0.
    int k = engine::Random::Range(0, n - 5);
    const engine::Transform& spawn = spawns[k]->transform();
    transform().SetPosition(spawn.position());
    transform().SetRotation(spawn.rotation());
}
