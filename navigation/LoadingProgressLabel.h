// Shows the loading-screen service's progress on a text label, for the "LoadScreen" scene:
// "Loading 42%". Rewritten every frame while the scene is up.
#pragma once

#include <string>

#include "engine/scene.h"
#include "engine/ui.h"

class LoadingProgressLabel : public engine::Component {
  public:
    engine::Ref<engine::Text> label;  // the label to write into
    std::string prefix = "Loading ";  // shown before the percentage

    void Tick() override;
    static void Reflect(engine::TypeBuilder<LoadingProgressLabel>& t);
};
