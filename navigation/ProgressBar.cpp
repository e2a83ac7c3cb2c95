/*
 * Looks up a slider once at start and copies the loading percentage into it on each late tick.
 * Both steps are free functions so that another component can use them without a ProgressBar.
 */
#include "navigation/ProgressBar.h"

#include "engine/log.h"
#include "packages/loading_screen/LoadingScreen.h"

engine::Slider* SliderOn(const engine::Component& owner, const char* type) {
    engine::Slider* s = owner.GetComponent<engine::Slider>();
    if (!s)
        engine::Log::Error("{} on \"{}\": needs a Slider on the same object", type,
                           owner.object().path());
    return s;
}

void ShowLoadProgress(engine::Slider& slider) {
    slider.SetValue(static_cast<float>(LoadingScreen::Instance().progress()));
}

void ProgressBar::Start() {
    slider = SliderOn(*this, "ProgressBar");
}

void ProgressBar::LateTick() {
    if (slider) ShowLoadProgress(*slider);
}
