/*
 * Picks a label's wording once, at start, by whether the device has a touch screen.
 */
#include "menus/DeviceText.h"

#include "engine/log.h"
#include "engine/screen.h"
#include "engine/ui.h"

void DeviceText::Reflect(engine::TypeBuilder<DeviceText>& t) {
    t.Field("touchText", &DeviceText::touchText, "The text on a touch screen");
}

void DeviceText::Start() {
    auto* text = GetComponent<engine::Text>();
    if (!text) {
        engine::Log::Error("DeviceText on \"{}\": needs a Text on the same object",
                           object().path());
        return;
    }
    // An empty touchText is not skipped: it blanks the label there.
    if (engine::Screen::touchScreen()) text->text = touchText;
}
