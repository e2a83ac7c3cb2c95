/*
 * Hands game start to Dropd's static quality restore, needing no instance.
 */
#include "game/GameStart.h"

#include "menus/Dropd.h"

void StartGame() {
    Dropd::RestoreQuality();
}
