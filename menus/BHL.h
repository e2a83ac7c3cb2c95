// A menu canvas switch for a button: shows one canvas, hides another, and hands keyboard
// and pad navigation to a control of the canvas now shown.
#pragma once

#include "engine/scene.h"

class BHL : public engine::Component {
  public:
    engine::Ref<engine::SceneObject> OffCanvas;    // the canvas Switch shows
    engine::Ref<engine::SceneObject> OnCanvas;     // the canvas Switch hides
    engine::Ref<engine::SceneObject> FirstObject;  // selected for navigation after the switch

    // Shows OffCanvas, hides OnCanvas, and makes FirstObject the selected object of the
    // event system on the object named "EventSystem".
    void Switch();

    // Reports a canvas the scene did not set, once; Switch then leaves it out.
    void Start() override;
    static void Reflect(engine::TypeBuilder<BHL>& t);
};
