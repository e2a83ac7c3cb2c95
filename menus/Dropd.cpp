/*
 * Ties a dropdown to one stored integer. Init must attach the listener before Start sets the
 * entry, because the change event from Start also runs through it and stores the value again.
 */
#include "menus/Dropd.h"

#include "engine/reflect.h"
#include "engine/rendering.h"
#include "engine/settings.h"

void Dropd::Reflect(engine::TypeBuilder<Dropd>&) {}

void Dropd::RestoreQuality() {
    // Without this test the fallback entry 2 would replace the engine's own level when nothing is
    // stored.
    if (engine::Settings::HasKey(PrefName))
        engine::QualitySettings::SetQualityLevel(engine::Settings::GetInt(PrefName, kFirstRunEntry),
                                                 true);
}

void Dropd::Init() {
    _dropdown = GetComponent<engine::Dropdown>();
    if (!_dropdown) _dropdown = &object().AddComponent<engine::Dropdown>();
    // Stores what the dropdown shows (the new index).
    listener_ = _dropdown->onValueChanged.AddListener([this](int) {
        engine::Settings::SetInt(PrefName, _dropdown->value());
        engine::Settings::Save();
    });
}

void Dropd::Start() {
    _dropdown->SetValue(engine::Settings::GetInt(PrefName, kFirstRunEntry));
}

void Dropd::OnDestroy() {
    if (_dropdown) _dropdown->onValueChanged.RemoveListener(listener_);
}
