// The headless runner: plays a scene with no window and no sound at a fixed frame time,
// fed by scripted input, and writes a trace of engine events and a dump of the final state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace throttle {

struct RunOptions {
    std::string scene;                // build-list name or index; "" for index 0
    std::filesystem::path sceneFile;  // played in the place of `as` (or of `scene`)
    std::string as;
    int64_t frames = 600;
    double dt = 1.0 / 60.0;
    uint64_t seed = 1;
    std::filesystem::path input;
    std::string trace;  // file, "-" for stdout, "" for none
    std::string dump;   // likewise
    std::filesystem::path contentDir;
    std::filesystem::path settingsFile;
    int width = 1280, height = 720;
};

// Runs to the end; returns the process exit code (0, or 2 after one clear error line).
int RunHeadless(const RunOptions& options);

// Prints every registered component type with its fields, types and defaults.
void ListComponents();

// Where content/ is: beside the executable's build tree, or THROTTLE_CONTENT.
std::filesystem::path FindContentDir(const char* argv0);

}  // namespace throttle
