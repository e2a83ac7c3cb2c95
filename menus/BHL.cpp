/*
 * Makes the two canvases and the event system's selection change together, with each part guarded
 * on its own. An unset canvas is skipped, and a missing event system ends the call only after the
 * canvases have already changed.
 */
#include "menus/BHL.h"

#include "engine/log.h"
#include "engine/reflect.h"
#include "engine/ui.h"

void BHL::Reflect(engine::TypeBuilder<BHL>& t) {
    t.Field("OffCanvas", &BHL::OffCanvas, "Canvas the switch shows")
        .Field("OnCanvas", &BHL::OnCanvas, "Canvas the switch hides")
        .Field("FirstObject", &BHL::FirstObject, "Control selected after the switch");
    t.Method("Switch", &BHL::Switch);
}

void BHL::Start() {
    if (!OffCanvas || !OnCanvas)
        engine::Log::Error("BHL on \"{}\": OffCanvas and OnCanvas must both be set",
                           object().path());
}

void BHL::Switch() {
    // Showing comes before hiding, so a canvas set in both fields ends up hidden.
    if (OffCanvas) OffCanvas->SetActive(true);
    if (OnCanvas) OnCanvas->SetActive(false);
    engine::SceneObject* o = engine::Find("EventSystem");
    engine::EventSystem* events = o ? o->GetComponent<engine::EventSystem>() : nullptr;
    if (!events) {
        engine::Log::Error("BHL on \"{}\": no object named \"EventSystem\" with an event system",
                           object().path());
        return;
    }
    events->SetSelected(FirstObject.get());
}
