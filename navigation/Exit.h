// A quit button: its click calls ClickExit, which ends the game at the end of the frame.
#pragma once

#include "engine/reflect.h"
#include "engine/scene.h"
#include "engine/scenes.h"

class Exit final : public engine::Component {
  public:
    void ClickExit() { engine::Application::Quit(); }
    static void Reflect(engine::TypeBuilder<Exit>& t) { t.Method("ClickExit", &Exit::ClickExit); }
};
