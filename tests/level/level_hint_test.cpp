// A level's opening line: the goal with the controls of the device in hand (taps on a touch
// screen, keys elsewhere); it holds a few seconds or until the first input, then fades and
// goes; at 60 and 120 frames a second. And the menus' hints, by device.
#include <gtest/gtest.h>

#include "engine/ui.h"
#include "level/LevelHint.h"
#include "tests/level/level_fixture.h"

namespace testing_support {
namespace {

const char* kHintScene = R"({"objects": [{"name": "HUD", "components": [{"type": "Canvas"}],
  "children": [{"name": "Goal Hint", "components": [
      {"type": "Image", "color": [0, 0, 0, 0.8]},
      {"type": "LevelHint", "goal": "Reach the finish before the time runs out",
       "touchControls": "steer on the left, gas and brake on the right",
       "keyControls": "arrow keys or WASD", "holdSeconds": 4, "fadeSeconds": 0.5}],
    "children": [{"name": "Text", "components": [{"type": "Text", "color": [1, 1, 1, 1]}]}]}]}]})";

class LevelHintTest : public LevelTest, public ::testing::WithParamInterface<float> {
  protected:
    void Load(bool touchScreen) {
        eng().SetTouchScreen(touchScreen);
        LoadText(kHintScene);
        Step(1, GetParam());
    }
    engine::SceneObject& Hint() { return Must("HUD/Goal Hint"); }
    engine::Text& Line() { return *Must("HUD/Goal Hint/Text").GetComponent<engine::Text>(); }
    // Frames of this case's rate for `seconds`.
    void Run(float seconds) {
        Step(static_cast<int>(std::lround(seconds / GetParam())), GetParam());
    }
};

TEST_P(LevelHintTest, TheLineSpeaksOfTapsOnATouchScreenAndOfKeysElsewhere) {
    Load(true);
    EXPECT_EQ(Line().text,
              "Reach the finish before the time runs out: steer on the left, gas and brake on "
              "the right");
    Load(false);
    EXPECT_EQ(Line().text, "Reach the finish before the time runs out: arrow keys or WASD");
}

TEST_P(LevelHintTest, ItHoldsItsSecondsThenFadesAndGoes) {
    Load(false);
    Run(3.8f);
    ASSERT_TRUE(Hint().activeSelf());
    EXPECT_EQ(Line().color.a, 1) << "still whole before its hold ends";
    Run(0.45f);
    ASSERT_TRUE(Hint().activeSelf());
    EXPECT_GT(Line().color.a, 0);
    EXPECT_LT(Line().color.a, 1) << "fading";
    EXPECT_LT(Hint().GetComponent<engine::Image>()->color.a, 0.8f) << "its panel fades with it";
    Run(0.5f);
    EXPECT_FALSE(Hint().activeSelf());
}

TEST_P(LevelHintTest, TheFirstKeyOrTouchFadesItAtOnce) {
    struct Input {
        const char* what;
        std::function<void(engine::Engine&)> act;
    };
    const Input inputs[] = {
        {"a key", [](engine::Engine& e) { e.input().KeyDown("up"); }},
        {"a touch",
         [](engine::Engine& e) {
             e.input().TouchEvent(0, engine::TouchPhase::Began, {100, 100});
         }},
    };
    for (const Input& input : inputs) {
        Load(true);
        Run(1);
        input.act(eng());
        Run(0.7f);
        EXPECT_FALSE(Hint().activeSelf()) << input.what;
        eng().input().Reset();
    }
}

// A menu's hint: taps on a touch screen, keys where there is a keyboard; a DeviceText with
// no Text beside it is one error line.
TEST_P(LevelHintTest, AMenuHintSpeaksOfTapsOnlyOnATouchScreen) {
    const char* menu = R"({"objects": [{"name": "Hint", "components": [
        {"type": "Text", "text": "Click a tile, or pick one with the arrow keys and press Return."},
        {"type": "DeviceText", "touchText": "Tap a tile to play it."}]}]})";
    for (bool touch : {true, false}) {
        eng().SetTouchScreen(touch);
        LoadText(menu);
        Step(1, GetParam());
        EXPECT_EQ(Must("Hint").GetComponent<engine::Text>()->text,
                  touch ? "Tap a tile to play it."
                        : "Click a tile, or pick one with the arrow keys and press Return.");
    }
    EXPECT_TRUE(errors.empty());
    LoadText(R"({"objects": [{"name": "Bare", "components": [{"type": "DeviceText"}]}]})");
    Step(1, GetParam());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("DeviceText on \"Bare\""), std::string::npos) << errors[0];
}

INSTANTIATE_TEST_SUITE_P(FrameRates, LevelHintTest, ::testing::Values(1.0f / 60, 1.0f / 120),
                         [](const auto& info) {
                             return info.param < 0.01f ? "At120Hz" : "At60Hz";
                         });

}  // namespace
}  // namespace testing_support
