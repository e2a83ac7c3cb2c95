// Pausing: the pause keys and the on-screen control toggle the shared paused state once per
// frame, pausing holds game time, physics and timers while ticks and widgets go on, every
// pause control's start forces running, and the pause menu shows its panel while paused.
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/physics.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "menus/PauseMenuExample.h"
#include "menus/SumPause2.h"
#include "packages/pause_manager/PauseManager.h"
#include "tests/menus/menu_fixture.h"

namespace {

using testing_support::MenuTest;

// A pause control with an on-screen button that calls TogglePause, and a pause menu whose
// panel holds a resume button.
std::string PauseScene(bool detectKeys = true, const std::string& extra = "") {
    // Doubled braces are literal braces to fmt; the two single pairs take detectEscapeKey and
    // `extra`. `extra` lands right after the Canvas object, still inside the "objects" array, so a
    // non-empty value must begin with a comma.
    return fmt::format(R"({{"objects": [
      {{"name": "Canvas", "components": [{{"type": "Canvas"}}], "children": [
        {{"name": "Pause", "components": [
          {{"type": "RectLayout", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
            "size": [80, 80]}},
          {{"type": "SumPause2", "detectEscapeKey": {}, "pausedSprite": "play.png",
            "playingSprite": "pause.png"}},
          {{"type": "Button", "onClick": [
            {{"target": "Canvas/Pause", "component": "SumPause2", "method": "TogglePause"}}]}}]}},
        {{"name": "Menu", "components": [{{"type": "PauseMenuExample"}}], "children": [
          {{"name": "PauseMenuPanel", "children": [
            {{"name": "Resume", "components": [
              {{"type": "RectLayout", "size": [200, 60]}},
              {{"type": "Button", "onClick": [
                {{"target": "Canvas/Menu", "component": "PauseMenuExample",
                  "method": "ResumeGame"}}]}}]}}]}}]}}]}}{}]}})",
                       detectKeys ? "true" : "false", extra);
}

// The log lines of the pause manager since SetUp, as "True" / "False".
std::vector<std::string> StatusLines(const std::vector<std::string>& infos) {
    // rfind with start position 0 can match only at the beginning of the line, so this is a
    // starts-with test. "Pause status set to True" gives "True"; a line that merely contains the
    // prefix is skipped.
    const std::string prefix = "Pause status set to ";
    std::vector<std::string> out;
    for (const std::string& line : infos)
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

using Lines = std::vector<std::string>;

// ------------------------------------------------------------------ keys and button

struct KeysCase {
    const char* name;
    std::vector<const char*> keys;  // all go down in the same frame
};

// GoogleTest finds this by argument type and prints the case name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const KeysCase& c, std::ostream* os) {
    *os << c.name;
}

class PauseKeysTest : public MenuTest, public ::testing::WithParamInterface<KeysCase> {};

// However many pause inputs go down together, the state flips once; the same inputs flip it
// back while game time stands still.
TEST_P(PauseKeysTest, InputsDownInOneFrameToggleOnce) {
    LoadText(PauseScene());
    // The first frame runs the control's start, which writes the state once; that is the leading
    // "False" in the log lines checked at the end.
    Step();
    for (const char* key : GetParam().keys)
        eng().input().KeyDown(key);
    Step();
    EXPECT_TRUE(SumPause2::Status());
    EXPECT_EQ(engine::Time::timeScale(), 0);
    Step(10);  // still held: no new edge
    EXPECT_TRUE(SumPause2::Status());
    for (const char* key : GetParam().keys)
        eng().input().KeyUp(key);
    // A frame with the keys up is needed here, otherwise the next KeyDown would be no new edge and
    // the state would stay paused.
    Step();
    for (const char* key : GetParam().keys)
        eng().input().KeyDown(key);
    Step();
    EXPECT_FALSE(SumPause2::Status());
    EXPECT_EQ(engine::Time::timeScale(), 1);
    // One line per toggle, whatever the number of keys: AllFour sends four edges in a frame and
    // still adds a single "True". An even number of flips would leave the state unchanged, and
    // this count also catches an odd number above one.
    EXPECT_EQ(StatusLines(infos), (Lines{"False", "True", "False"}));
}

// The last argument builds the test name from the case name, so each name must be unique and hold
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(Inputs, PauseKeysTest,
                         ::testing::Values(KeysCase{"P", {"p"}}, KeysCase{"CapitalP", {"P"}},
                                           KeysCase{"Button8", {"joystick button 8"}},
                                           KeysCase{"Button10", {"joystick button 10"}},
                                           KeysCase{"Button11", {"joystick button 11"}},
                                           KeysCase{"PAndButton8", {"p", "joystick button 8"}},
                                           KeysCase{"AllFour",
                                                    {"p", "joystick button 8", "joystick button 10",
                                                     "joystick button 11"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuTest, APressAndReleaseInsideOneFrameToggles) {
    LoadText(PauseScene());
    Step();
    eng().input().KeyDown("p");
    // The key is already up again when the frame runs, so the toggle has to come from the recorded
    // press and not from the key's current state.
    eng().input().KeyUp("p");
    Step();
    EXPECT_TRUE(SumPause2::Status());
}

TEST_F(MenuTest, OtherKeysAndEscapeDoNotPause) {
    LoadText(PauseScene());
    Step();
    // Escape is among the keys that must do nothing although PauseScene sets detectEscapeKey to
    // true here.
    for (const char* key : {"escape", "joystick button 9", "o", "space"}) {
        eng().input().KeyDown(key);
        Step();
        eng().input().KeyUp(key);
        Step();
        EXPECT_FALSE(SumPause2::Status()) << key;
    }
}

TEST_F(MenuTest, WithoutKeyPollingOnlyTheControlToggles) {
    // With detectEscapeKey false the control ignores "p" and the joystick buttons as well, which
    // leaves its Button's onClick as the way to toggle.
    LoadText(PauseScene(false));
    Step();
    eng().input().KeyDown("p");
    eng().input().KeyDown("joystick button 8");
    Step();
    EXPECT_FALSE(SumPause2::Status());
    Click("Canvas/Pause");
    EXPECT_TRUE(SumPause2::Status());
    Click("Canvas/Pause");  // the button still works with time stopped
    EXPECT_FALSE(SumPause2::Status());
}

TEST_F(MenuTest, EveryWriteLogsAndSetsTheTimeScaleButOnlyChangesNotify) {
    LoadText(PauseScene());
    Step();
    int calls = 0;
    int id = SumPause2::SubscribePauseEvent([&](bool) { ++calls; });
    SumPause2::SetStatus(true);
    // Writing the same value again still logs and sets the time scale, but subscribers hear only
    // of changes: two writes of true give two "True" lines and one call.
    SumPause2::SetStatus(true);
    EXPECT_EQ(StatusLines(infos), (Lines{"False", "True", "True"}));
    EXPECT_EQ(engine::Time::timeScale(), 0);
    EXPECT_EQ(calls, 1);
    // The handler refers to the local `calls`, so it must go before the test returns; TearDown
    // also expects no subscriber to be left.
    SumPause2::UnsubscribePauseEvent(id);
}

TEST_F(MenuTest, TheControlShowsThePictureOfTheState) {
    LoadText(PauseScene());
    Step();
    // The scene text gives this object no Image, so the one found here was added on behalf of
    // SumPause2.
    engine::Image* image = Must("Canvas/Pause").GetComponent<engine::Image>();
    ASSERT_NE(image, nullptr);
    // The picture shows what a click would do: the pause sign while running, the play sign while
    // paused.
    EXPECT_EQ(image->sprite, "pause.png");
    Click("Canvas/Pause");
    EXPECT_EQ(image->sprite, "play.png");
}

// The pause control and the dropdown's memory come with the widget they work on.
TEST_F(MenuTest, AComponentWithoutItsWidgetGetsOne) {
    struct Case {
        const char* type;
        // A plain function pointer is enough because the lambdas capture nothing; `!!` turns the
        // component pointer into the bool it has to return.
        bool (*hasWidget)(const engine::SceneObject&);
    };
    const Case cases[] = {
        {"SumPause2",
         [](const engine::SceneObject& o) { return !!o.GetComponent<engine::Image>(); }},
        {"Dropd",
         [](const engine::SceneObject& o) { return !!o.GetComponent<engine::Dropdown>(); }},
    };
    for (const Case& c : cases) {
        LoadText(fmt::format(R"({{"objects": [{{"name": "Control", "components": [
            {{"type": "{}"}}]}}]}})",
                             c.type));
        Step();
        EXPECT_TRUE(c.hasWidget(Must("Control"))) << c.type;
    }
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// ------------------------------------------------------------------ a new scene

TEST_F(MenuTest, ASceneEnteredWhilePausedStartsRunning) {
    LoadText(PauseScene());
    Step();
    SumPause2::SetStatus(true);
    Step();
    // Drops the first scene's "False" and "True", so that the check below sees just the write made
    // by the new control's start.
    infos.clear();
    LoadText(PauseScene(), "next");
    EXPECT_EQ(engine::Time::timeScale(), 0) << "not before the new control starts";
    Step();
    EXPECT_FALSE(SumPause2::Status());
    EXPECT_EQ(engine::Time::timeScale(), 1);
    EXPECT_EQ(StatusLines(infos), (Lines{"False"}));
    EXPECT_FALSE(Must("Canvas/Menu/PauseMenuPanel").activeSelf());
}

// ------------------------------------------------------------------ what stands still

// Counts ticks (every frame), delayed calls and fixed steps.
struct Clockwork : engine::Component {
    int ticks = 0, fixedSteps = 0, fired = 0;
    void Start() override { Invoke("Fire", 0.5f); }
    void Tick() override { ++ticks; }
    void FixedTick() override { ++fixedSteps; }
    void Fire() { ++fired; }
    static void Reflect(engine::TypeBuilder<Clockwork>& t) { t.Method("Fire", &Clockwork::Fire); }
};

// The parameter is the length of one frame in seconds.
class PauseFreezeTest : public MenuTest, public ::testing::WithParamInterface<float> {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        // The scene text names this type as a string, so it must be registered before the scene is
        // loaded.
        engine::Registry::Get().Add<Clockwork>("Clockwork");
    }
    // Frames of this case's rate for `seconds` of real time.
    void Play(double seconds) { Step(static_cast<int>(seconds / GetParam() + 0.5), GetParam()); }
};

// While paused: no fixed step, no physics, no delayed call, no countdown, no game time;
// ticks and input go on. After resuming everything moves again.
TEST_P(PauseFreezeTest, GameTimePhysicsAndTimersStandStill) {
    // The text starts with a comma because it continues the object list of PauseScene.
    LoadText(PauseScene(true, R"(,
      {"name": "Ball", "position": [0, 10, 0], "components": [
        {"type": "Rigidbody"}, {"type": "SphereCollider"}]},
      {"name": "Clock", "components": [{"type": "Clockwork"},
        {"type": "CountDown13", "timeLeft": 30, "text": "Timer"}]},
      {"name": "Timer", "components": [{"type": "Text"}]})"));
    ASSERT_TRUE(Exists("Ball"));
    // 0.2 s is 12 frames at 60 Hz or 24 at 120 Hz, short of the 0.5 s delay, so the call to Fire
    // is still pending when the pause begins.
    Play(0.2);
    eng().input().KeyDown("p");
    Step(1, GetParam());
    // The release is seen during the paused frames that follow, which makes the later KeyDown a
    // new edge.
    eng().input().KeyUp("p");
    ASSERT_TRUE(SumPause2::Status());

    auto& clock = *Must("Clock").GetComponent<Clockwork>();
    engine::SceneObject& ball = Must("Ball");
    // The values to compare with are read after the pausing frame, so anything that frame itself
    // still moved does not count against the pause.
    const float y = ball.transform().position().y;
    const double time = engine::Time::time();
    const int ticks = clock.ticks, fixedSteps = clock.fixedSteps;
    const std::string timeLeft = Must("Timer").GetComponent<engine::Text>()->text;
    // Two real seconds, 120 or 240 frames, are four times the delay of Fire; a call timed by real
    // time would have come by the end.
    Play(2.0);
    EXPECT_EQ(ball.transform().position().y, y);
    EXPECT_EQ(Must("Timer").GetComponent<engine::Text>()->text, timeLeft);
    // Exact comparison is right here: at time scale 0 nothing is added, so there is no rounding to
    // allow for.
    EXPECT_EQ(engine::Time::time(), time);
    EXPECT_EQ(clock.fixedSteps, fixedSteps);
    EXPECT_EQ(clock.fired, 0) << "the 0.5 s call waits";
    EXPECT_GT(clock.ticks, ticks + 50);

    eng().input().KeyDown("p");
    // Roughly 0.2 s of the delay passed before the pause, so another 0.5 s of game time is enough
    // for Fire to run, and it must run once only.
    Play(0.5);
    EXPECT_FALSE(SumPause2::Status());
    EXPECT_LT(ball.transform().position().y, y);
    EXPECT_EQ(clock.fired, 1);
    EXPECT_GT(clock.fixedSteps, fixedSteps);
    EXPECT_NE(Must("Timer").GetComponent<engine::Text>()->text, timeLeft);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, PauseFreezeTest, ::testing::Values(1.0f / 60, 1.0f / 120),
                         [](const auto& info) {
                             // Adding 0.5 before the cast rounds to the nearest whole rate, since
                             // 1 / param may come out slightly below 60 or 120 and would be cut to
                             // 59 or 119.
                             return std::to_string(static_cast<int>(1 / info.param + 0.5f)) + "Hz";
                         });

// ------------------------------------------------------------------ the pause menu

TEST_F(MenuTest, ThePanelShowsWhilePausedAndItsButtonResumes) {
    LoadText(PauseScene());
    Step();
    engine::SceneObject& panel = Must("Canvas/Menu/PauseMenuPanel");
    EXPECT_FALSE(panel.activeSelf());
    // The key is not released in this test; being held gives no new edge, so it does not pause
    // again after Resume.
    eng().input().KeyDown("p");
    Step();
    EXPECT_TRUE(panel.activeSelf());
    Click("Canvas/Menu/PauseMenuPanel/Resume");
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_FALSE(SumPause2::Status());
    EXPECT_EQ(engine::Time::timeScale(), 1);
}

TEST_F(MenuTest, AMenuWithoutItsPanelReportsOnceAndStaysInert) {
    // The panel sits one level too deep, under "Deeper", so the menu's search among its direct
    // children misses it.
    LoadText(R"({"objects": [
      {"name": "Pause", "components": [{"type": "SumPause2"}]},
      {"name": "Menu", "components": [{"type": "PauseMenuExample"}], "children": [
        {"name": "Deeper", "children": [{"name": "PauseMenuPanel"}]}]}]})");
    Step();
    EXPECT_EQ(errors, (std::vector<std::string>{"PauseMenuPanel object not found."}));
    SumPause2::SetStatus(true);
    Step();
    SumPause2::SetStatus(false);
    Step();
    // Both status changes passed without a second error, so the missing panel is reported at start
    // and not on each change.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Must("Menu/Deeper/PauseMenuPanel").activeSelf()) << "not a direct child";
}

TEST_F(MenuTest, ADisabledMenuIsNotCalledAndReEnablingSubscribesOnce) {
    LoadText(PauseScene());
    Step();
    auto& menu = *Must("Canvas/Menu").GetComponent<PauseMenuExample>();
    // The count is taken as a baseline, so the test does not depend on who else subscribes.
    const size_t before = PauseManager::subscriberCount();
    menu.SetEnabled(false);
    EXPECT_EQ(PauseManager::subscriberCount(), before - 1);
    SumPause2::SetStatus(true);
    // No Step lies between the write and this check: subscribers are called inside SetStatus, so a
    // menu that was still subscribed would have shown its panel by now.
    EXPECT_FALSE(Must("Canvas/Menu/PauseMenuPanel").activeSelf());
    SumPause2::SetStatus(false);
    menu.SetEnabled(true);
    // Off and on once more: a subscription left behind by SetEnabled(false) would make the count
    // below exceed the baseline.
    menu.SetEnabled(false);
    menu.SetEnabled(true);
    EXPECT_EQ(PauseManager::subscriberCount(), before);
    SumPause2::SetStatus(true);
    EXPECT_TRUE(Must("Canvas/Menu/PauseMenuPanel").activeSelf());
}

TEST_F(MenuTest, AMenuSwitchedOffByAnEarlierHandlerIsNotCalled) {
    PauseMenuExample* menu = nullptr;
    // Subscribed before the scene exists, so this handler comes ahead of the menu's own. `menu`
    // stays null until the scene is up, and the handler does nothing until then.
    int id = PauseManager::Subscribe([&](bool) {
        if (menu) menu->SetEnabled(false);
    });
    LoadText(PauseScene());
    Step();
    menu = Must("Canvas/Menu").GetComponent<PauseMenuExample>();
    // The menu is disabled while this very notification is going round, so its handler must be
    // skipped even though it was subscribed when the round began.
    SumPause2::SetStatus(true);
    EXPECT_FALSE(Must("Canvas/Menu/PauseMenuPanel").activeSelf());
    PauseManager::Unsubscribe(id);
}

TEST_F(MenuTest, RestartAndMenuResumeAndLoad) {
    LoadAs(PauseScene(), "level");
    Step();
    auto& menu = *Must("Canvas/Menu").GetComponent<PauseMenuExample>();
    menu.menuScene = "menu";
    SumPause2::SetStatus(true);
    menu.RestartLevel();
    // The restart resumes at once, while the scene change itself is complete only after the next
    // Step.
    EXPECT_EQ(engine::Time::timeScale(), 1);
    Step();
    EXPECT_EQ(engine::SceneManager::activeScene().name(), "level");
    // The reload made a new menu; the old one is gone with its scene.
    auto& reloaded = *Must("Canvas/Menu").GetComponent<PauseMenuExample>();
    // menuScene was set on the old component, and the reloaded scene text does not carry it, so it
    // has to be set again.
    reloaded.menuScene = "menu";
    SumPause2::SetStatus(true);
    reloaded.LoadMenu();
    EXPECT_FALSE(SumPause2::Status());
    Step();
    EXPECT_EQ(engine::SceneManager::activeScene().name(), "menu");
}

// ------------------------------------------------------------------ the app on a phone

// A call comes in mid-drive: the level pauses before the app goes, and when the player is
// back the pause menu is up and nothing has moved; Resume goes on.
TEST_F(MenuTest, GoingToTheBackgroundPausesTheLevelAndComingBackShowsThePauseMenu) {
    LoadText(PauseScene());
    Step();
    engine::SceneObject& panel = Must("Canvas/Menu/PauseMenuPanel");
    eng().EnterBackground();
    // Checked without a Step in between: the pause must be in place by the time EnterBackground
    // returns, as no further frame may run.
    EXPECT_TRUE(SumPause2::Status());
    EXPECT_EQ(engine::Time::timeScale(), 0);
    eng().EnterForeground();
    Step(3);
    EXPECT_TRUE(SumPause2::Status());
    EXPECT_TRUE(panel.activeSelf());
    Click("Canvas/Menu/PauseMenuPanel/Resume");
    EXPECT_FALSE(SumPause2::Status());
    // One "True" for the whole trip: coming back writes nothing, and the last "False" is from the
    // Resume click.
    EXPECT_EQ(StatusLines(infos), (Lines{"False", "True", "False"}));
}

// Already paused when the app goes: it stays paused, with no second write.
TEST_F(MenuTest, AnAlreadyPausedLevelStaysPausedThroughTheBackground) {
    LoadText(PauseScene());
    Step();
    eng().input().KeyDown("p");
    Step();
    eng().EnterBackground();
    eng().EnterForeground();
    Step();
    EXPECT_TRUE(SumPause2::Status());
    // Every write is logged, even of an unchanged value, so a second pause by EnterBackground
    // would show here as another "True".
    EXPECT_EQ(StatusLines(infos), (Lines{"False", "True"}));
}

}  // namespace
