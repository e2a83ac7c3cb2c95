// The headless runner: scripted input reaching the game, the trace and dump, determinism,
// and clear failures.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "app/runner.h"
#include "engine/dump.h"
#include "engine/input.h"
#include "engine/reflect.h"
#include "engine/scenes.h"
#include "engine/time.h"
#include "game/RegisterTypes.h"
#include "tests/engine/run_fixture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Writes what it sees of the input each frame, and quits or loads on request.
struct InputWatcher : Component {
    // One entry per sighting, each starting with the frame number, so a test can compare what was
    // seen and when in one go.
    std::vector<std::string> seen;
    // 0 means never quit.
    int quitAtFrame = 0;
    // The order of the checks is the order of entries within a frame: a click and its release in
    // one frame are listed as click, then release.
    void Tick() override {
        auto f = std::to_string(Time::frameCount());
        if (Input::GetKeyDown("p")) seen.push_back(f + " p down");
        if (Input::GetKeyUp("p")) seen.push_back(f + " p up");
        if (Input::GetMouseButtonDown(0)) {
            Vector2 m = Input::mousePosition();
            seen.push_back(f + " click " + std::to_string(int(m.x)) + "," +
                           std::to_string(int(m.y)));
        }
        if (Input::GetMouseButtonUp(0)) seen.push_back(f + " release");
        for (int i = 0; i < Input::touchCount(); ++i) {
            // Indexed by the number of the phase, so the names must stay in the order of the phase
            // values.
            static const char* names[] = {"began", "moved", "stationary", "ended", "cancelled"};
            seen.push_back(f + " touch " + names[int(Input::GetTouch(i).phase)]);
        }
        // Four characters keep the sign and one decimal of a negative value: -0.5 prints as
        // "-0.500000" and is cut to "-0.5". A resting axis adds no entry.
        if (float h = Input::GetAxis("Horizontal"); h != 0)
            seen.push_back(f + " h " + std::to_string(h).substr(0, 4));
        // Build index 1 is the scene "result" of the test content.
        if (Input::GetKeyDown("n")) SceneManager::LoadScene(1);
        if (quitAtFrame && Time::frameCount() == quitAtFrame) Application::Quit();
    }
    // The dump is how the list leaves the run: the component lives inside the runner, and the test
    // reads the file afterwards.
    void DumpState(DumpWriter& out) const override { out.Set("seen", seen); }
    static void Reflect(TypeBuilder<InputWatcher>& t) {
        t.Field("quitAtFrame", &InputWatcher::quitAtFrame);
    }
};

class RunnerTest : public testing_support::RunTest {
  protected:
    // The base goes first because Write needs the temp folder. The watcher scene then plays in the
    // place of build index 2, for 10 frames unless a test changes that.
    void SetUp() override {
        RunTest::SetUp();
        Registry::Get().Add<InputWatcher>("InputWatcher");
        options.sceneFile = Write("watch.json", R"({"objects": [{"name": "Watcher",
            "components": [{"type": "InputWatcher"}]}]})");
        options.as = "2";
        options.frames = 10;
    }
    // Reads the dump, so it is only of use after a run. If the final scene has no watcher, the
    // conversion from null throws and the test fails.
    std::vector<std::string> Seen() {
        return ComponentOf(Object(Dump(), "Watcher"), "InputWatcher")["seen"];
    }
};

TEST_F(RunnerTest, ScriptedKeysClicksAndTouchesReachTheGameOnTheirFrames) {
    // The key is written as "P" and read as "p", so case must not matter. A press lasts one frame
    // and shows its release in the next. Frame 7 has no line for the touch, which is still down
    // and so counts as stationary.
    options.input = Write("in.jsonl", R"(# a comment
{"frame": 2, "press": "P"}
{"frame": 4, "click": [100, 50]}
{"frame": 6, "touch": 3, "phase": "began", "x": 10, "y": 20}
{"frame": 8, "touch": 3, "phase": "moved", "x": 15, "y": 20}
{"frame": 9, "touch": 3, "phase": "ended", "x": 15, "y": 20}
)");
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    // A click presses and releases within its frame.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"2 p down", "3 p up", "4 click 100,50", "4 release",
                                                "6 touch began", "7 touch stationary",
                                                "8 touch moved", "9 touch ended"}));
}

TEST_F(RunnerTest, ScriptedAxisHoldsItsValue) {
    // The value is set once and stays: the run ends with frame 10, which still sees it although no
    // line names that frame.
    options.input = Write("in.jsonl", R"({"frame": 9, "axis": "Horizontal", "value": -0.5})");
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    EXPECT_EQ(Seen(), (std::vector<std::string>{"9 h -0.5", "10 h -0.5"}));
}

TEST_F(RunnerTest, TheSameRunGivesTheSameTraceAndDump) {
    // The run is long enough to take in a key press at frame 5 and a scene load at frame 9, so
    // both are part of what is compared.
    options.frames = 40;
    options.input =
        Write("in.jsonl", "{\"frame\": 5, \"press\": \"p\"}\n{\"frame\": 9, \"press\": \"n\"}\n");
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    // Both files are read before the second run, which writes to the same paths. As the two runs
    // share a process, state left over from the first would show up as a difference.
    std::string trace1 = Read(options.trace), dump1 = Read(options.dump);
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    EXPECT_EQ(Read(options.trace), trace1);
    EXPECT_EQ(Read(options.dump), dump1);
    // Guards against a hollow pass, since two empty traces would also be equal.
    EXPECT_NE(trace1.find("\"scene_loaded\""), std::string::npos);
}

TEST_F(RunnerTest, TraceRecordsLoadsAsAskedAndDoneAndTheDumpShowsTheFinalScene) {
    options.input = Write("in.jsonl", R"({"frame": 3, "press": "n"})");
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    auto trace = Trace();
    // An ASSERT, because the first three events are read by index below.
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[0]["event"], "scene_loaded");
    EXPECT_EQ(trace[0]["scene"], "level");  // the scene file stands in for build index 2
    EXPECT_EQ(trace[0]["frame"], 0);
    EXPECT_EQ(trace[1]["event"], "scene_load_request");
    EXPECT_EQ(trace[1]["buildIndex"], 1);
    EXPECT_EQ(trace[1]["frame"], 3);
    EXPECT_EQ(trace[2]["event"], "scene_loaded");
    EXPECT_EQ(trace[2]["scene"], "result");
    // The load is asked for in frame 3 and done in frame 4, so the rest of the asking frame still
    // plays in the old scene.
    EXPECT_EQ(trace[2]["frame"], 4);
    auto dump = Dump();
    EXPECT_EQ(dump["frame"], 10);
    EXPECT_EQ(dump["scenes"][0]["name"], "result");
    // Objects are listed with the parent before its child, and a path joins their names with a
    // slash.
    EXPECT_EQ(dump["objects"][0]["path"], "result root");
    EXPECT_EQ(dump["objects"][1]["path"], "result root/child");
}

TEST_F(RunnerTest, QuitEndsTheRunAndIsTraced) {
    options.sceneFile = Write("quit.json", R"({"objects": [{"name": "Watcher",
        "components": [{"type": "InputWatcher", "quitAtFrame": 4}]}]})");
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    EXPECT_EQ(Trace().back()["event"], "quit");
    // The run ends with the frame that asked to quit and does not play on to the 10 frames
    // allowed. The dump is still written.
    EXPECT_EQ(Dump()["frame"], 4);
}

TEST_F(RunnerTest, BadInputExitsWithTwo) {
    struct Case {
        const char* what;
        // Changes a copy of the fixture's options, which would run cleanly as they are, so that
        // one thing is wrong per case.
        std::function<void(throttle::RunOptions&)> setup;
    } cases[] = {
        {"unknown scene",
         [](auto& o) {
             o.sceneFile.clear();
             o.as.clear();
             o.scene = "Nowhere";
         }},
        {"index out of range",
         [](auto& o) {
             o.sceneFile.clear();
             o.as.clear();
             o.scene = "99";
         }},
        {"scene file with errors",
         [this](auto& o) { o.sceneFile = Write("bad.json", R"({"objects": [{"name": 1}]})"); }},
        {"missing scene file", [this](auto& o) { o.sceneFile = dir / "nothing.json"; }},
        {"bad --as", [](auto& o) { o.as = "Nowhere"; }},
        {"bad script line",
         [this](auto& o) { o.input = Write("in.jsonl", "{\"frame\": 0, \"press\": \"p\"}\n"); }},
        {"script not JSON", [this](auto& o) { o.input = Write("in.jsonl", "press p at 3\n"); }},
        {"two kinds on one line",
         [this](auto& o) {
             // A line may hold one kind of input only; "press" and "up" together are refused, not
             // played in some order.
             o.input = Write("in.jsonl", R"({"frame": 1, "press": "p", "up": "q"})");
         }},
        {"touch without phase",
         [this](auto& o) {
             o.input = Write("in.jsonl", R"({"frame": 1, "touch": 0, "x": 1, "y": 2})");
         }},
        {"unwritable trace",
         [this](auto& o) { o.trace = (dir / "no" / "such" / "dir" / "t").string(); }},
    };
    for (auto& c : cases) {
        // A fresh copy for each case, so that one case's bad setting cannot be the reason the next
        // one fails.
        throttle::RunOptions o = options;
        c.setup(o);
        // The capture starts just before the run and is fetched right after it, so the text
        // belongs to this case alone.
        testing::internal::CaptureStderr();
        int code = throttle::RunHeadless(o);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 2) << c.what;
        // The exit code alone does not say that the user was told anything; the message must be
        // there too, under the program's name.
        EXPECT_NE(err.find("throttle: "), std::string::npos) << c.what << ": " << err;
    }
}

TEST_F(RunnerTest, PlaysTheStartSceneOfTheGameContent) {
    // Drops everything the fixture had set, so no scene is named and the content itself decides
    // what opens. The settings and dump paths are then put back into the temp folder.
    options = {};
    options.contentDir = THROTTLE_CONTENT_DIR;
    options.settingsFile = dir / "settings.json";
    options.frames = 5;
    options.dump = (dir / "dump.json").string();
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    EXPECT_EQ(Dump()["scenes"][0]["name"], "Splash");
}

// The build list's "start" picks the scene the game opens on without moving build indices;
// a named --scene still wins, and a bad entry is one error line and build index 0.
TEST_F(RunnerTest, TheBuildListNamesTheSceneTheGameOpensOn) {
    struct Case {
        const char* name;
        // The text goes into the file as it stands, so a name carries its own quotes. The bare 2
        // in the last case would be "intro" if it were taken as an index; the expected "menu"
        // shows that only names count.
        const char* start;  // the "start" entry as JSON text, "" for none
        const char* scene;  // --scene
        const char* opens;
        bool error;
    } cases[] = {
        {"no start entry", "", "", "menu", false},
        {"start entry", R"("intro")", "", "intro", false},
        {"--scene by index wins", R"("intro")", "0", "menu", false},
        {"--scene by name wins", R"("intro")", "level", "level", false},
        {"unknown start scene", R"("outro")", "", "menu", true},
        {"start not a name", "2", "", "menu", true},
    };
    for (const Case& c : cases) {
        // Each case gets a content folder of its own, named after the case, so no build list is
        // left over from the one before.
        fs::path content = dir / c.name;
        fs::create_directories(content);
        for (const char* scene : {"menu", "level", "intro"})
            std::ofstream(content / (std::string(scene) + ".json"))
                << R"({"objects": [{"name": ")" << scene << R"("}]})";
        // The "start" entry brings its own comma, and an empty string leaves out both, so the file
        // is valid JSON either way.
        std::ofstream(content / "build.json")
            << "{" << (*c.start ? std::string("\"start\": ") + c.start + ", " : "")
            << R"("scenes": ["menu.json", "level.json", "intro.json"]})";
        // The fixture's scene file would otherwise be played whatever the build list says.
        options.sceneFile.clear();
        options.as.clear();
        options.contentDir = content;
        options.scene = c.scene;
        options.frames = 2;
        // A bad start entry is not fatal: the run still ends with 0 and the fault shows only in
        // the trace.
        ASSERT_EQ(throttle::RunHeadless(options), 0) << c.name;
        EXPECT_EQ(Dump()["scenes"][0]["name"], c.opens) << c.name;
        bool error = false;
        for (auto& e : Trace())
            if (e["event"] == "log" && e["level"] == "error") {
                error = true;
                // The line must name the file to mend, not just say that a scene was not found.
                EXPECT_NE(e["text"].get<std::string>().find("build.json"), std::string::npos)
                    << e["text"];
            }
        // Checked in both directions, so a good build list must also produce no error line.
        EXPECT_EQ(error, c.error) << c.name;
    }
}

}  // namespace
