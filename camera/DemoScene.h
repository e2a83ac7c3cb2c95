// Camera tilt buttons: when it starts, it keeps the main camera of that moment and makes
// `btn45` tilt that camera to 45 degrees and `btn90` to 90 (its local x angle; y and z stay).
// It keeps acting on that camera even when another becomes main.
#pragma once

#include "engine/reflect.h"
#include "engine/scene.h"
#include "engine/ui.h"

class DemoScene final : public engine::Component {
  public:
    engine::Ref<engine::Button> btn45;
    engine::Ref<engine::Button> btn90;

    void Start() override;
    void OnDestroy() override;
    static void Reflect(engine::TypeBuilder<DemoScene>& t);

  private:
    void SetXRotation(engine::Transform& t, float angle);
    void Listen(const engine::Ref<engine::Button>& button, int& id, float angle);

    engine::Ref<engine::Transform> camera_;  // the main camera when it started
    int listener45_ = 0, listener90_ = 0;
};
