/*
 * Gives the level buttons one shared call into the loading-screen service.
 */
#include "navigation/LevelButtons.h"

#include "packages/loading_screen/LoadingScreen.h"

void LoadLevelBehindLoadingScreen(const std::string& scene) {
    LoadingScreen::Instance().Load(scene, false, "LoadScreen");
}
