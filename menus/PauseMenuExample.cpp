/*
 * Links the pause panel to the pause manager in both directions. The buttons never touch the
 * panel: they set the manager's state, and the panel follows through the subscription made in
 * OnEnable.
 */
#include "menus/PauseMenuExample.h"

#include "engine/log.h"
#include "engine/reflect.h"
#include "engine/scenes.h"
#include "packages/pause_manager/PauseManager.h"

void PauseMenuExample::Reflect(engine::TypeBuilder<PauseMenuExample>& t) {
    t.Field("menuScene", &PauseMenuExample::menuScene, "Scene the menu button loads");
    t.Method("ResumeGame", &PauseMenuExample::ResumeGame)
        .Method("RestartLevel", &PauseMenuExample::RestartLevel)
        .Method("LoadMenu", &PauseMenuExample::LoadMenu);
}

void PauseMenuExample::Init() {
    engine::Transform* child = transform().Find("PauseMenuPanel");
    if (!child) {
        engine::Log::Error("PauseMenuPanel object not found.");
        return;
    }
    panel = &child->object();
    // A panel saved as active in the scene would otherwise show before the first pause change
    // arrives.
    panel->SetActive(false);
}

void PauseMenuExample::OnEnable() {
    // The handler captures this component, so the id is kept for OnDisable to remove it.
    subscription_ = PauseManager::Subscribe([this](bool paused) { OnPause(paused); });
}

void PauseMenuExample::OnDisable() {
    PauseManager::Unsubscribe(subscription_);
}

void PauseMenuExample::OnPause(bool paused) {
    if (panel) panel->SetActive(paused);
}

void PauseMenuExample::ResumeGame() {
    PauseManager::SetStatus(false);
}

void PauseMenuExample::RestartLevel() {
    // Resuming first means the load does not carry the paused state along, whatever the next scene
    // contains.
    ResumeGame();
    engine::Scene& level = engine::SceneManager::activeScene();
    // A negative index cannot be used to load, so the name is used then.
    if (level.buildIndex() >= 0)
        engine::SceneManager::LoadScene(level.buildIndex());
    else
        engine::SceneManager::LoadScene(level.name());  // an error line if it is not listed
}

void PauseMenuExample::LoadMenu() {
    ResumeGame();
    engine::SceneManager::LoadScene(menuScene);
}
