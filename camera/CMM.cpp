/*
 * Switches between up to three cameras by enabling the chosen entry and disabling the other two;
 * the reflected methods pick the entry.
 */
#include "camera/CMM.h"

#include "engine/log.h"

void CMM::Reflect(engine::TypeBuilder<CMM>& t) {
    t.Field("cams", &CMM::cams, "The switchable cameras (entries 0, 1 and 2)")
        .Method("MultipurposeCameraRig", &CMM::MultipurposeCameraRig)
        .Method("CameraB", &CMM::CameraB)
        .Method("CameraF", &CMM::CameraF);
}

void CMM::Start() {
    size_t set = 0;
    for (size_t i = 0; i < cams.size() && i < kSwitched; ++i)
        if (cams[i]) ++set;
    // Only reports: with entry 1 empty, `set` is 2 and the other two still switch.
    if (set < kSwitched)
        engine::Log::Error(
            "CMM on \"{}\": cams needs three cameras, {} are set; the buttons "
            "switch only those",
            object().path(), set);
}

void CMM::Show(size_t shown) {
    for (size_t i = 0; i < cams.size() && i < kSwitched; ++i)
        if (cams[i]) cams[i]->SetEnabled(i == shown);
}
