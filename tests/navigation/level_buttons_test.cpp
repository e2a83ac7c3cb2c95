// Level buttons and the loading-screen service they call.
#include <gtest/gtest.h>

#include "engine/reflect.h"
#include "engine/scenes.h"
#include "navigation/LevelButtons.h"
#include "packages/loading_screen/LoadingScreen.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

// Clicks level buttons by type name and follows each request from Loadlevel, through the
// loading-screen service, to the scene that ends up active. The fixture opens scene 0 first, so
// every button is created in an open scene. Tests then read two results: the recorded events,
// which are there as soon as the click returns, and the active scene, which changes as Step runs
// frames. The tests of progress and additive loads skip the buttons and call the shared service
// instance directly.
class LevelButtonsTest : public testing_support::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        eng().loader().LoadNow(0, LoadMode::Single);  // the menu
    }
    // Clicks a button: calls its Loadlevel by name, as a widget event does.
    void Click(const std::string& type, const std::string& newLevel = "") {
        SceneObject& button = CreateObject("Button " + type);
        Component* c = button.AddComponent(type);
        ASSERT_NE(c, nullptr) << type;
        // The cast is unchecked, so newLevel may be passed only for a type that is an ExampleTT.
        // Left empty, it keeps the component's own NewLevel.
        if (!newLevel.empty()) static_cast<ExampleTT*>(c)->NewLevel = newLevel;
        ASSERT_TRUE(Registry::Call(*c, "Loadlevel"));
    }
    std::string Active() { return SceneManager::activeScene().name(); }
};

TEST_F(LevelButtonsTest, EachButtonAsksForItsOwnScene) {
    struct Case {
        const char* type;
        const char* scene;
    } cases[] = {
        {"Example", "1"},
        {"Example2", "2"},
        {"Example5", "3"},
        {"Example7", "4"},
        {"Example8", "5"},
        {"Example9", "6"},
        {"Example11", "7"},
        {"Example12", "8"},
        {"Example13", "9"},
        {"Example14", "10"},
        {"Example15", "11"},
        {"Example16", "12"},
        {"Example17", "13"},
        {"Example18", "14"},
        {"Example19", "15"},
        {"Example20", "16"},
        {"Example14Bike", "14Bike"},
        {"Example15Bike", "15Bike"},
        {"Example17Bike", "17Bike"},
        {"Example20Bike", "20Bike"},
        {"Example21Bike", "21Bike"},
        {"Example16FR", "16FR"},
        {"Example16FR2", "16FR2"},
        {"Example40", "LF14"},
        {"Example41", "LF15"},
        {"Example42", "LF16FREE"},
        {"Example43", "LF17FREE"},
        {"ExampleM", "Button1"},
        {"ExampleMCFR1", "MCFR1"},
        {"ExampleMRFR1", "MRFR1"},
        {"ExampleMTUFR1", "MTUFR1"},
        {"ExampleTT", "60"},
    };
    for (const Case& c : cases) {
        // No frame runs between clicks, so events[0] must be what this click recorded at once; an
        // event left from the previous case would be compared with the wrong scene.
        events.clear();
        Click(c.type);
        ASSERT_FALSE(events.empty()) << c.type;
        EXPECT_EQ(events[0]["event"], "loading_screen") << c.type;
        EXPECT_EQ(events[0]["scene"], c.scene) << c.type;
        EXPECT_EQ(events[0]["loadingScene"], "LoadScreen") << c.type;
    }
}

TEST_F(LevelButtonsTest, AClickPutsUpTheLoadingScreenThenTheLevelFollows) {
    Click("Example");
    Step();
    EXPECT_EQ(Active(), "LoadScreen");  // at once: the first frame after the click
    EXPECT_NE(FindWithTag("loading"), nullptr);
    EXPECT_EQ(FindWithTag("menu"), nullptr);
    Step(3);
    EXPECT_EQ(Active(), "1");
    EXPECT_EQ(FindWithTag("loading"), nullptr);
    // One open scene shows that the level replaced the loading screen instead of being added
    // beside it.
    EXPECT_EQ(SceneManager::openScenes().size(), 1u);
}

TEST_F(LevelButtonsTest, TheLaterOfTwoRequestsWins) {
    Click("Example");
    // One frame puts up the loading screen for "1", so the second click arrives while the first
    // load is still under way.
    Step();
    Click("ExampleTT", "result");
    Step(5);
    EXPECT_EQ(Active(), "result");
    // The final scene alone would not show whether "1" was open for a moment in between, so the
    // load events are searched too.
    for (auto& e : events) {
        if (e["event"] == "scene_loaded") {
            EXPECT_NE(e["scene"], "1");
        }
    }
}

TEST_F(LevelButtonsTest, ExampleTTAsksForSixtyUnlessSet) {
    ExampleTT tt;
    EXPECT_EQ(tt.NewLevel, "60");
}

TEST_F(LevelButtonsTest, ProgressStartsAtZeroAndKeepsItsLastValue) {
    LoadingScreen::Instance().Load("1", /*manualActivation=*/true);
    EXPECT_EQ(LoadingScreen::Instance().progress(), 0);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        Step();
        seen.push_back(LoadingScreen::Instance().progress());
    }
    EXPECT_EQ(Active(), "LoadScreen");  // waiting for activation
    // A load held for activation stops at 90 and keeps that value afterwards, so its end is told
    // by loading(), not by progress reaching 100.
    EXPECT_EQ(seen.back(), 90);
    LoadingScreen::Instance().AllowActivation();
    Step(2);
    EXPECT_EQ(Active(), "1");
    EXPECT_EQ(LoadingScreen::Instance().progress(), 90);  // not set to 100
    EXPECT_FALSE(LoadingScreen::Instance().loading());
}

TEST_F(LevelButtonsTest, AdditiveLoadNotifiesStartAtOnceAndEndOnceThenForgetsHandlers) {
    std::vector<std::string> calls;
    LoadingScreen& s = LoadingScreen::Instance();
    s.OnAdditiveStart([&] { calls.push_back("start a"); });
    s.OnAdditiveStart([&] { calls.push_back("start b"); });
    s.OnAdditiveEnd([&] { calls.push_back("end"); });
    s.LoadAdditive("level");
    // No frame has run yet: the start handlers are called inside LoadAdditive, in the order they
    // subscribed.
    EXPECT_EQ(calls, (std::vector<std::string>{"start a", "start b"}));
    Step(4);
    EXPECT_EQ(calls.back(), "end");
    EXPECT_EQ(SceneManager::openScenes().size(), 2u);
    EXPECT_EQ(Active(), "menu");
    calls.clear();
    LoadingScreen::Instance().LoadAdditive("result");
    Step(4);
    EXPECT_TRUE(calls.empty());  // both notifications lost their subscribers
}

TEST_F(LevelButtonsTest, TheServiceSurvivesSceneLoads) {
    LoadingScreen* first = &LoadingScreen::Instance();
    Click("Example");
    // Four frames, as in the click test (1 + 3), cover both replacements: the menu by LoadScreen,
    // then LoadScreen by "1".
    Step(4);
    EXPECT_EQ(&LoadingScreen::Instance(), first);
}

}  // namespace
