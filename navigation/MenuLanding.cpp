/*
 * Runs once as a menu opens: right after a win it forwards to the driven level's own menu if this
 * is another one, and in that menu it selects the tile to play.
 */
#include "navigation/MenuLanding.h"

#include <utility>

#include "engine/reflect.h"
#include "engine/scenes.h"
#include "navigation/LevelRecord.h"

void MenuLanding::Reflect(engine::TypeBuilder<MenuLanding>& t) {
    t.Field("tilePath", &MenuLanding::tilePath, "Path of a level's tile; {level} is its scene")
        .Field("mark", &MenuLanding::mark, "Child of a tile shown on the next level's")
        .Field("events", &MenuLanding::events, "The event system whose selection is picked");
}

void MenuLanding::Start() {
    if (LevelRecord::level.empty()) return;  // no level driven yet
    const std::string& here = object().scene().name();
    // Read and cleared in one go, so only the first menu after a win forwards.
    const bool arriving = std::exchange(LevelRecord::landing, false);
    if (LevelRecord::menu != here) {
        if (arriving && !LevelRecord::menu.empty())
            engine::SceneManager::LoadScene(LevelRecord::menu);
        return;
    }
    const bool next = LevelRecord::won && !LevelRecord::next.empty();
    std::string path = tilePath;
    // The 7 is the length of "{level}". With "5" won and "6" next, the default path ends in "Level
    // 6".
    if (size_t at = path.find("{level}"); at != std::string::npos)
        path.replace(at, 7, next ? LevelRecord::next : LevelRecord::level);
    engine::SceneObject* tile = engine::Find(path);
    if (!tile) return;
    if (events) {
        events->firstSelected = tile;
        events->SetSelected(tile);
    }
    if (next)
        if (engine::Transform* m = tile->transform().Find(mark)) m->object().SetActive(true);
}
