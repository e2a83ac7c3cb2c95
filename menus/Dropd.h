// Remembers a dropdown's choice across runs in the stored setting "optionvalu": the
// dropdown on the same object gets the stored entry when the screen starts (2, the third,
// when nothing is stored), and every change of the selection is stored and saved at once.
// Setting the entry at start raises the dropdown's change event like a player's choice, so
// the scene's bindings (SetQ) apply the remembered choice again.
#pragma once

#include <string_view>

#include "engine/scene.h"
#include "engine/ui.h"

class Dropd : public engine::Component {
  public:
    static constexpr std::string_view PrefName = "optionvalu";
    static constexpr int kFirstRunEntry = 2;

    // At game start, before the first scene: a remembered choice of the settings screen's
    // quality dropdown (which lists the quality levels in their order) becomes the
    // quality level. Nothing stored: the engine's own level stays.
    static void RestoreQuality();

    // Fetches the dropdown (one is added when the object has none) and listens to it.
    void Init() override;
    void Start() override;
    void OnDestroy() override;

    static void Reflect(engine::TypeBuilder<Dropd>& t);

  private:
    engine::Ref<engine::Dropdown> _dropdown;
    int listener_ = 0;
};
