/*
 * Gives the navigation components one shared call for plain loads.
 */
#include "navigation/ChangeScene.h"

#include "engine/scenes.h"

void LoadSceneByName(const std::string& scene) {
    engine::SceneManager::LoadScene(scene);
}
