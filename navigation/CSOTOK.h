// A scene that moves on by itself (a splash screen): when the component starts it waits
// `delay` seconds of game time, then loads NewLevel. A paused game (time scale 0) waits.
#pragma once

#include <string>

#include "engine/reflect.h"
#include "engine/routine.h"
#include "engine/scene.h"

class CSOTOK final : public engine::Component {
  public:
    float delay = 440;                    // seconds of game time, read when the component starts
    std::string NewLevel = "levelMenuB";  // read when the wait is over

    void Start() override { StartRoutine(LoadLevelAfterDelay(delay)); }
    static void Reflect(engine::TypeBuilder<CSOTOK>& t);

  private:
    engine::Routine LoadLevelAfterDelay(float seconds);
};
