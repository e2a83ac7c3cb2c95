// The headless runner: plays a scene with no window and no sound at a fixed frame time,
// fed by scripted input, and writes a trace of engine events and a dump of the final state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "packages/replication/NetworkManager.h"

namespace engine {
class Engine;
}

namespace throttle {

struct RunOptions {
    std::string scene;                // build-list name or index; "" for the list's start scene
    std::filesystem::path sceneFile;  // played in the place of `as` (or of `scene`)
    std::string as;
    int64_t frames = 600;
    double dt = 1.0 / 60.0;
    uint64_t seed = 1;
    std::filesystem::path input;
    std::string trace;      // file, "-" for stdout, "" for none
    std::string dump;       // likewise
    int64_t dumpFrame = 0;  // the dump holds the state after this frame; 0: after the last
    std::filesystem::path contentDir;
    std::filesystem::path settingsFile;
    int width = 1280, height = 720;
    float dpi = 0;       // the screen's dots per inch; 0: not known
    bool touch = false;  // the screen takes touches (the window also asks the device)
    // Networked play (--server, --host, --connect): the role the networked scene's
    // NetworkManager takes when it starts.
    replication::Launch network;
    // Headless frames keep to the wall clock (a dedicated server, a networked test player);
    // with `frames` 0 the run lasts until SIGINT or SIGTERM.
    bool realTime = false;
    // A dedicated server's status (state, port, players), rewritten every second.
    std::filesystem::path statusFile;
};

// The scene that --server, --host and --connect start in.
inline constexpr const char* kNetworkedScene = "Multiplayer";

// What a windowed run puts around the runner's frame loop: its backends join the engine
// before the first scene loads, and it runs each frame itself (real time, drawing, sound).
class FrameDriver {
  public:
    virtual ~FrameDriver() = default;
    // Adds the backends to a new engine; false ends the run (after one error line).
    virtual bool Attach(engine::Engine& engine) = 0;
    // Runs frame `frame` (scripted input for it already applied); false ends the run.
    virtual bool RunFrame(engine::Engine& engine, int64_t frame) = 0;
};

// Runs to the end; returns the process exit code (0, or 2 after one clear error line).
// With a driver, frames run through it; `frames` 0 then runs until the game quits.
int RunHeadless(const RunOptions& options, FrameDriver* driver = nullptr);

// Prints every registered component type with its fields, types and defaults.
void ListComponents();

// Where content/ is: beside the executable's build tree, or THROTTLE_CONTENT.
std::filesystem::path FindContentDir(const char* argv0);

}  // namespace throttle
