// The last level driven, as the result screens and menus see it: its clock, try again and
// back, and the label with its time.
#include <gtest/gtest.h>

#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/scenes.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "navigation/LevelRecord.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

// Follows the static LevelRecord fields from a driven level to the code that reads them later.
// While a level runs, its LevelRecord component fills in the level, menu, title and seconds;
// ResultButtons and ResultLabel use them once that scene is gone. Static fields also outlive a
// test, so the fixture clears them each time. An empty level means nothing was driven: the label
// hides, and with the menu empty too the buttons use their fallbacks.
const char* kLevel = R"({"objects": [
  {"name": "Car", "tag": "Player", "components": [
    {"type": "LevelRecord", "levelMenu": "menu", "levelTitle": "Test Track"}]},
  {"name": "Goal", "tag": "goal", "components": [{"type": "BoxCollider", "isTrigger": true}]}
]})";

// ResultLabel sits on its own object and names its Text by path; {title} and {time} are filled in
// from the record.
const char* kResult = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Result", "components": [{"type": "Text"}]}]},
  {"name": "Result Label", "components": [
    {"type": "ResultLabel", "label": "Canvas/Result", "text": "{title} in {time}!"}]}
]})";

class LevelRecordTest : public testing_support::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        LevelRecord::level = LevelRecord::menu = LevelRecord::title = "";
        LevelRecord::seconds = 0;
    }
    LevelRecord& Record() { return *Find("Car")->GetComponent<LevelRecord>(); }
    // Calls the trigger handler directly with the goal's collider, so the car need not move;
    // kLevel must be loaded, as neither lookup checks for null.
    void ReachTheGoal() { Record().OnTriggerEnter(*Find("Goal")->GetComponent<BoxCollider>()); }
    std::string LoadingScreenScene() {
        // The first match is returned, so a test that makes two requests clears the events in
        // between.
        for (auto& e : events)
            if (e["event"] == "loading_screen") return e["scene"];
        return "";
    }
    ResultButtons& Buttons() { return CreateObject("Buttons").AddComponent<ResultButtons>(); }
};

TEST_F(LevelRecordTest, TheClockCountsGameTimeAtEveryFrameRate) {
    for (int hz : {60, 120}) {
        // Loading again for the second rate must restart the clock, or it would stand near 2
        // seconds at 120 Hz.
        ASSERT_NE(LoadText(kLevel, "level"), nullptr);
        // 60 frames of 1/60 s and 120 of 1/120 s both make one second; the tolerance of 0.02 is a
        // little over one frame at 60 Hz.
        Step(hz, 1.0f / static_cast<float>(hz));  // one second
        EXPECT_NEAR(LevelRecord::seconds, 1.0f, 0.02f) << hz << " Hz";
        Time::SetTimeScale(0);
        Step(hz, 1.0f / static_cast<float>(hz));
        Time::SetTimeScale(1);
        EXPECT_NEAR(LevelRecord::seconds, 1.0f, 0.02f) << hz << " Hz, paused";
        EXPECT_EQ(LevelRecord::level, "level");
        EXPECT_EQ(LevelRecord::menu, "menu");
        EXPECT_EQ(LevelRecord::title, "Test Track");
    }
}

TEST_F(LevelRecordTest, TheGoalStopsTheClock) {
    ASSERT_NE(LoadText(kLevel, "level"), nullptr);
    Step(30);
    ReachTheGoal();
    float atTheGoal = LevelRecord::seconds;
    Step(120);  // the two seconds before the goal's scene change
    EXPECT_EQ(LevelRecord::seconds, atTheGoal);
}

TEST_F(LevelRecordTest, TryAgainAndBackLoadTheLastLevelAndItsMenu) {
    ASSERT_NE(LoadText(kLevel, "level"), nullptr);
    Step(2);
    // This replaces the level and its component, so Retry has just the static fields to go by.
    eng().loader().LoadNow(eng().loader().IndexOf("Game Over"), LoadMode::Single);
    Buttons().Retry();
    EXPECT_EQ(LoadingScreenScene(), "level");
    Step(5);
    EXPECT_EQ(SceneManager::activeScene().name(), "level");
    events.clear();
    Buttons().Back();
    EXPECT_EQ(LoadingScreenScene(), "menu");
}

TEST_F(LevelRecordTest, BeforeAnyLevelTheButtonsUseTheirFallbacks) {
    ResultButtons& buttons = Buttons();
    buttons.fallbackLevel = "1";
    buttons.Retry();
    EXPECT_EQ(LoadingScreenScene(), "1");
    events.clear();
    buttons.Back();
    // The test sets no fallback for the menu, so "levelMenu" is the component's own default.
    EXPECT_EQ(LoadingScreenScene(), "levelMenu");
}

TEST_F(LevelRecordTest, TheLabelShowsTheTitleAndTimeOrHidesBeforeAnyDrive) {
    LevelRecord::level = "level";
    LevelRecord::title = "Test Track";
    LevelRecord::seconds = 65.321f;
    ASSERT_NE(LoadText(kResult, "result"), nullptr);
    Step();
    EXPECT_EQ(Find("Canvas/Result")->GetComponent<Text>()->text, "Test Track in 1:05.32!");

    // The title and seconds stay set, so the empty level alone must hide the label.
    LevelRecord::level = "";
    ASSERT_NE(LoadText(kResult, "result"), nullptr);
    SceneObject* label = Find("Canvas/Result");
    ASSERT_NE(label, nullptr);
    Step();
    EXPECT_FALSE(label->activeSelf());
}

// Rounding to hundredths comes before the split into minutes: 59.999 becomes 60.00 and so 1:00.00,
// not 0:60.00. 65.321 is one minute and 5.321 seconds, shown as 1:05.32, and a negative time shows
// as zero.
TEST(FormatDriveTime, MinutesSecondsAndHundredths) {
    struct Case {
        float seconds;
        const char* shown;
    } cases[] = {
        {0, "0:00.00"},       {9.5f, "0:09.50"}, {65.321f, "1:05.32"},
        {59.999f, "1:00.00"}, {600, "10:00.00"}, {-3, "0:00.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDriveTime(c.seconds), c.shown) << c.seconds;
}

}  // namespace
