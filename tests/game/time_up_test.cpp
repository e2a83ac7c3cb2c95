// A time-out is a loss: once "TIME UP" shows, the player's car cannot be driven any more.
// Level 1 as the level tool made it, with its clock cut to a few seconds, driven with the
// throttle held from the first frame to the last, by keys and on the touch pedals, at the
// frame rates players have.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/run_fixture.h"

namespace {

using nlohmann::json;

constexpr double kClock = 4;  // seconds on the level's countdown

struct HeldThrottle {
    const char* name;
    const char* input;  // held from frame 1 to the end of the run
    double dt;
};

void PrintTo(const HeldThrottle& h, std::ostream* os) {
    *os << h.name;
}

// The gas pedal's middle at 1280x720 (from the bottom left), as the touch drives press it.
const HeldThrottle kHeld[] = {
    {"Keys60Hz", R"({"frame": 1, "down": "up"})", 1.0 / 60},
    {"Keys120Hz", R"({"frame": 1, "down": "up"})", 1.0 / 120},
    {"Touch60Hz", R"({"frame": 1, "touch": 1, "phase": "began", "x": 1159, "y": 161})", 1.0 / 60},
    {"Touch120Hz", R"({"frame": 1, "touch": 1, "phase": "began", "x": 1159, "y": 161})", 1.0 / 120},
};

class TimeUpTest : public testing_support::RunTest,
                   public ::testing::WithParamInterface<HeldThrottle> {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        options.contentDir = THROTTLE_CONTENT_DIR;
        json scene = SceneOf("1");
        bool found = false;
        for (json& o : scene["objects"])
            if (o["name"] == "Countdown") {
                o["components"][0]["timeLeft"] = kClock;
                found = true;
            }
        ASSERT_TRUE(found) << "level 1 has a countdown";
        PlayAs(scene, "1");
        options.input = Write("held.jsonl", std::string(GetParam().input) + "\n");
        options.dt = GetParam().dt;
    }
    // The state after `seconds` of game time.
    json At(double seconds) {
        options.frames = std::llround(seconds / options.dt);
        EXPECT_EQ(throttle::RunHeadless(options), 0);
        ExpectNoErrorLines();
        return Dump();
    }
    static std::vector<float> Position(const json& dump) {
        return Object(dump, "Car")["position"].get<std::vector<float>>();
    }
    static float Speed(const json& dump) {
        std::vector<float> v = ComponentOf(Object(dump, "Car"), "Rigidbody")["velocity"];
        return std::hypot(v[0], v[1], v[2]);
    }
};

TEST_P(TimeUpTest, HeldThrottleNoLongerMovesTheCarAfterTimeUp) {
    json start = At(0.1);
    json before = At(kClock - 0.2);
    EXPECT_FALSE(Object(before, "HUD/Time Up")["activeSelf"]);
    // Until then the held throttle drives.
    std::vector<float> p0 = Position(start), p1 = Position(before);
    EXPECT_GT(std::hypot(p1[0] - p0[0], p1[2] - p0[2]), 10) << "driven before time-up";
    EXPECT_GT(Speed(before), 5);

    json stopped = At(kClock + 3);
    EXPECT_TRUE(Object(stopped, "HUD/Time Up")["activeSelf"]);
    EXPECT_EQ(ComponentOf(Object(stopped, "Car"), "ControlsLock")["locked"], true);
    EXPECT_FALSE(Object(stopped, "HUD/Timer Panel")["activeSelf"]) << "no count below zero";
    EXPECT_LT(Speed(stopped), 0.05f);

    // Two more seconds with the throttle still held: the car stays where it stopped.
    json later = At(kClock + 5);
    std::vector<float> p2 = Position(stopped), p3 = Position(later);
    EXPECT_LT(std::hypot(p3[0] - p2[0], p3[2] - p2[2]), 0.02f);
    EXPECT_LT(Speed(later), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Held, TimeUpTest, ::testing::ValuesIn(kHeld),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
