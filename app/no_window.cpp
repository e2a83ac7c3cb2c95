// A build without the window stack (THROTTLE_WINDOW=OFF: the cross-built test programs, a
// dedicated server): the game runs headless only.
#include <cstdio>

#include "app/window.h"

namespace throttle {

bool HasWindow() {
    return false;
}

int RunWindowed(const RunOptions&, const WindowOptions&) {
    std::fprintf(stderr, "throttle: this build has no window; run it with --headless\n");
    return 2;
}

}  // namespace throttle
