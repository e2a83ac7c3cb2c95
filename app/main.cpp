// throttle: the game's one executable: the windowed game (the default), the headless runner
// and the component list.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "app/options.h"
#include "app/outputs.h"
#include "app/runner.h"
#include "app/window.h"
#include "bench/reflevel.h"
#include "engine/log.h"
#include "engine/reflect.h"
#include "game/RegisterTypes.h"

namespace {

// The value of a number option given on the command line, read strictly into `out`
// (options::ParseNumber); a bad one is refused naming the option and its range.
template <class T>
void ReadNumber(const CLI::Option* option, const std::string& text, T least, T most, T& out,
                const std::string& range) {
    // Without the option, `out` keeps the default it came with. ParseNumber writes `out` only when
    // the whole text is a number in range, so a refused value leaves it unchanged as well.
    if (option->count() == 0) return;
    if (!throttle::ParseNumber(text, least, most, out))
        throw CLI::ValidationError(option->get_name(), "\"" + text + "\" is not " + range);
}

// The files a run writes, and those it reads, by the option naming them.
std::vector<throttle::NamedFile> Outputs(const throttle::RunOptions& run,
                                         const throttle::WindowOptions& window) {
    // Options that were not given stay in the list with an empty path, which OutputClash skips.
    // The screenshots come from window.screenshots, so main must parse those before calling this,
    // or their files go unchecked.
    std::vector<throttle::NamedFile> out = {{"--trace", run.trace},
                                            {"--dump", run.dump},
                                            {"--status-file", run.statusFile},
                                            {"--record", window.record}};
    for (const auto& [frame, file] : window.screenshots)
        out.push_back({"--screenshot", file});
    return out;
}
// These are compared with the outputs only; two options may read the same file.
std::vector<throttle::NamedFile> Inputs(const throttle::RunOptions& run) {
    return {
        {"--scene-file", run.sceneFile}, {"--input", run.input}, {"--settings", run.settingsFile}};
}

}  // namespace

// Reads and checks the whole command line inside one try block, before the game starts or an
// output is opened; a refusal there is thrown as a CLI error and ends in the single catch with
// exit code 2. After that the first mode that applies returns: the component list, the benchmark,
// the dedicated server, the headless run and last the window. The order matters where modes
// overlap, since a benchmark has `headless` set too.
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
    // Numbers are taken as text and read strictly below (no NaN, no wrap-around, no junk).
    std::string framesText, dtText, seedText, dumpFrameText, dpiText, portText;
    auto* frames =
        app.add_option("--frames", framesText, "Frames to run before quitting")->type_name("N");
    auto* dt = app.add_option("--dt", dtText,
                              "Fixed frame time in seconds (windowed: game time "
                              "per frame instead of real time)")
                   ->type_name("SECONDS");
    auto* seed =
        app.add_option("--seed", seedText, "Seed of the game's random numbers")->type_name("N");
    app.add_option("--input", run.input, "Scripted input (JSON lines)")->check(CLI::ExistingFile);
    app.add_option("--trace", run.trace, "Write engine events as JSON lines (file or -)");
    app.add_option("--dump", run.dump, "Write the final scene state as JSON (file or -)");
    auto* dumpFrame = app.add_option("--dump-frame", dumpFrameText,
                                     "With --dump: the state after this frame rather than the last")
                          ->type_name("FRAME");
    app.add_option("--size", size, "Screen size WxH (default 1280x720)");
    auto* dpi = app.add_option("--dpi", dpiText, "The screen's dots per inch (default: not known)")
                    ->type_name("DPI");
    app.add_flag("--touch", run.touch,
                 "The screen is a touch screen, as on a phone (default: a window asks the "
                 "device; headless, not)");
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
    // -1 means that no --port was given, because 0 is a value of its own there (any free port).
    int port = -1;
    auto* serverFlag = app.add_flag("--server", server,
                                    "Run the networked scene as a dedicated server (no window)");
    auto* hostFlag = app.add_flag("--host", host, "Play the networked scene and serve it");
    auto* connectOption = app.add_option("--connect", connect,
                                         "Join the server at HOST[:PORT] in the networked scene");
    // Together with the next line this covers each pair of the three roles, so ParseNetworkOptions
    // is given one role at most and its order of tests never has to choose between two.
    serverFlag->excludes(hostFlag)->excludes(connectOption);
    hostFlag->excludes(connectOption);
    auto* portOption = app.add_option("--port", portText,
                                      "With --server or --host: the UDP port (0: any free port)")
                           ->type_name("PORT");
    app.add_option("--bind", run.network.bindAddress,
                   "With --server or --host: listen on this local address only (dotted IPv4)");
    app.add_option("--name", run.network.playerName, "With --host or --connect: the player's name");
    app.add_option("--status-file", run.statusFile,
                   "With --server: a JSON status (state, port, players) rewritten every second");
    try {
        app.parse(argc, argv);
        ReadNumber(frames, framesText, int64_t{1}, throttle::kMaxFrames, run.frames,
                   "a whole number of frames from 1 to 1000000000");
        // If the run ends before this frame, RunHeadless writes the final state instead, so a dump
        // is not lost to a number set too high.
        ReadNumber(dumpFrame, dumpFrameText, int64_t{1}, throttle::kMaxFrames, run.dumpFrame,
                   "a frame number from 1 to 1000000000");
        // The engine cuts a longer frame to 1/3 s of game time; refuse what it would cut.
        ReadNumber(dt, dtText, 0.0001, 1.0 / 3.0 + 1e-9, run.dt,
                   "a frame time in seconds from 0.0001 to 0.3333 (a longer frame would be cut "
                   "to 1/3 s of game time)");
        ReadNumber(seed, seedText, uint64_t{0}, UINT64_MAX, run.seed,
                   "a whole number from 0 to 18446744073709551615");
        ReadNumber(dpi, dpiText, 20.0f, 2000.0f, run.dpi,
                   "a number of dots per inch from 20 to 2000");
        ReadNumber(portOption, portText, 0, 65535, port, "a port number from 0 to 65535");
        // A text option given empty is a mistake (an unset variable in a script), never
        // "use the default".
        for (const CLI::Option* option : app.get_options())
            for (const std::string& value : option->results())
                if (value.empty() && option->get_type_size_max() > 0)
                    throw CLI::ValidationError(option->get_name(), "needs a value, not \"\"");
        // A program without the window (throttle-headless, a build without the window stack)
        // is headless, with or without --headless.
        if (!throttle::HasWindow()) {
            if (window.fullscreen || noVsync || !screenshots.empty() || !window.record.empty())
                throw CLI::ValidationError(
                    "--fullscreen, --no-vsync, --screenshot and --record",
                    "need the window, and this program has none (`throttle` has it)");
            // Stays false with --server, because the last check of this block refuses the two
            // together and the server has its own branch after parsing. Without --server the
            // program goes on as if --headless had been given.
            headless = !server;  // a dedicated server is headless already
        }
        if (!size.empty()) {
            // Whole numbers only: a side past what an int holds is refused, not wrapped.
            int w = 0, h = 0;
            const char* end = size.data() + size.size();
            auto [afterW, ew] = std::from_chars(size.data(), end, w);
            // For "2400x1080" the first read stops at the x with w = 2400, and the second starts
            // just after it and must reach the end. The test against `end` comes before the
            // dereference, so a bare "2400" is refused without reading past the text.
            bool parsed = ew == std::errc() && afterW != end && *afterW == 'x';
            if (parsed) {
                auto [afterH, eh] = std::from_chars(afterW + 1, end, h);
                parsed = eh == std::errc() && afterH == end;
            }
            if (!parsed) throw CLI::ValidationError("--size", "expected WxH, e.g. 2400x1080");
            // from_chars takes a minus sign for an int, so "-5x100" parses and is turned away only
            // here.
            if (w < 16 || h < 16 || w > 16384 || h > 16384)
                throw CLI::ValidationError(
                    "--size", "width and height must be whole numbers from 16 to 16384 pixels");
            run.width = w, run.height = h;
            // Tested only when --size was given, so --fullscreen alone is accepted.
            if (window.fullscreen)
                throw CLI::ValidationError("--fullscreen",
                                           "fills the display at its own size; leave out --size "
                                           "(or --fullscreen, for a window of that size)");
        }
        if (!run.as.empty() && run.sceneFile.empty())
            throw CLI::ValidationError("--as", "goes with --scene-file");
        for (const std::string& s : screenshots) {
            // The entry is added first and filled in place. A text that does not parse throws, so
            // an entry left unfilled never reaches the run.
            window.screenshots.emplace_back();
            if (!throttle::ParseScreenshot(s, window.screenshots.back()))
                throw CLI::ValidationError(
                    "--screenshot",
                    "expected FRAME:PATH with FRAME from 1 to 1000000000, e.g. 60:out.png");
        }
        // Comes after the window test above, which may have set `headless` itself, so a program
        // without the window can run a benchmark with no --headless on its command line.
        if (!bench.empty() && !headless) throw CLI::ValidationError("--bench", "needs --headless");
        if (window.replaceRecord && window.record.empty())
            throw CLI::ValidationError("--record-replace", "goes with --record");
        // Reached with --headless in a program that does have the window; one without it has
        // already refused these options above.
        if (headless && (!screenshots.empty() || !window.record.empty()))
            throw CLI::ValidationError("--screenshot and --record", "need the window");
        // Needs `port` already read. It fills run.network and may also choose the scene. A null
        // `connect` says that the option was absent, which is how the client role is told from an
        // offline run.
        if (std::string problem = throttle::ParseNetworkOptions(
                server, host, connectOption->count() ? &connect : nullptr, port, run);
            !problem.empty())
            throw CLI::ValidationError(problem);
        // Runs once the screenshots are parsed, so that their paths are compared too, and before
        // any output is opened. An output that is also an input would otherwise be emptied or
        // replaced by the run that reads it.
        if (std::string clash = throttle::OutputClash(Outputs(run, window), Inputs(run));
            !clash.empty())
            throw CLI::ValidationError(clash);
        if (server && headless) throw CLI::ValidationError("--server", "runs headless already");
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help as a ParseError with exit code 0; app.exit prints the help text and
        // returns that code, so asking for help does not count as a failure.
        if (e.get_exit_code() == 0) return app.exit(e);
        // The message can quote text from the command line, so it is escaped before it goes to the
        // terminal.
        std::fprintf(stderr, "throttle: %s\n", engine::EscapeText(e.what()).c_str());
        return 2;
    }

    // Must come before the list, which walks the registry, and before any scene is loaded, since
    // scenes are built from the registered component types.
    RegisterAllTypes(engine::Registry::Get());
    if (list) {
        throttle::ListComponents();
        return 0;
    }
    // Looked up only after --list has returned, so listing the components works without a content
    // folder.
    if (run.contentDir.empty()) run.contentDir = throttle::FindContentDir(argv[0]);
    // With the error_code form, a path that cannot be examined counts as no folder and gets the
    // line below, where the other form would throw out of main.
    if (std::error_code ec; !std::filesystem::is_directory(run.contentDir, ec)) {
        std::fprintf(stderr, "throttle: there is no content folder %s\n",
                     engine::EscapeText(run.contentDir.string()).c_str());
        return 2;
    }
    if (!bench.empty()) return throttle::RunReflevel(run);
    if (server) {
        // A dedicated server keeps to the wall clock until it is stopped.
        if (frames->count() == 0) run.frames = 0;
        // In RunHeadless, 0 frames means no end only together with real time; without this line
        // the loop would not run a single frame. Real time also installs the SIGINT and SIGTERM
        // handlers that end the run after its current frame.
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
    // A recording is played back as scripted input applied by frame number, so recording fixes the
    // game time of a frame even when --dt was not given. With real frame times the same frame
    // number would fall at another moment of the game.
    window.fixedStep = dt->count() > 0 || !window.record.empty();
    return throttle::RunWindowed(run, window);
}
