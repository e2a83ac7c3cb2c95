// The game's own content played through the headless runner: every scene loads cleanly,
// the game opens on the splash and a player gets from there through a level and back out
// of the game, a scripted drive goes from the menu through level 1 to the goal, and one
// into the lake comes back at the last checkpoint; the pickup levels are finished by car
// and by motorbike, on keys and on the on-screen controls.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "app/runner.h"
#include "engine/reflect.h"
#include "game/RegisterTypes.h"
#include "tests/engine/run_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class PlaythroughTest : public testing_support::RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        options.contentDir = THROTTLE_CONTENT_DIR;
    }
};

TEST_F(PlaythroughTest, EverySceneOfTheBuildListLoadsWithoutErrors) {
    json build = json::parse(Read(fs::path(THROTTLE_CONTENT_DIR) / "build.json"));
    ASSERT_GE(build["scenes"].size(), 4u);
    for (size_t i = 0; i < build["scenes"].size(); ++i) {
        options.scene = std::to_string(i);
        options.frames = 30;
        ASSERT_EQ(throttle::RunHeadless(options), 0) << build["scenes"][i];
        for (auto& e : Trace())
            if (e["event"] == "log") {
                EXPECT_NE(e["level"], "error") << build["scenes"][i] << ": " << e["text"];
            }
    }
}

class JourneyTest : public PlaythroughTest {
  protected:
    // Plays a drive of tests/drives from the start scene; the scenes loaded, in order, as
    // "name" or "name (additive)". Fails on an error line or when the game does not quit.
    std::vector<std::string> Play(const char* drive) {
        options.input = fs::path(THROTTLE_TEST_SCENES).parent_path() / "drives" / drive;
        options.frames = 900;
        EXPECT_EQ(throttle::RunHeadless(options), 0);
        std::vector<std::string> loads;
        bool quit = false;
        for (auto& e : Trace()) {
            if (e["event"] == "scene_loaded")
                loads.push_back(e["scene"].get<std::string>() +
                                (e["mode"] == "additive" ? " (additive)" : ""));
            if (e["event"] == "quit") quit = true;
            if (e["event"] == "log") {
                EXPECT_NE(e["level"], "error") << e["text"];
            }
        }
        EXPECT_TRUE(quit) << drive;
        return loads;
    }
};

TEST_F(JourneyTest, FromTheSplashThroughLevelOneBackToTheMenuAndOut) {
    std::vector<std::string> loads = Play("splash-level-back-quit.jsonl");
    EXPECT_EQ(loads, (std::vector<std::string>{"Splash", "levelMenu", "LoadScreen", "levelMenuB",
                                               "LoadScreen", "1", "LoadScreen", "levelMenuB",
                                               "LoadScreen", "levelMenu"}));
    // The splash waited its four seconds of game time.
    for (auto& e : Trace())
        if (e["event"] == "scene_loaded" && e["scene"] == "levelMenu") {
            EXPECT_NEAR(e["time"].get<double>(), 4.0, 0.05);
            break;
        }
}

TEST_F(JourneyTest, ATapSkipsTheSplashAndEveryExtraLeadsBackToTheMenu) {
    std::vector<std::string> loads = Play("splash-extras-quit.jsonl");
    EXPECT_EQ(loads, (std::vector<std::string>{"Splash", "levelMenu", "Showroom", "LoadScreen",
                                               "levelMenu", "Map", "levelMenu", "Paddock",
                                               "4 (additive)", "LoadScreen", "LoadScreen",
                                               "levelMenuB", "LoadScreen", "levelMenu"}));
}

TEST_F(JourneyTest, TheMenusAndExtrasWorkAfterLeavingAPausedLevel) {
    std::vector<std::string> loads = Play("paused-level-back.jsonl");
    EXPECT_EQ(loads,
              (std::vector<std::string>{"Splash", "levelMenu", "LoadScreen", "levelMenuB",
                                        "LoadScreen", "1", "LoadScreen", "levelMenuB", "LoadScreen",
                                        "levelMenu", "Showroom", "levelMenu"}));
    // Game time stood still from the pause on, through the menu and the showroom.
    double pausedAt = -1, lastLoad = -1;
    for (auto& e : Trace()) {
        if (e["event"] == "log" && e["text"] == "Pause status set to True") pausedAt = e["time"];
        if (e["event"] == "scene_loaded") lastLoad = e["time"];
    }
    ASSERT_GT(pausedAt, 0);
    EXPECT_NEAR(lastLoad, pausedAt, 1e-9);
}

TEST_F(PlaythroughTest, FromTheMenuThroughLevelOneToTheGoal) {
    options.input = fs::path(THROTTLE_TEST_SCENES).parent_path() / "drives" / "level1-goal.jsonl";
    options.scene = "0";  // the first screen: the drive begins there, past the splash
    options.frames = 1320;
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    std::vector<std::string> loads, asked;
    int goalRequestFrame = 0;
    for (auto& e : Trace()) {
        if (e["event"] == "scene_loaded") loads.push_back(e["scene"]);
        if (e["event"] == "loading_screen") asked.push_back(e["scene"]);
        if (e["event"] == "scene_load_request" && e.contains("buildIndex"))
            goalRequestFrame = e["frame"];
        if (e["event"] == "log") {
            EXPECT_NE(e["level"], "error") << e["text"];
        }
    }
    // The first screen, the car levels' menu, the level, then build index 1 from the goal.
    EXPECT_EQ(loads, (std::vector<std::string>{"levelMenu", "LoadScreen", "levelMenuB",
                                               "LoadScreen", "1", "levelMenuB"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"levelMenuB", "1"}));
    EXPECT_GT(goalRequestFrame, 200);
}

TEST_F(PlaythroughTest, AFallIntoTheLakeReturnsTheCarToTheLastCheckpoint) {
    options.input = fs::path(THROTTLE_TEST_SCENES).parent_path() / "drives" / "level1-death.jsonl";
    options.scene = "3";  // level "1"
    options.frames = 600;
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    json dump = json::parse(Read(options.dump));
    EXPECT_EQ(dump["scenes"][0]["name"], "1");
    // The first checkpoint was taken, the others wait.
    EXPECT_TRUE(Object(dump, "Checkpoints/Checkpoint 1").is_null());
    EXPECT_FALSE(Object(dump, "Checkpoints/Checkpoint 2").is_null());
    json car = Object(dump, "Car");
    ASSERT_FALSE(car.is_null());
    std::vector<float> p = car["position"];
    EXPECT_NEAR(p[0], 0, 0.5);
    EXPECT_NEAR(p[2], 80, 2.0);  // checkpoint 1 stands 80 m down the road
    EXPECT_GT(p[1], -0.5);       // on the road, not in the water
    std::vector<float> v = ComponentOf(car, "Rigidbody")["velocity"];
    EXPECT_LT(std::hypot(v[0], v[1], v[2]), 2.0f);
    std::vector<float> respawnAt = ComponentOf(car, "respawn")["startPos"];
    EXPECT_NEAR(respawnAt[2], 80, 0.01);
}

// ---------------------------------------------------------------- pickup levels

struct PickupDrive {
    const char* file;  // in tests/drives, made by tools/drive_maker
    const char* level;
    double dt;
    const char* vehicle;
    int pickups;
    const char* next;  // the scene the last pickup loads
};

const PickupDrive kPickupDrives[] = {
    {"pickup-car-keys-60hz.jsonl", "PickupCar", 1.0 / 60, "Car", 28, "levelMenuMo"},
    {"pickup-car-touch-120hz.jsonl", "PickupCar", 1.0 / 120, "Car", 28, "levelMenuMo"},
    {"pickup-bike-keys-120hz.jsonl", "PickupBike", 1.0 / 120, "Bike", 10, "Win"},
    {"pickup-bike-touch-60hz.jsonl", "PickupBike", 1.0 / 60, "Bike", 10, "Win"},
};

class PickupPlaythroughTest : public PlaythroughTest,
                              public ::testing::WithParamInterface<PickupDrive> {};

TEST_P(PickupPlaythroughTest, TheDriveCollectsEveryPickupAndEndsOnTheNextScene) {
    const PickupDrive& d = GetParam();
    options.input = fs::path(THROTTLE_TEST_SCENES).parent_path() / "drives" / d.file;
    options.scene = d.level;
    options.dt = d.dt;
    options.frames = static_cast<int64_t>(60 / d.dt);
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    std::vector<std::string> loads;
    int64_t requested = 0;
    for (auto& e : Trace()) {
        if (e["event"] == "scene_loaded") loads.push_back(e["scene"]);
        if (e["event"] == "scene_load_request") requested = e["frame"];
        if (e["event"] == "log") {
            EXPECT_NE(e["level"], "error") << e["text"];
        }
    }
    EXPECT_EQ(loads, (std::vector<std::string>{d.level, d.next}));
    ASSERT_GT(requested, 0);

    // The frame the last pickup was taken: every one gone, the count and the message up.
    options.frames = requested;
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    json dump = Dump();
    EXPECT_EQ(ComponentOf(Object(dump, "HUD/Count"), "Text")["fields"]["text"],
              "Count; " + std::to_string(d.pickups));
    EXPECT_EQ(ComponentOf(Object(dump, "HUD/Win"), "Text")["fields"]["text"], "--You Win--");
    for (int i = 1; i <= d.pickups; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Pickups/Pickup %02d", i);
        EXPECT_EQ(Object(dump, name)["activeSelf"], false) << name;
    }
    std::vector<float> q = Object(dump, d.vehicle)["rotation"];
    EXPECT_GT(1 - 2 * (q[0] * q[0] + q[2] * q[2]), 0.7f) << "on its wheels";
}

INSTANTIATE_TEST_SUITE_P(Drives, PickupPlaythroughTest, ::testing::ValuesIn(kPickupDrives),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
