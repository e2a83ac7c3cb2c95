/*
 * Ties a slider to one additive load: the component hides its own object at start, then lets the
 * loading-screen service's start and end events show and hide it while late ticks copy the
 * progress.
 */
#include "navigation/ExampleAddictive2.h"

#include "navigation/ProgressBar.h"
#include "packages/loading_screen/LoadingScreen.h"

void ExampleAddictive2::Start() {
    slider = SliderOn(*this, "ExampleAddictive2");
    Hide();
}

void ExampleAddictive2::LateTick() {
    if (slider) ShowLoadProgress(*slider);
}

void ExampleAddictive2::LoadAsync2() {
    // The service outlives scenes; a handler whose component has gone does nothing.
    engine::Ref<ExampleAddictive2> self = this;
    // Both handlers go in before the request, because the start event comes before LoadAdditive
    // returns.
    LoadingScreen::Instance().OnAdditiveStart([self] {
        if (self) self->Show();
    });
    LoadingScreen::Instance().OnAdditiveEnd([self] {
        if (self) self->Hide();
    });
    LoadingScreen::Instance().LoadAdditive(kScene);
}
