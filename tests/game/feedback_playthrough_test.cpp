// What a player hears and sees when driving through a level's arches, played through the
// runner with real physics: at a checkpoint a chime and the "CHECKPOINT" sign for a moment,
// at the goal the fanfare, the clock stopped there, and that time on the menu the goal
// leads to. Level 1 as the level tool made it and level 4 as written by hand, with the car
// put a short run before the arch, driven with the throttle held, by keys and on the touch
// pedals. The win animation lifts the whole car, body and tyres, in level 1 and in the
// "Proving Ground" (written by hand, the keyboard car whose wheels place their tyres).
#include <gtest/gtest.h>

#include <cmath>

#include "level/respawn.h"
#include "navigation/LevelRecord.h"
#include "tests/engine/run_fixture.h"

namespace {

using nlohmann::json;

struct Approach {
    const char* name;
    const char* level;
    const char* zone;  // the arch's object path
    json carAt;        // [x, z]: a short run before it, facing it
    double yaw;
    const char* input;  // held from frame 1
    double dt;
    const char* looks;  // where the body and tyres hang under "Car"
};

void PrintTo(const Approach& a, std::ostream* os) {
    *os << a.name;
}

constexpr const char* kKeys = R"({"frame": 1, "down": "up"})";
// The gas pedal's middle at 1280x720, from the bottom left.
constexpr const char* kPedal = R"({"frame": 1, "touch": 1, "phase": "began", "x": 1159, "y": 161})";

// Level 1's checkpoint 1 stands at (0, 80) facing +z, its goal at (100.8, 396.2) turned 30
// degrees; level 4's (written by hand) checkpoint 1 at (20.2, 125.3) turned 30 degrees.
const Approach kApproaches[] = {
    {"CheckpointKeys60Hz", "1", "Checkpoints/Checkpoint 1", {0, 60}, 0, kKeys, 1.0 / 60, ""},
    {"CheckpointTouch120Hz", "1", "Checkpoints/Checkpoint 1", {0, 60}, 0, kPedal, 1.0 / 120, ""},
    {"GoalKeys120Hz", "1", "Goal", {88.3, 374.6}, 30, kKeys, 1.0 / 120, ""},
    {"GoalTouch60Hz", "1", "Goal", {88.3, 374.6}, 30, kPedal, 1.0 / 60, ""},
    {"Level4CheckpointKeys120Hz",
     "4",
     "Checkpoints/Checkpoint 1",
     {14.2, 114.9},
     30,
     kKeys,
     1.0 / 120,
     ""},
    {"Level4CheckpointTouch60Hz",
     "4",
     "Checkpoints/Checkpoint 1",
     {14.2, 114.9},
     30,
     kPedal,
     1.0 / 60,
     ""},
};

class FeedbackPlaythroughTest : public testing_support::RunTest,
                                public ::testing::WithParamInterface<Approach> {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        options.contentDir = THROTTLE_CONTENT_DIR;
        const Approach& a = GetParam();
        json scene = SceneOf(a.level);
        const double rad = a.yaw * 3.14159265358979 / 180;
        const double x = a.carAt[0], z = a.carAt[1];
        for (json& o : scene["objects"]) {
            if (o["name"] == "Car") {
                o["position"] = {x, 0.6, z};
                o["rotation"] = {0, a.yaw, 0};
            } else if (o["name"] == "Follow Camera") {
                o["position"] = {x - 7 * std::sin(rad), 4, z - 7 * std::cos(rad)};
                o["rotation"] = {12, a.yaw, 0};
            }
        }
        PlayAs(scene, a.level);
        options.input = Write("held.jsonl", std::string(a.input) + "\n");
        options.dt = a.dt;
    }
    // The state after `frames` frames, from a new start of the program.
    json After(int64_t frames) {
        respawn::levelMenuMo = 0;
        LevelRecord::level = LevelRecord::menu = LevelRecord::title = "";
        LevelRecord::seconds = 0;
        options.frames = frames;
        EXPECT_EQ(throttle::RunHeadless(options), 0);
        ExpectNoErrorLines();
        return Dump();
    }
    // The first frame after which the arch has been taken: coarse steps, then frame by frame.
    int64_t FrameTaken() {
        const int64_t coarse = std::llround(0.25 / options.dt),
                      limit = std::llround(8 / options.dt);
        int64_t f = coarse;
        while (f <= limit && !Object(After(f), GetParam().zone).is_null())
            f += coarse;
        EXPECT_LE(f, limit) << "the car never reached " << GetParam().zone;
        int64_t first = f - coarse + 1;
        while (first < f && !Object(After(first), GetParam().zone).is_null())
            ++first;
        return first;
    }
    static bool Playing(const json& dump, const std::string& sound) {
        return ComponentOf(Object(dump, "Feedback/" + sound), "AudioSource")["isPlaying"];
    }
    static bool Shown(const json& dump, const std::string& path) {
        return Object(dump, path)["activeSelf"];
    }
    // How far a part of the car stands above the car's own position, metres.
    static float Above(const json& dump, const std::string& part) {
        return Object(dump, "Car/" + part)["position"][1].get<float>() -
               Object(dump, "Car")["position"][1].get<float>();
    }
    int64_t Frames(double seconds) const { return std::llround(seconds / options.dt); }
};

TEST_P(FeedbackPlaythroughTest, TheArchIsHeardAndSeenAsTheCarPassesIt) {
    const int64_t taken = FrameTaken();
    json at = After(taken);
    if (std::string(GetParam().zone) == "Goal") {
        EXPECT_TRUE(Playing(at, "Fanfare"));
        EXPECT_FALSE(Playing(at, "Chime"));
        // The clock stops at the goal, not at the scene change two seconds later.
        After(taken + Frames(1.5));
        EXPECT_EQ(LevelRecord::level, "1");
        const float finish = LevelRecord::seconds;
        EXPECT_NEAR(finish, taken * options.dt, 2 * options.dt);
        // The first goal of a run leads to the car menu, which shows that time.
        json menu = After(taken + Frames(2.5));
        ASSERT_EQ(menu["scenes"][0]["name"], "levelMenuB");
        EXPECT_EQ(ComponentOf(Object(menu, "Canvas/Last Drive"), "Text")["fields"]["text"],
                  "Last drive: Level 1: Lake Loop, " + FormatDriveTime(finish));
    } else {
        EXPECT_TRUE(Playing(at, "Chime"));
        EXPECT_TRUE(Shown(at, "HUD/Checkpoint Sign"));
        EXPECT_TRUE(Shown(After(taken + Frames(1)), "HUD/Checkpoint Sign")) << "for a moment";
        EXPECT_FALSE(Shown(After(taken + Frames(1.5)), "HUD/Checkpoint Sign"));
    }
}

INSTANTIATE_TEST_SUITE_P(Arches, FeedbackPlaythroughTest, ::testing::ValuesIn(kApproaches),
                         [](const auto& info) { return std::string(info.param.name); });

// The Proving Ground's goal stands at (8, 40) facing +z.
const Approach kGoals[] = {
    {"Level1Keys120Hz", "1", "Goal", {88.3, 374.6}, 30, kKeys, 1.0 / 120, ""},
    {"Level1Touch60Hz", "1", "Goal", {88.3, 374.6}, 30, kPedal, 1.0 / 60, ""},
    {"ProvingGroundKeys60Hz", "Proving Ground", "Goal", {8, 20}, 0, kKeys, 1.0 / 60, "Model/"},
    {"ProvingGroundKeys120Hz", "Proving Ground", "Goal", {8, 20}, 0, kKeys, 1.0 / 120, "Model/"},
};

using WinAnimationTest = FeedbackPlaythroughTest;

constexpr const char* kCarParts[] = {"Body", "Tire FL", "Tire FR", "Tire RL", "Tire RR"};

TEST_P(WinAnimationTest, TheWholeCarHopsAtTheGoal) {
    const int64_t taken = FrameTaken();
    json at = After(taken);
    // At the top of its hop 0.4 s on, body and tyres together.
    json top = After(taken + Frames(0.4));
    for (const char* part : kCarParts) {
        const std::string path = std::string(GetParam().looks) + part;
        EXPECT_GT(Above(top, path) - Above(at, path), 0.3f) << path;
    }
    // Back down on the car by the end of it, the tyres on their wheels again.
    json after = After(taken + Frames(1.3));
    for (const char* part : kCarParts) {
        const std::string path = std::string(GetParam().looks) + part;
        EXPECT_NEAR(Above(after, path), Above(at, path), 0.1f) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Goals, WinAnimationTest, ::testing::ValuesIn(kGoals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
