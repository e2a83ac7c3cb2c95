/*
 * Runs a two-stage timer on unscaled time, so slowing or pausing game time does not hold the hint
 * up. Start stores the starting colours and writes the text once. Tick then counts the hold while
 * fading_ is negative, and afterwards the fade.
 */
#include "level/LevelHint.h"

#include <algorithm>

#include "engine/input.h"
#include "engine/screen.h"
#include "engine/time.h"

void LevelHint::Reflect(engine::TypeBuilder<LevelHint>& t) {
    t.Field("goal", &LevelHint::goal, "What the level asks, shown first")
        .Field("touchControls", &LevelHint::touchControls, "How to drive, on a touch screen")
        .Field("keyControls", &LevelHint::keyControls, "How to drive, with keys")
        .Field("holdSeconds", &LevelHint::holdSeconds, "Real seconds it stays, at most")
        .Field("fadeSeconds", &LevelHint::fadeSeconds, "Real seconds of its fade");
}

std::string LevelHint::Line() const {
    const std::string& controls = engine::Screen::touchScreen() ? touchControls : keyControls;
    // The separator appears only between two non-empty parts; with both empty the line is empty.
    if (goal.empty()) return controls;
    return controls.empty() ? goal : goal + ": " + controls;
}

void LevelHint::Start() {
    back_ = GetComponent<engine::Image>();
    text_ = object().GetComponentInChildren<engine::Text>();
    // The fade multiplies these starting alphas; scaling the current ones would compound from
    // frame to frame.
    if (back_) backColor_ = back_->color;
    if (text_) {
        textColor_ = text_->color;
        text_->text = Line();
    }
}

void LevelHint::Tick() {
    const float dt = engine::Time::unscaledDeltaTime();
    if (fading_ < 0) {
        shown_ += dt;
        bool touched = false;
        for (int i = 0; i < engine::Input::touchCount(); ++i)
            touched |= engine::Input::GetTouch(i).phase == engine::TouchPhase::Began;
        if (shown_ >= holdSeconds || touched || engine::Input::anyKeyDown() ||
            engine::Input::GetMouseButtonDown(0))
            fading_ = 0;
        return;
    }
    fading_ += dt;
    // 0.15 s into a 0.6 s fade gives 0.75; a fadeSeconds of 0 or less goes straight to switching
    // off.
    float k = fadeSeconds > 0 ? 1 - fading_ / fadeSeconds : 0;
    if (k <= 0) {
        object().SetActive(false);
        return;
    }
    SetOpacity(k);
}

void LevelHint::SetOpacity(float k) {
    if (back_) back_->color.a = backColor_.a * k;
    if (text_) text_->color.a = textColor_.a * k;
}
