// Where a player lands in a level menu. After a won level they come to the menu the level is
// chosen from: the first menu that opens after the win, when it is another one (a goal leads
// to build index 1 or 0, whatever the level), passes them straight on to it, under the
// picture of the finish. There the level after the one won is picked (the event system's
// selection, which Return starts) and its tile shows its "Next" mark; after a drive left
// unfinished the level driven is picked. The last drive's time is the menu's ResultLabel.
#pragma once

#include <string>

#include "engine/scene.h"
#include "engine/ui.h"

class MenuLanding : public engine::Component {
  public:
    // Where a level's tile is: "{level}" stands for the level's scene name.
    std::string tilePath = "Canvas/Levels/Level {level}";
    std::string mark = "Next";  // the child of a tile shown on the next level's
    engine::Ref<engine::EventSystem> events;

    void Start() override;
    static void Reflect(engine::TypeBuilder<MenuLanding>& t);
};
