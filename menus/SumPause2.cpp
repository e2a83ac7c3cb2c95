/*
 * Gathers the ways to pause into the pause manager's single state. Keys and the button go through
 * TogglePause, while losing focus can only pause. The picture is changed by the subscription, not
 * by TogglePause, so it also follows changes made elsewhere.
 */
#include "menus/SumPause2.h"

#include "engine/input.h"
#include "engine/reflect.h"
#include "engine/scenes.h"

void SumPause2::Reflect(engine::TypeBuilder<SumPause2>& t) {
    t.Field("useEvent", &SumPause2::useEvent)
        .Field("detectEscapeKey", &SumPause2::detectEscapeKey,
               "Poll P and joystick buttons 8, 10 and 11 every frame")
        .Field("pausedSprite", &SumPause2::pausedSprite, "Picture while paused (content path)")
        .Field("playingSprite", &SumPause2::playingSprite, "Picture while running (content path)");
    t.Method("TogglePause", &SumPause2::TogglePause);
}

void SumPause2::Init() {
    // The control is a picture: the Image comes with the component.
    image = GetComponent<engine::Image>();
    if (!image) image = &object().AddComponent<engine::Image>();
}

void SumPause2::OnEnable() {
    subscription_ = PauseManager::Subscribe([this](bool paused) { ShowState(paused); });
    // The status test keeps an already paused game from being set, and logged, a second time.
    // Regaining focus does nothing.
    focusHandler_ = engine::Application::AddFocusHandler([](bool inFront) {
        if (!inFront && !Status()) SetStatus(true);
    });
}

void SumPause2::OnDisable() {
    PauseManager::Unsubscribe(subscription_);
    engine::Application::RemoveFocusHandler(focusHandler_);
}

void SumPause2::Start() {
    SetStatus(false);
    // The pause event reports changes, so a game that was already running may raise none; the
    // picture is therefore set directly.
    ShowState(false);
}

void SumPause2::Tick() {
    // This turns off polling only; the button and the focus handler still pause.
    if (!detectEscapeKey) return;
    // All four are asked every frame; several in one frame toggle once.
    bool down = engine::Input::GetKeyDown("p");
    down |= engine::Input::GetKeyDown("joystick button 8");
    down |= engine::Input::GetKeyDown("joystick button 10");
    down |= engine::Input::GetKeyDown("joystick button 11");
    if (down) TogglePause();
}

void SumPause2::TogglePause() {
    SetStatus(!Status());
}

void SumPause2::ShowState(bool paused) {
    const std::string& sprite = paused ? pausedSprite : playingSprite;
    if (image && !sprite.empty()) image->sprite = sprite;
}
