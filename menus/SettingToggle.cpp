/*
 * Ties a toggle to one stored integer: Init finds the toggle, Start loads its state and then
 * subscribes, and OnDestroy unsubscribes because the handler captures this component.
 */
#include "menus/SettingToggle.h"

#include "engine/log.h"
#include "engine/reflect.h"
#include "engine/settings.h"

void SettingToggle::Reflect(engine::TypeBuilder<SettingToggle>& t) {
    t.Field("key", &SettingToggle::key, "The stored setting: 1 while on, 0 while off");
    t.Field("defaultOn", &SettingToggle::defaultOn, "The state when nothing is stored");
}

void SettingToggle::Init() {
    toggle_ = GetComponent<engine::Toggle>();
    if (!toggle_) toggle_ = &object().AddComponent<engine::Toggle>();
}

void SettingToggle::Start() {
    if (key.empty()) {
        engine::Log::Error("SettingToggle on \"{}\": no key to keep the toggle in",
                           object().path());
        return;
    }
    // Any stored number but 0 counts as on, so 2 shows as on.
    toggle_->SetIsOn(engine::Settings::GetInt(key, defaultOn ? 1 : 0) != 0);
    listener_ = toggle_->onValueChanged.AddListener([this](bool on) {
        engine::Settings::SetInt(key, on ? 1 : 0);
        engine::Settings::Save();
    });
}

void SettingToggle::OnDestroy() {
    // listener_ is still -1 when Start never ran or stopped at an empty key.
    if (toggle_ && listener_ >= 0) toggle_->onValueChanged.RemoveListener(listener_);
}
