// The windowed game: the runner's frame loop with a real window, renderer, sound and
// devices (SDL2, OpenGL, OpenAL). Scripted input, the trace and the dump work as headless.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/runner.h"

namespace throttle {

struct WindowOptions {
    bool fullscreen = false;
    bool vsync = true;
    // Game time per frame: the real frame time, or a fixed step (`--dt`, and always while
    // recording, so the recording replays headless with the same --dt to the same end).
    bool fixedStep = false;
    // Screen captures after a frame has rendered: (frame, PNG file).
    std::vector<std::pair<int64_t, std::filesystem::path>> screenshots;
    std::filesystem::path record;  // what the player does, in the runner's input format
    bool replaceRecord = false;    // an existing recording file is replaced, not refused
};

// "60:out.png" to (60, "out.png"); false when it is not FRAME:PATH with FRAME >= 1.
bool ParseScreenshot(const std::string& text, std::pair<int64_t, std::filesystem::path>& out);

// Whether this program has the window (throttle-headless and a build without the window
// stack have none, and run headless).
bool HasWindow();

// Opens the window and plays; returns the process exit code like RunHeadless.
int RunWindowed(const RunOptions& options, const WindowOptions& window);

}  // namespace throttle
