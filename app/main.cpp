// throttle: the game's one executable: the windowed game (the default), the headless runner
// and the component list.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdio>
#include <iostream>

#include "app/runner.h"
#include "app/window.h"
#include "bench/reflevel.h"
#include "engine/reflect.h"
#include "game/RegisterTypes.h"

int main(int argc, char** argv) {
    CLI::App app{"Throttle, a driving game"};
    throttle::RunOptions run;
    throttle::WindowOptions window;
    bool headless = false, list = false, noVsync = false;
    std::string size;
    std::vector<std::string> screenshots;
    std::string bench;
    app.add_flag("--headless", headless, "Run with no window and no sound, as fast as possible");
    app.add_option("--scene", run.scene,
                   "Scene to start in: build-list name or index (default: the start scene)");
    app.add_option("--scene-file", run.sceneFile, "Play a scene file from outside the build list");
    app.add_option("--as", run.as, "With --scene-file: the build-list scene it stands in for");
    auto* frames = app.add_option("--frames", run.frames, "Frames to run before quitting")
                       ->check(CLI::PositiveNumber);
    auto* dt = app.add_option("--dt", run.dt,
                              "Fixed frame time in seconds (windowed: game time "
                              "per frame instead of real time)")
                   ->check(CLI::Range(0.0001, 1.0));
    app.add_option("--seed", run.seed, "Seed of the game's random numbers");
    app.add_option("--input", run.input, "Scripted input (JSON lines)")->check(CLI::ExistingFile);
    app.add_option("--trace", run.trace, "Write engine events as JSON lines (file or -)");
    app.add_option("--dump", run.dump, "Write the final scene state as JSON (file or -)");
    app.add_option("--dump-frame", run.dumpFrame,
                   "With --dump: the state after this frame rather than the last")
        ->check(CLI::PositiveNumber);
    app.add_option("--size", size, "Screen size WxH (default 1280x720)");
    app.add_option("--dpi", run.dpi, "The screen's dots per inch (default: not known)")
        ->check(CLI::Range(20.0, 2000.0));
    app.add_option("--content", run.contentDir, "The game's content folder");
    app.add_option("--settings", run.settingsFile, "Stored settings file (default: user config)");
    app.add_flag("--list-components", list, "List every component type with its fields");
    app.add_option("--bench", bench, "With --headless: run a benchmark workload and time it")
        ->check(CLI::IsMember({"reflevel"}));
    app.add_flag("--fullscreen", window.fullscreen, "Windowed game: full screen");
    app.add_flag("--no-vsync", noVsync,
                 "Windowed game: no vsync and no frame pacing (a frame's true cost)");
    app.add_option("--screenshot", screenshots,
                   "FRAME:PATH, a PNG of the screen after that frame has rendered (repeatable)");
    app.add_option("--record", window.record,
                   "Windowed game: write what the player does as scripted input (a new file)");
    app.add_flag("--record-replace", window.replaceRecord,
                 "With --record: replace the file if it exists");
    // Networked play.
    bool server = false, host = false;
    std::string connect;
    int port = -1;
    auto* serverFlag = app.add_flag("--server", server,
                                    "Run the networked scene as a dedicated server (no window)");
    auto* hostFlag = app.add_flag("--host", host, "Play the networked scene and serve it");
    auto* connectOption = app.add_option("--connect", connect,
                                         "Join the server at HOST[:PORT] in the networked scene");
    serverFlag->excludes(hostFlag)->excludes(connectOption);
    hostFlag->excludes(connectOption);
    app.add_option("--port", port, "With --server or --host: the UDP port (0: any free port)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--name", run.network.playerName, "With --host or --connect: the player's name");
    app.add_option("--status-file", run.statusFile,
                   "With --server: a JSON status (state, port, players) rewritten every second");
    try {
        app.parse(argc, argv);
        // A program without the window (throttle-headless, a build without the window stack)
        // is headless, with or without --headless.
        if (!throttle::HasWindow()) {
            if (window.fullscreen || noVsync || !screenshots.empty() || !window.record.empty())
                throw CLI::ValidationError(
                    "--fullscreen, --no-vsync, --screenshot and --record",
                    "need the window, and this program has none (`throttle` has it)");
            headless = !server;  // a dedicated server is headless already
        }
        if (!size.empty()) {
            // Whole numbers only: a side past what an int holds is refused, not wrapped.
            int w = 0, h = 0;
            const char* end = size.data() + size.size();
            auto [afterW, ew] = std::from_chars(size.data(), end, w);
            bool parsed = ew == std::errc() && afterW != end && *afterW == 'x';
            if (parsed) {
                auto [afterH, eh] = std::from_chars(afterW + 1, end, h);
                parsed = eh == std::errc() && afterH == end;
            }
            if (!parsed) throw CLI::ValidationError("--size", "expected WxH, e.g. 2400x1080");
            if (w < 16 || h < 16 || w > 16384 || h > 16384)
                throw CLI::ValidationError(
                    "--size", "width and height must be whole numbers from 16 to 16384 pixels");
            run.width = w, run.height = h;
            if (window.fullscreen)
                throw CLI::ValidationError("--fullscreen",
                                           "fills the display at its own size; leave out --size "
                                           "(or --fullscreen, for a window of that size)");
        }
        // The engine cuts a longer frame to this much game time; refuse what it would cut.
        if (run.dt > 1.0 / 3.0 + 1e-9)
            throw CLI::ValidationError("--dt",
                                       "at most 1/3 s (0.3333): a frame longer than "
                                       "that would be cut to 1/3 s of game time");
        if (!run.as.empty() && run.sceneFile.empty())
            throw CLI::ValidationError("--as", "goes with --scene-file");
        for (const std::string& s : screenshots) {
            window.screenshots.emplace_back();
            if (!throttle::ParseScreenshot(s, window.screenshots.back()))
                throw CLI::ValidationError("--screenshot", "expected FRAME:PATH, e.g. 60:out.png");
        }
        if (!bench.empty() && !headless) throw CLI::ValidationError("--bench", "needs --headless");
        if (window.replaceRecord && window.record.empty())
            throw CLI::ValidationError("--record-replace", "goes with --record");
        if (headless && (!screenshots.empty() || !window.record.empty()))
            throw CLI::ValidationError("--screenshot and --record", "need the window");
        if (std::string problem = throttle::ParseNetworkOptions(server, host, connect, port, run);
            !problem.empty())
            throw CLI::ValidationError(problem);
        if (server && headless) throw CLI::ValidationError("--server", "runs headless already");
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "throttle: %s\n", e.what());
        return 2;
    }

    RegisterAllTypes(engine::Registry::Get());
    if (list) {
        throttle::ListComponents();
        return 0;
    }
    if (run.contentDir.empty()) run.contentDir = throttle::FindContentDir(argv[0]);
    if (!bench.empty()) return throttle::RunReflevel(run);
    if (server) {
        // A dedicated server keeps to the wall clock until it is stopped.
        if (frames->count() == 0) run.frames = 0;
        run.realTime = true;
        return throttle::RunHeadless(run);
    }
    if (headless) {
        // A networked player without a window still plays in real time with its peers.
        run.realTime = run.network.mode != replication::Launch::Mode::Offline;
        return throttle::RunHeadless(run);
    }
    if (frames->count() == 0) run.frames = 0;  // the window stays until the game quits
    window.vsync = !noVsync;
    window.fixedStep = dt->count() > 0 || !window.record.empty();
    return throttle::RunWindowed(run, window);
}
