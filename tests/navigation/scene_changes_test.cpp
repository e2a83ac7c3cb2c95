// Scene changes by button, key or delay: which input each component answers, how long each
// waits (game time, at the frame rates players have) and what a paused game still does.
#include <gtest/gtest.h>

#include "engine/audio.h"
#include "engine/reflect.h"
#include "engine/scenes.h"
#include "engine/time.h"
#include "navigation/BackKeys.h"
#include "navigation/CSOTOK.h"
#include "navigation/ChangeScene.h"
#include "navigation/Exit.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

constexpr float kFrameRates[] = {60, 120};

class SceneChangeTest : public testing_support::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        eng().loader().LoadNow(0, LoadMode::Single);  // "menu"
    }
    // A new object of the open scene carrying a component of a registered type.
    Component& Add(const std::string& type) {
        Component* c = CreateObject("With " + type).AddComponent(type);
        EXPECT_NE(c, nullptr) << type;
        return *c;
    }
    template <class T>
    T& Add(const std::string& type) {
        return static_cast<T&>(Add(type));
    }
    void Press(const std::string& key, float dt = 1.0f / 60) {
        eng().input().KeyDown(key);
        Step(1, dt);
        eng().input().KeyUp(key);
    }
    std::string Active() { return SceneManager::activeScene().name(); }
    // Whether anything left the menu since the events were cleared: a load asked for, the
    // loading screen, or a quit.
    bool Acted() {
        if (eng().quitRequested()) return true;
        for (auto& e : events)
            if (e["event"] == "scene_load_request" || e["event"] == "loading_screen") return true;
        return false;
    }
    // Frames of `dt` until the menu is replaced; the game time that took (from now), or -1
    // when `limit` seconds pass first.
    double TimeToLeave(double limit, float dt) {
        double start = Time::time();
        while (Time::time() - start < limit) {
            Step(1, dt);
            if (Active() != "menu") return Time::time() - start;
        }
        return -1;
    }
};

TEST_F(SceneChangeTest, ButtonsChangeSceneAtOnceOrAfterTheirPause) {
    struct Case {
        const char* type;
        float delay;
    } cases[] = {
        {"ChangeScene", 0.3f},
        {"ChangeScene22", 0.2f},
        {"ChangeScene1", 0},
        {"ChangeSTT", 0},
    };
    for (float rate : kFrameRates) {
        const float dt = 1 / rate;
        for (const Case& c : cases) {
            eng().loader().LoadNow(0, LoadMode::Single);
            Component& button = Add(c.type);
            ASSERT_TRUE(Registry::Call(button, "ChangeToScene", std::string("result")));
            double took = TimeToLeave(1, dt);
            SCOPED_TRACE(std::string(c.type) + " at " + std::to_string(int(rate)) + " Hz");
            EXPECT_EQ(Active(), "result");
            if (c.delay == 0) {
                EXPECT_NEAR(took, dt, 1e-6);  // the next frame
            } else {
                EXPECT_GE(took, c.delay - 1e-4);
                EXPECT_LE(took, c.delay + 2 * dt + 1e-4);  // the due frame, then the load
            }
        }
    }
}

TEST_F(SceneChangeTest, EachKeyComponentAnswersOnlyItsKeys) {
    // "Cancel" is bound to escape and "joystick button 1" in the input settings.
    struct Case {
        const char* type;
        const char* key;
        bool acts;
    } cases[] = {
        {"CSBTTVTVTV", "escape", true},
        {"CSBTTVTVTV", "joystick button 1", true},
        {"CSBTTVTVTV", "menu", false},
        {"CSBTTVTVTV", "return", false},
        {"CSDPDPDP", "escape", true},
        {"CSDPDPDP", "joystick button 1", true},
        {"CSDPDPDP", "menu", false},
        {"MenuAMA", "menu", true},
        {"MenuAMA", "escape", false},
        {"MenuAMA", "joystick button 1", false},
        {"APQ", "escape", true},
        {"APQ", "joystick button 1", true},
        {"APQ", "menu", false},
        {"CSBTBTBT", "escape", true},
        {"CSBTBTBT", "joystick button 1", true},
        {"CSBTBTBT", "menu", false},
    };
    for (const Case& c : cases) {
        eng().loader().LoadNow(0, LoadMode::Single);
        Add(c.type);
        Step();
        events.clear();
        Press(c.key);
        Step(20);  // CSBTBTBT waits 0.2 s
        EXPECT_EQ(Acted(), c.acts) << c.type << " on " << c.key;
        if (eng().quitRequested()) {
            TearDown();  // a quit is for good: a fresh engine for the next case
            SetUp();
        }
    }
}

TEST_F(SceneChangeTest, HoldingTheBackKeyActsOnceInTheFrameItGoesDown) {
    Add<CSBTTVTVTV>("CSBTTVTVTV").NewLevel = "result";
    Step();
    eng().input().KeyDown("escape");
    Step(10);
    int requests = 0;
    for (auto& e : events)
        if (e["event"] == "scene_load_request") ++requests;
    EXPECT_EQ(requests, 1);
}

TEST_F(SceneChangeTest, TheLoadingScreenBackKeyShowsLoadScreenWhereThePlainOneGoesStraightThere) {
    for (bool behindLoadingScreen : {true, false}) {
        eng().loader().LoadNow(0, LoadMode::Single);
        if (behindLoadingScreen)
            Add<CSDPDPDP>("CSDPDPDP").NewLevel = "result";
        else
            Add<CSBTTVTVTV>("CSBTTVTVTV").NewLevel = "result";
        Step();
        Press("escape");
        std::vector<std::string> seen{Active()};
        for (int i = 0; i < 6; ++i) {
            Step();
            seen.push_back(Active());
        }
        SCOPED_TRACE(behindLoadingScreen ? "CSDPDPDP" : "CSBTTVTVTV");
        // The key went down in the frame before seen[0]; its load applies in the next one.
        EXPECT_EQ(seen[0], "menu");
        if (behindLoadingScreen) {
            EXPECT_EQ(seen[1], "LoadScreen");
            EXPECT_EQ(seen.back(), "result");
        } else {
            EXPECT_EQ(seen[1], "result");
            EXPECT_EQ(std::count(seen.begin(), seen.end(), "LoadScreen"), 0);
        }
    }
}

TEST_F(SceneChangeTest, TwoQuickBackPressesPlayTwiceAndTheFirstWaitLoads) {
    for (float rate : kFrameRates) {
        const float dt = 1 / rate;
        eng().loader().LoadNow(0, LoadMode::Single);
        SceneObject& o = CreateObject("Back");
        AudioSource& source = o.AddComponent<AudioSource>();
        source.playOnAwake = false;
        CSBTBTBT& back = o.AddComponent<CSBTBTBT>();
        back.new1 = &source;
        back.new2 = AudioClip::Load("audio/tick.wav");
        back.NewLevel = "result";
        Step(1, dt);
        size_t shotsBefore = media.audio.Of(RecordingAudio::Kind::OneShot).size();
        events.clear();
        double start = Time::time();
        Press("escape", dt);
        Step(3, dt);
        Press("escape", dt);  // 4 frames later, well inside 0.2 s
        double loadedAt = -1;
        int requests = 0;
        for (int i = 0; i < int(rate); ++i) {
            Step(1, dt);
            if (loadedAt < 0 && Active() == "result") loadedAt = Time::time() - start;
        }
        for (auto& e : events)
            if (e["event"] == "scene_load_request") ++requests;
        SCOPED_TRACE(std::to_string(int(rate)) + " Hz");
        EXPECT_EQ(media.audio.Of(RecordingAudio::Kind::OneShot).size() - shotsBefore, 2u);
        EXPECT_EQ(requests, 1);  // the second wait died with the menu
        EXPECT_GE(loadedAt, dt + CSBTBTBT::kDelaySeconds - 1e-4);  // pressed in the first frame
        EXPECT_LE(loadedAt, dt + CSBTBTBT::kDelaySeconds + 2 * dt + 1e-4);
    }
}

TEST_F(SceneChangeTest, TheSoundedBackKeyLoadsTheSceneNamedWhenItsWaitEnds) {
    CSBTBTBT& back = Add<CSBTBTBT>("CSBTBTBT");
    Step();
    EXPECT_EQ(errors.size(), 1u);  // no source to play on: said once, and it still loads
    back.NewLevel = "level";
    Press("escape");
    back.NewLevel = "result";
    Step(20);
    EXPECT_EQ(Active(), "result");
}

TEST_F(SceneChangeTest, TheSplashWaitsFourHundredFortySecondsForLevelMenuBUnlessSet) {
    CSOTOK fresh;
    EXPECT_EQ(fresh.delay, 440);
    EXPECT_EQ(fresh.NewLevel, "levelMenuB");
    Add("CSOTOK");
    Time::SetTimeScale(30);  // 10 s of game time in a 1/3 s frame
    double took = TimeToLeave(500, 1.0f / 3);
    EXPECT_EQ(Active(), "levelMenuB");
    EXPECT_GE(took, 440);
    EXPECT_LE(took, 460);  // the due frame and the load's, 10 s each
}

TEST_F(SceneChangeTest, TheSplashDelayIsReadWhenItStarts) {
    for (float rate : kFrameRates) {
        eng().loader().LoadNow(0, LoadMode::Single);
        CSOTOK& splash = Add<CSOTOK>("CSOTOK");
        splash.delay = 1.5f;
        splash.NewLevel = "result";
        Step(1, 1 / rate);  // starts
        splash.delay = 100;
        double took = TimeToLeave(5, 1 / rate);
        EXPECT_GE(took, 1.5 - 1e-4) << rate;
        EXPECT_LE(took, 1.5 + 3 / rate + 1e-4) << rate;
    }
}

// At time scale 0 the waits stand still; loads asked for at once, and quits, still happen.
TEST_F(SceneChangeTest, APausedGameKeepsWaitingButStillLoadsAtOnce) {
    enum class By { Button, Escape, Menu, Starting };
    struct Case {
        const char* type;
        const char* fields;
        By by;
        bool happens;
    } cases[] = {
        {"ChangeScene", "", By::Button, false},
        {"ChangeScene22", "", By::Button, false},
        {"CSBTBTBT", R"(, "NewLevel": "result")", By::Escape, false},
        {"CSOTOK", R"(, "NewLevel": "result", "delay": 0.5)", By::Starting, false},
        {"ChangeScene1", "", By::Button, true},
        {"ChangeSTT", "", By::Button, true},
        {"CSBTTVTVTV", R"(, "NewLevel": "result")", By::Escape, true},
        {"CSDPDPDP", R"(, "NewLevel": "result")", By::Escape, true},
        {"MenuAMA", R"(, "NewLevel": "result")", By::Menu, true},
    };
    for (const Case& c : cases) {
        Time::SetTimeScale(0);
        LoadText(std::string(R"({"objects": [{"name": "Changer", "components": [{"type": ")") +
                     c.type + "\"" + c.fields + "}]}]}",
                 "menu");
        Step();
        Component& changer = *Find("Changer")->components().front();
        if (c.by == By::Button) Registry::Call(changer, "ChangeToScene", std::string("result"));
        if (c.by == By::Escape) Press("escape");
        if (c.by == By::Menu) Press("menu");
        Step(120);  // two seconds of real time
        EXPECT_EQ(Active() == "result", c.happens) << c.type;
        Time::SetTimeScale(1);
        if (!c.happens) {
            Step(60);  // the wait goes on once the game runs again
            EXPECT_EQ(Active(), "result") << c.type;
        }
    }
}

TEST_F(SceneChangeTest, QuitButtonAndBackKeyQuitWhilePaused) {
    Time::SetTimeScale(0);
    Registry::Call(Add("Exit"), "ClickExit");
    Step();
    EXPECT_TRUE(eng().quitRequested());
    TearDown();
    SetUp();
    Time::SetTimeScale(0);
    Add("APQ");
    Step();
    Press("joystick button 1");
    EXPECT_TRUE(eng().quitRequested());
}

}  // namespace
