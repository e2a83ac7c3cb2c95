// Level 1 paused and resumed through the runner with the game's own pause prefab: P, a
// pad button, the on-screen button and the panel's resume button; while paused the car,
// the clock and game time stand still.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/runner.h"
#include "tests/engine/run_fixture.h"

namespace {

using nlohmann::json;

// What a run of level 1 ended with.
struct Snapshot {
    double time = 0, timeScale = 0;
    std::vector<float> car;
    std::string timer;
    bool panelShown = false;
    std::vector<std::string> pauseLines;  // "True" / "False", in order
};

class LevelPauseTest : public testing_support::RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        options.contentDir = THROTTLE_CONTENT_DIR;
        options.scene = "3";  // level "1"
        // Full throttle from the start, P at frame 90, the pad's button 8 at 230, the
        // on-screen button at 320 and the panel's resume button at 430.
        options.input = Write("drive.jsonl", R"({"frame": 1, "down": "up"}
{"frame": 90, "press": "p"}
{"frame": 230, "press": "joystick button 8"}
{"frame": 320, "click": "Pause/Pause Button"}
{"frame": 430, "click": "Pause/Menu/PauseMenuPanel/Resume"}
)");
    }

    Snapshot RunTo(int frames) {
        options.frames = frames;
        EXPECT_EQ(throttle::RunHeadless(options), 0);
        json dump = Dump();
        Snapshot s;
        s.time = dump["time"];
        s.timeScale = dump["timeScale"];
        s.car = Object(dump, "Car")["position"].get<std::vector<float>>();
        s.timer = ComponentOf(Object(dump, "HUD/Timer Panel/Timer"), "Text")["fields"]["text"];
        s.panelShown = Object(dump, "Pause/Menu/PauseMenuPanel")["active"];
        for (const json& e : Trace()) {
            if (e["event"] != "log") continue;
            EXPECT_NE(e["level"], "error") << e["text"];
            std::string text = e["text"];
            const std::string prefix = "Pause status set to ";
            if (text.rfind(prefix, 0) == 0) s.pauseLines.push_back(text.substr(prefix.size()));
        }
        return s;
    }
};

using Lines = std::vector<std::string>;

TEST_F(LevelPauseTest, KeysPadAndButtonsPauseAndResumeTheLevel) {
    Snapshot paused = RunTo(100);
    EXPECT_EQ(paused.timeScale, 0);
    EXPECT_TRUE(paused.panelShown);
    EXPECT_GT(paused.car[2], 1.0f) << "the car was driving before the pause";

    Snapshot later = RunTo(220);  // 2 s of paused frames
    EXPECT_EQ(later.time, paused.time);
    EXPECT_EQ(later.car, paused.car);
    EXPECT_EQ(later.timer, paused.timer);

    Snapshot resumed = RunTo(300);  // the pad's button
    EXPECT_EQ(resumed.timeScale, 1);
    EXPECT_FALSE(resumed.panelShown);
    EXPECT_GT(resumed.time, paused.time + 1);
    EXPECT_GT(resumed.car[2], paused.car[2] + 1);

    Snapshot again = RunTo(330);  // the on-screen button
    Snapshot stillAgain = RunTo(420);
    EXPECT_EQ(again.timeScale, 0);
    EXPECT_TRUE(stillAgain.panelShown);
    EXPECT_EQ(stillAgain.time, again.time);
    EXPECT_EQ(stillAgain.car, again.car);

    Snapshot end = RunTo(500);  // the panel's resume button
    EXPECT_EQ(end.timeScale, 1);
    EXPECT_FALSE(end.panelShown);
    EXPECT_GT(end.time, again.time);
    EXPECT_EQ(end.pauseLines, (Lines{"False", "True", "False", "True", "False"}));
}

}  // namespace
