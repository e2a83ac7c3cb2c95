#include "menus/TakeScreenshot.h"

#include <fmt/format.h>

#include "engine/input.h"
#include "engine/reflect.h"
#include "engine/rendering.h"

void TakeScreenshot::Reflect(engine::TypeBuilder<TakeScreenshot>&) {}

void TakeScreenshot::Tick() {
    if (!engine::Input::GetKeyDown("f9")) return;
    for (;;) {
        const std::string name = fmt::format("screenshot{}.png", ++screenshotCount);
        if (engine::File::Exists(name)) continue;
        // Another writer may take the name between the test and the claim: the next one.
        if (engine::ScreenCapture::CaptureNewScreenshot(name) !=
            engine::ScreenCapture::Claim::Taken)
            return;
    }
}
