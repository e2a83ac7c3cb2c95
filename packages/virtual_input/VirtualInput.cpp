// The virtual input layer's readings: the on-screen controls and the engine's bindings.
#include "packages/virtual_input/VirtualInput.h"

#include <algorithm>
#include <cmath>

#include "engine/input.h"
#include "engine/screen.h"
#include "packages/virtual_input/VirtualControls.h"

namespace VirtualInput {

namespace {
// Adds up all live control sets, then clamps: two sets at 0.7 and 0.6 give 1, opposite pushes
// cancel out, and no live set gives 0.
float TouchAxis(std::string_view name) {
    float touch = 0;
    for (VirtualControls* c : VirtualControls::live())
        touch += c->Axis(name);
    return std::clamp(touch, -1.0f, 1.0f);
}
}  // namespace

float GetAxis(std::string_view name) {
    float touch = TouchAxis(name);
    float keys = engine::Input::GetAxis(name);
    // The comparison is strict, so a tie goes to the keys. The sign survives: touch -0.8 against
    // keys 0.5 gives -0.8.
    return std::fabs(touch) > std::fabs(keys) ? touch : keys;
}

bool AxisByTouch(std::string_view name) {
    // Must stay the same test as in GetAxis(); a tie, both at rest included, answers false.
    return std::fabs(TouchAxis(name)) > std::fabs(engine::Input::GetAxis(name));
}

namespace {
// Whether any live set of on-screen controls answers yes.
bool AnyControls(bool (VirtualControls::*query)(std::string_view), std::string_view name) {
    const auto& live = VirtualControls::live();
    return std::any_of(live.begin(), live.end(),
                       [&](VirtualControls* c) { return (c->*query)(name); });
}
}  // namespace

bool GetButton(std::string_view name) {
    return engine::Input::GetButton(name) || AnyControls(&VirtualControls::Button, name);
}

bool GetButtonDown(std::string_view name) {
    return engine::Input::GetButtonDown(name) || AnyControls(&VirtualControls::ButtonDown, name);
}

bool GetButtonUp(std::string_view name) {
    return engine::Input::GetButtonUp(name) || AnyControls(&VirtualControls::ButtonUp, name);
}

bool GetKey(engine::KeyCode key) {
    // On-screen buttons are looked up by name, so the key code is turned into its name first.
    return engine::Input::GetKey(key) || AnyControls(&VirtualControls::Key, engine::KeyName(key));
}

bool GetKeyDown(engine::KeyCode key) {
    return engine::Input::GetKeyDown(key) ||
           AnyControls(&VirtualControls::KeyDown, engine::KeyName(key));
}

float dpi() {
    // A reading of 0 or below counts as unknown.
    if (float reported = engine::Screen::dpi(); reported > 0) return reported;
    float shorter = static_cast<float>(std::min(engine::Screen::width(), engine::Screen::height()));
    // A 1920 x 1080 screen gives 160 * 1080 / 720 = 240 dpi. The floor of 1 pixel keeps the result
    // above 0 for a window without size.
    return kFallbackDpi * std::max(shorter, 1.0f) / kFallbackReferenceHeight;
}

float PixelsPerMillimetre() {
    return dpi() / kMillimetresPerInch;
}

}  // namespace VirtualInput
