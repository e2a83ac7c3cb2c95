// Scripted input: what a script may name (keys, buttons, axes, fingers) and how the
// recorder keeps what it wrote when the disk refuses more.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/core/input_state.h"
#include "platform/headless/input_script.h"

namespace {
namespace fs = std::filesystem;

// The large numbers test narrowing: 4294967296 is 2^32 and would become finger 0 in 32 bits, and
// 1e300 and 1e39 are beyond a float (about 3.4e38). The last four cases are accepted: a key name
// with capitals, button 19, finger 9 and an axis value of -1.
TEST(InputScriptTest, UnknownNamesAndOutOfRangeValuesNameTheLine) {
    struct Case {
        const char* line;
        const char* error;  // "" when the line is fine
    } cases[] = {
        {R"({"frame": 1, "press": "spcae"})", R"("spcae" is not a key or button name)"},
        {R"({"frame": 1, "down": "joystick button 20"})", "is not a key or button name"},
        {R"({"frame": 1, "up": "mouse 3"})", "is not a key or button name"},
        {R"({"frame": 1, "touch": 10, "phase": "began", "x": 1, "y": 2})",
         "finger ids run from 0 to 9"},
        {R"({"frame": 1, "touch": -1, "phase": "began", "x": 1, "y": 2})", "finger ids run"},
        {R"({"frame": 1, "touch": 4294967296, "phase": "began", "x": 1, "y": 2})",
         "finger ids run"},
        {R"({"frame": 1, "touch": 0, "phase": "began", "x": 1e300, "y": 2})",
         "a touch needs \"x\" and \"y\" in pixels"},
        {R"({"frame": 1, "axis": "Horizontal", "value": 2})", "a \"value\" from -1 to 1"},
        {R"({"frame": 1, "pointer": [1e39, 0]})", "\"pointer\" takes [x, y]"},
        {R"({"frame": 1, "press": "p", "press": "q"})", "the key \"press\" appears twice"},
        {R"({"frame": 1, "press": "Left Shift"})", ""},
        {R"({"frame": 1, "down": "joystick button 19"})", ""},
        {R"({"frame": 1, "touch": 9, "phase": "ended", "x": 0, "y": 0})", ""},
        {R"({"frame": 1, "axis": "joystick axis 5", "value": -1})", ""},
    };
    for (const Case& c : cases) {
        engine::InputScript script;
        std::string error;
        bool ok = script.Parse(std::string("# first line\n") + c.line + "\n", "drive.jsonl", error);
        EXPECT_EQ(ok, !*c.error) << c.line << ": " << error;
        if (*c.error) {
            // rfind from position 0 can match nowhere but at the start.
            EXPECT_EQ(error.rfind("drive.jsonl:2: ", 0), 0u) << error;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.line << ": " << error;
        }
    }
}

// Parse takes an axis name without knowing the bindings, so "Horzontal" gets through it; CheckAxes
// then looks the name up. Case doesn't matter, and joystick axis 0 is known though no binding was
// set for it.
TEST(InputScriptTest, AxesAreCheckedAgainstTheBindings) {
    engine::InputState input;
    engine::AxisBinding steer;
    steer.name = "Steer";
    input.SetBindings({steer}, {});
    struct Case {
        const char* axis;
        bool known;
    } cases[] = {{"Steer", true},
                 {"steer", true},
                 {"joystick axis 0", true},
                 {"Horzontal", false},
                 {"joystick axis 6", false}};
    for (const Case& c : cases) {
        engine::InputScript script;
        std::string error;
        ASSERT_TRUE(
            script.Parse(std::string(R"({"frame": 3, "axis": ")") + c.axis + R"(", "value": 0.5})",
                         "drive.jsonl", error))
            << error;
        EXPECT_EQ(script.CheckAxes(input, error), c.known) << c.axis;
        if (!c.known) {
            EXPECT_NE(error.find(std::string("drive.jsonl:1: there is no axis \"") + c.axis),
                      std::string::npos)
                << error;
        }
    }
}

TEST(InputRecorderTest, AFullDiskStopsTheRecordingAndKeepsWhatWasWritten) {
    fs::path file = fs::temp_directory_path() /
                    ("throttle-record-" + std::to_string(std::random_device{}()) + ".jsonl");
    {
        engine::InputRecorder recorder(file);
        ASSERT_TRUE(recorder.ok()) << recorder.error();
        recorder.Write(1, {{"down", "up"}});
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // Only the soft limit is lowered: a process may raise that again up to its hard limit
        // without special rights.
        rlimit limit = old;
        limit.rlim_cur = 40;  // the disk fills up within the next line
        // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG, whose
        // text is the "File too large" expected below.
        auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
        recorder.Write(2, {{"touch", 0}, {"phase", "began"}, {"x", 100.5}, {"y", 200.25}});
        // The limit holds for the whole process, so it is lifted before the checks print anything.
        // The third write then has room again and is held back by the recorder's stopped state
        // alone.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        EXPECT_FALSE(recorder.ok());
        EXPECT_EQ(recorder.error(), "File too large");
        recorder.Write(3, {{"up", "up"}});  // stopped: writes nothing more
    }
    engine::InputScript script;
    std::string error;
    EXPECT_TRUE(script.Load(file, error)) << "the lines before the failure still read: " << error;
    // Frame 1 is the last one read: neither a cut-off piece of frame 2 nor the later write of
    // frame 3 reaches the script.
    EXPECT_EQ(script.lastFrame(), 1);

    engine::InputRecorder again(file);
    EXPECT_FALSE(again.ok()) << "an existing recording is never replaced unasked";
    EXPECT_EQ(again.error(), "the file exists already");
    engine::InputRecorder replaced(file, /*replace=*/true);
    EXPECT_TRUE(replaced.ok());
    fs::remove(file);
}

}  // namespace
