// The level fixture scenes played by the headless runner (the `throttle` program) with
// scripted input: the trace and the dump show each rule's outcome.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kContent = THROTTLE_TEST_SCENES;

struct Outcome {
    int exitCode = -1;
    std::vector<json> trace;
    json dump;

    // Trace events of one kind.
    std::vector<json> Events(const std::string& name) const {
        std::vector<json> out;
        for (const json& e : trace)
            if (e["event"] == name) out.push_back(e);
        return out;
    }
    // The dumped object at `path`, or null.
    json Object(const std::string& path) const {
        for (const json& o : dump["objects"])
            if (o["path"] == path) return o;
        return nullptr;
    }
    // The dumped component of `type` on the object at `path`, or null.
    json Component(const std::string& path, const std::string& type) const {
        json o = Object(path);
        if (o.is_null()) return nullptr;
        for (const json& c : o["components"])
            if (c["type"] == type) return c;
        return nullptr;
    }
    std::string ActiveScene() const {
        for (const json& s : dump["scenes"])
            if (s["active"] == true) return s["name"];
        return "";
    }
};

// Plays tests/scenes/level/<name>.json in the place of the build-list scene `as`, with
// <name>.input.jsonl as its input when there is one.
Outcome Play(const std::string& name, const std::string& as, int frames, const std::string& dt) {
    std::random_device rd;
    fs::path dir = fs::temp_directory_path() / ("throttle-level-run-" + std::to_string(rd()));
    fs::create_directories(dir);
    fs::path scene = kContent / "level" / (name + ".json");
    fs::path input = kContent / "level" / (name + ".input.jsonl");
    std::string command =
        std::string("'") + THROTTLE_EXE + "' --headless --content '" + kContent.string() +
        "' --settings '" + (dir / "settings.json").string() + "' --scene-file '" + scene.string() +
        "' --as '" + as + "' --frames " + std::to_string(frames) + " --dt " + dt + " --trace '" +
        (dir / "trace.jsonl").string() + "' --dump '" + (dir / "dump.json").string() + "'";
    if (fs::exists(input)) command += " --input '" + input.string() + "'";
    Outcome run;
    run.exitCode = std::system((command + " 2>/dev/null").c_str());
    std::ifstream trace(dir / "trace.jsonl");
    for (std::string line; std::getline(trace, line);)
        run.trace.push_back(json::parse(line));
    std::ifstream dump(dir / "dump.json");
    if (dump) run.dump = json::parse(dump);
    fs::remove_all(dir);
    return run;
}

bool Active(const Outcome& run, const std::string& path) {
    json o = run.Object(path);
    return !o.is_null() && o["active"] == true;
}

bool Playing(const Outcome& run, const std::string& path) {
    return run.Component(path, "AudioSource")["isPlaying"] == true;
}

bool AnimatorOn(const Outcome& run, const std::string& path) {
    return run.Component(path, "Animator")["enabled"] == true;
}

// F goes down at frame 30 and up at frame 90 (props.input.jsonl).
TEST(LevelRunner, PropsReactToKeysTimeAndTouches) {
    Outcome early = Play("props", "level", 60, "0.0166666667");  // 1 s
    ASSERT_EQ(early.exitCode, 0);
    EXPECT_FALSE(Active(early, "Hint")) << "EBFPS's start states, F still held";
    EXPECT_TRUE(Active(early, "Music"));
    EXPECT_FALSE(Active(early, "Menu"));
    EXPECT_FALSE(early.Object("Crate").is_null());
    EXPECT_FALSE(Playing(early, "Bell")) << "its ball comes at 1.2 s";
    EXPECT_TRUE(Playing(early, "Chime")) << "rung by the player's ball at 0.7 s";
    EXPECT_FALSE(AnimatorOn(early, "Lid Box")) << "off until the player touches it";

    Outcome late = Play("props", "level", 240, "0.0166666667");  // 4 s
    ASSERT_EQ(late.exitCode, 0);
    EXPECT_TRUE(Active(late, "Hint")) << "switched by the release of F";
    EXPECT_FALSE(Active(late, "Music"));
    EXPECT_TRUE(Active(late, "Menu"));
    EXPECT_TRUE(late.Object("Crate").is_null()) << "removed 3 s after the first frame";
    EXPECT_TRUE(Playing(late, "Bell"));
    EXPECT_TRUE(late.Object("Chime").is_null()) << "gone 1.7 s after its touch";
    EXPECT_TRUE(AnimatorOn(late, "Lid Box"));
    // Seven spawn points: the marker is on the first or the second.
    json marker = late.Object("Marker")["position"];
    EXPECT_TRUE(marker == late.Object("Spawns/S1")["position"] ||
                marker == late.Object("Spawns/S2")["position"])
        << marker.dump();
}

// The vehicle falls through the checkpoint (whose pose is at x = 10, turned 90 degrees)
// into the death zone, comes back on the checkpoint's pose, falls into the goal there, and
// build index 1 follows 2 s later.
TEST(LevelRunner, AVehicleMeetsACheckpointADeathZoneAndTheGoal) {
    Outcome died = Play("checkpoints", "level", 120, "0.0166666667");  // 2 s
    ASSERT_EQ(died.exitCode, 0);
    EXPECT_TRUE(died.Object("Checkpoint").is_null());
    EXPECT_FALSE(died.Object("Death Zone").is_null());
    json car = died.Object("Car");
    EXPECT_EQ(car["position"][0], 10);
    EXPECT_EQ(car["position"][2], 0);
    EXPECT_LT(car["position"][1], 15);
    EXPECT_NEAR(car["euler"][1].get<double>(), 90, 1e-3);
    EXPECT_EQ(died.Component("Car", "Rigidbody")["angularVelocity"], json::array({0, 0, 0}));
    EXPECT_EQ(died.Component("Car", "Animator")["layers"][0]["state"], "LOSE00");
    EXPECT_EQ(died.Component("Car", "respawn")["startPos"], json::array({10, 15, 0}));

    Outcome won = Play("checkpoints", "level", 240, "0.0166666667");  // 4 s
    ASSERT_EQ(won.exitCode, 0);
    EXPECT_TRUE(won.Object("Goal").is_null());
    EXPECT_EQ(won.Component("Car", "Animator")["layers"][0]["state"], "WIN00");
    EXPECT_TRUE(won.Events("scene_load_request").empty()) << "2 s after the goal, not at once";

    Outcome next = Play("checkpoints", "level", 360, "0.0166666667");  // 6 s
    ASSERT_EQ(next.exitCode, 0);
    std::vector<json> requests = next.Events("scene_load_request");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["buildIndex"], 1);
    EXPECT_EQ(next.ActiveScene(), "result");
}

const char* const kTimedLevelObjects[] = {"BallS", "RI",   "HD",   "LF", "RH", "CT",  "CM",
                                          "RT",    "CamB", "CamM", "CB", "PS", "PS2", "E1",
                                          "E2",    "E3",   "E4",   "E5", "E6"};

std::string Label(const Outcome& run) {
    return run.Component("Canvas/Timer", "Text")["fields"]["text"];
}

TEST(LevelRunner, ATimedLevelRunsOutAndSwitchesItsObjects) {
    Outcome running = Play("timed", "level", 60, "0.0166666667");  // 1 s of the 3
    ASSERT_EQ(running.exitCode, 0);
    EXPECT_EQ(Label(running), "Time Left:2");
    EXPECT_FALSE(Active(running, "Time Up"));
    for (const char* name : kTimedLevelObjects)
        EXPECT_TRUE(Active(running, std::string("Level/") + name)) << name;

    Outcome out = Play("timed", "level", 300, "0.0166666667");  // 5 s
    ASSERT_EQ(out.exitCode, 0);
    EXPECT_EQ(Label(out), "Time Left:-2");
    EXPECT_TRUE(Active(out, "Time Up"));
    for (const char* name : kTimedLevelObjects)
        EXPECT_FALSE(Active(out, std::string("Level/") + name)) << name;
    EXPECT_TRUE(out.Events("scene_load_request").empty()) << "a time-out loads nothing";
}

// A scene mistake never ends the game: the countdown reaches for an object a timed removal
// took away, stops with one error line, and the run plays to its last frame.
TEST(LevelRunner, ACountdownWhoseObjectWasRemovedStopsAndTheRunGoesOn) {
    Outcome run = Play("removed", "level", 300, "0.0166666667");  // 5 s
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.dump["frame"], 300);
    std::vector<json> errors;
    for (const json& e : run.Events("log"))
        if (e["level"] == "error") errors.push_back(e);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["text"],
              "object \"Countdown\", component \"CountDown13\", field \"E6\": not set, or its "
              "target was destroyed; the component stops");
    EXPECT_TRUE(run.Object("Level/E6").is_null());
    EXPECT_EQ(run.Component("Countdown", "CountDown13")["stopped"], true);
    EXPECT_EQ(Label(run), "Time Left:0") << "the label stops with the countdown";
    EXPECT_TRUE(Active(run, "Time Up"));
}

TEST(LevelRunner, HealthDrainsToZeroAndTheLevelLoadsAgain) {
    // Frames of 1/4 s: the manager starts in frame 1 and ticks at 1.25 s, 2.25 s, ... The
    // crate takes the pickup in the first second: 190, so the 95th tick (95.25 s, frame 381)
    // reaches 0.
    Outcome before = Play("health", "level", 380, "0.25");
    ASSERT_EQ(before.exitCode, 0);
    EXPECT_TRUE(before.Events("scene_load_request").empty());
    EXPECT_TRUE(before.Object("Health Pickup").is_null()) << "taken by the crate";
    EXPECT_EQ(before.Component("Rules", "PlayerManager")["health"], 2);
    EXPECT_EQ(before.Component("Canvas/Health", "Slider")["value"], 2);

    Outcome run = Play("health", "level", 386, "0.25");
    ASSERT_EQ(run.exitCode, 0);
    std::vector<json> requests = run.Events("scene_load_request");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["buildIndex"], 2) << "the level itself";
    EXPECT_EQ(requests[0]["frame"], 381);
    std::vector<json> loads = run.Events("scene_loaded");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[1]["scene"], "level");
    // One second into the reloaded level: 100 again, the pickup (back with the level) taken
    // once more, less one tick; the bar clamps 188 to its range.
    EXPECT_EQ(run.Component("Rules", "PlayerManager")["health"], 188);
    EXPECT_EQ(run.Component("Canvas/Health", "Slider")["value"], 100);
}

// A ball falls through a zone that waits for another tag into one that takes its tag.
TEST(LevelRunner, WinAndGameOverZonesLoadTheirScenes) {
    const std::pair<const char*, const char*> cases[] = {{"win", "Win"},
                                                         {"gameover", "Game Over B"}};
    for (const auto& [scene, result] : cases) {
        SCOPED_TRACE(scene);
        Outcome run = Play(scene, "level", 120, "0.0166666667");
        ASSERT_EQ(run.exitCode, 0);
        std::vector<json> requests = run.Events("scene_load_request");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0]["scene"], result);
        EXPECT_EQ(run.ActiveScene(), result);
    }
}

}  // namespace
