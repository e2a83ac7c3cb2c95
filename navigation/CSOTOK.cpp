/*
 * Waits in a routine, then loads by name; the delay is passed in, so later changes to the field
 * have no effect.
 */
#include "navigation/CSOTOK.h"

#include "navigation/ChangeScene.h"

void CSOTOK::Reflect(engine::TypeBuilder<CSOTOK>& t) {
    t.Field("delay", &CSOTOK::delay, "Seconds of game time before the load")
        .Field("NewLevel", &CSOTOK::NewLevel, "Scene to load");
}

engine::Routine CSOTOK::LoadLevelAfterDelay(float seconds) {
    co_await engine::WaitForSeconds(seconds);
    LoadSceneByName(NewLevel);
}
