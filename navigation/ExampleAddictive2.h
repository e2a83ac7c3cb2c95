// A progress bar that shows itself for an additive load: it sits on a slider (range 0 to
// 100) that is hidden from the start; a button bound to LoadAsync2 adds the scene "4" to
// the open scenes through the loading-screen service, which shows the slider before the
// call returns and hides it once the scene is in. While shown it follows the progress.
#pragma once

#include "engine/reflect.h"
#include "engine/scene.h"
#include "engine/ui.h"

class ExampleAddictive2 final : public engine::Component {
  public:
    static constexpr const char* kScene = "4";

    void Start() override;
    void LateTick() override;
    // Subscribes the show and hide handlers (afresh each call: the service forgets them
    // after every additive load), then asks for the additive load.
    void LoadAsync2();
    static void Reflect(engine::TypeBuilder<ExampleAddictive2>& t) {
        t.Method("LoadAsync2", &ExampleAddictive2::LoadAsync2);
    }

  private:
    void Show() { object().SetActive(true); }
    void Hide() { object().SetActive(false); }

    engine::Ref<engine::Slider> slider;  // on this object, found when it starts
};
