// What the game does once its engine is up, before the first scene loads.
#pragma once

// The player's remembered choices come back: the quality level chosen on the settings
// screen in an earlier run.
void StartGame();
