// Keeps a toggle's state across runs in a stored integer setting: 1 on, 0 off. The toggle
// on the same object shows the stored state when the screen starts (`defaultOn` when
// nothing is stored), and every flip is stored and saved at once. The settings screen's
// "Ghost cars" toggle is one, on the key "ghosts" that the levels read.
#pragma once

#include <string>

#include "engine/scene.h"
#include "engine/ui.h"

class SettingToggle : public engine::Component {
  public:
    std::string key = "ghosts";  // the stored setting
    bool defaultOn = true;       // the state when nothing is stored

    // Fetches the toggle (one is added when the object has none).
    void Init() override;
    // Shows the stored state, then listens: the start itself stores nothing.
    void Start() override;
    void OnDestroy() override;

    static void Reflect(engine::TypeBuilder<SettingToggle>& t);

  private:
    engine::Ref<engine::Toggle> toggle_;
    int listener_ = -1;
};
