// The loading-screen service's progress on a slider: every frame, after the per-frame ticks
// (so after the service has read the load), the slider on this object shows the percentage
// (give the slider the range 0 to 100). The progress bar of the "LoadScreen" scene, or of
// any scene shown during a load.
#pragma once

#include "engine/reflect.h"
#include "engine/scene.h"
#include "engine/ui.h"

class ProgressBar final : public engine::Component {
  public:
    void Start() override;
    void LateTick() override;
    static void Reflect(engine::TypeBuilder<ProgressBar>&) {}

  private:
    engine::Ref<engine::Slider> slider;  // on this object, found when it starts
};

// Shared with ExampleAddictive2: the slider on `owner`'s object, or null after one error
// line naming the object.
engine::Slider* SliderOn(const engine::Component& owner, const char* type);
// Writes the service's progress (a whole percentage) into `slider`.
void ShowLoadProgress(engine::Slider& slider);
