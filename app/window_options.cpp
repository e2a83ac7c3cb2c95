// The window's command-line values, shared by builds with and without a window.
#include <charconv>

#include "app/options.h"
#include "app/window.h"

namespace throttle {

bool ParseScreenshot(const std::string& text, std::pair<int64_t, std::filesystem::path>& out) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) return false;
    int64_t frame = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + colon, frame);
    if (ec != std::errc() || end != text.data() + colon || frame < 1 || frame > kMaxFrames)
        return false;
    out = {frame, text.substr(colon + 1)};
    return true;
}

}  // namespace throttle
