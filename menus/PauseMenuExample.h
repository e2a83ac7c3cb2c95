// The pause menu: shows its child "PauseMenuPanel" while the game is paused and hides it
// while it runs, as the pause manager reports the changes; the panel's buttons resume,
// restart the level or leave for the menu.
#pragma once

#include <string>

#include "engine/scene.h"

class PauseMenuExample : public engine::Component {
  public:
    // The scene the menu button leaves for (a build-list name).
    std::string menuScene = "levelMenu";

    // Resumes the game (the panel's resume button).
    void ResumeGame();
    // Resumes and plays the current level again from its start (at the next frame).
    void RestartLevel();
    // Resumes and loads `menuScene` (at the next frame).
    void LoadMenu();

    // Finds the direct child "PauseMenuPanel" and hides it; without one, an error line and
    // the menu ignores pause changes.
    void Init() override;
    void OnEnable() override;   // subscribes to the pause event
    void OnDisable() override;  // ... and leaves it, so a disabled menu gets no calls

    static void Reflect(engine::TypeBuilder<PauseMenuExample>& t);

  private:
    void OnPause(bool paused);

    engine::Ref<engine::SceneObject> panel;
    int subscription_ = 0;
};
