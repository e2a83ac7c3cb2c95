/*
 * Tilts one camera from two buttons. Start finds the main camera and registers a click listener on
 * each button, keeping the returned ids; OnDestroy uses those ids to unregister.
 */
#include "camera/DemoScene.h"

#include "engine/log.h"
#include "engine/rendering.h"

void DemoScene::Reflect(engine::TypeBuilder<DemoScene>& t) {
    t.Field("btn45", &DemoScene::btn45, "Button that tilts the camera to 45 degrees")
        .Field("btn90", &DemoScene::btn90, "Button that tilts the camera to 90 degrees");
}

void DemoScene::Start() {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) {
        engine::Log::Error(
            "DemoScene on \"{}\": no main camera when it started; the tilt "
            "buttons do nothing",
            object().path());
        return;
    }
    camera_ = &cam->transform();
    Listen(btn45, listener45_, 45);
    Listen(btn90, listener90_, 90);
}

void DemoScene::Listen(const engine::Ref<engine::Button>& button, int& id, float angle) {
    if (!button) {
        engine::Log::Error("DemoScene on \"{}\": a tilt button is not set", object().path());
        return;
    }
    // The callback holds `this`, so it must be removed before the component goes; the camera is
    // checked at each click because it may be gone by then.
    id = button->onClick.AddListener([this, angle] {
        if (camera_) SetXRotation(*camera_, angle);
    });
}

// The buttons outlive this component when only it is removed.
void DemoScene::OnDestroy() {
    // An id of 0 means Listen never registered, for example because no main camera was found.
    if (btn45 && listener45_) btn45->onClick.RemoveListener(listener45_);
    if (btn90 && listener90_) btn90->onClick.RemoveListener(listener90_);
}

void DemoScene::SetXRotation(engine::Transform& t, float angle) {
    engine::Vector3 e = t.localEulerAngles();
    t.SetLocalEulerAngles({angle, e.y, e.z});
}
