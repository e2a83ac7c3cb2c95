// SDL's keyboard, mouse, touches and game controllers reach the input model under the
// game's names, and a recording of them replays to the same input state.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/input_config.h"
#include "platform/core/input_state.h"
#include "platform/headless/input_script.h"
#include "platform/sdl/devices.h"

namespace {
using engine::TouchPhase;

// Fields not set stay zero, so key.repeat is 0 and the event counts as a fresh press; a test that
// wants auto-repeat sets that field itself.
SDL_Event KeyEvent(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = key;
    return e;
}

SDL_Event PadButton(SDL_GameControllerButton button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = static_cast<Uint8>(button);
    return e;
}

SDL_Event PadAxis(SDL_GameControllerAxis axis, int16_t value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = value;
    return e;
}

// SDL gives finger positions as fractions of the window, 0 to 1 from the top left, while the mouse
// events below carry window points. The two kinds therefore need different scaling to reach the
// same pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x, e.tfinger.y = y;
    return e;
}

// With `which` left at 0 the click is an ordinary mouse's. SDL_TOUCH_MOUSEID marks one that SDL
// made up from a finger.
SDL_Event MouseButton(bool down, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x, e.button.y = y;
    e.button.which = which;
    return e;
}

SDL_Event MouseMove(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x, e.motion.y = y;
    return e;
}

// A window of 640 x 360 points drawn at 1280 x 720 pixels (a high-DPI screen), with the
// game's axes and buttons.
class Devices : public ::testing::Test {
  protected:
    // The two sizes differ by a factor of two, so a test that mixes up points and pixels fails
    // instead of passing by luck.
    Devices() : devices_(input_) { devices_.SetScreen(640, 360, 1280, 720); }
    // The config loads here because a gtest ASSERT returns from its function, which a constructor
    // does not allow. A failure here also keeps the test body from running.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(engine::LoadInputConfig(THROTTLE_CONTENT_DIR "/input.json", input_, error))
            << error;
    }
    // Handled events are checked only after this call, so each test feeds its events, begins a
    // frame and then looks. Presses and releases show as edges for that one frame.
    void Frame() { input_.BeginFrame(1.0f / 60); }
    // Must stay declared before devices_, whose constructor takes it: members are built in the
    // order of declaration.
    engine::InputState input_;
    sdl::Devices devices_;
};

TEST(KeyNames, AreTheGameNames) {
    const std::pair<SDL_Keycode, const char*> cases[] = {
        {SDLK_a, "a"},
        {SDLK_p, "p"},
        {SDLK_7, "7"},
        {SDLK_ESCAPE, "escape"},
        {SDLK_AC_BACK, "escape"},
        {SDLK_MENU, "menu"},
        {SDLK_APPLICATION, "menu"},
        {SDLK_SPACE, "space"},
        {SDLK_LEFT, "left"},
        {SDLK_UP, "up"},
        {SDLK_F1, "f1"},
        {SDLK_F9, "f9"},
        {SDLK_F12, "f12"},
        {SDLK_LSHIFT, "left shift"},
        {SDLK_RCTRL, "right ctrl"},
        {SDLK_RETURN, "return"},
        {SDLK_KP_4, "[4]"},
        {SDLK_KP_0, "[0]"},
        {SDLK_PAGEUP, "page up"},
        {SDLK_COMMA, ","},
    };
    for (auto [key, name] : cases)
        EXPECT_EQ(sdl::KeyName(key), name) << name;
    // A key the game has no name for gives an empty string.
    EXPECT_EQ(sdl::KeyName(SDLK_VOLUMEUP), "");
}

TEST_F(Devices, KeysGoDownAndUpByName) {
    devices_.Handle(KeyEvent(SDLK_p, true));
    Frame();
    EXPECT_TRUE(input_.KeyDown_("p"));
    SDL_Event repeat = KeyEvent(SDLK_p, true);
    repeat.key.repeat = 1;  // auto-repeat is no new press
    devices_.Handle(repeat);
    Frame();
    // Key tells that the key is held, KeyDown_ that it went down in this frame. The repeat must
    // leave the first true without raising the second again.
    EXPECT_TRUE(input_.Key("p"));
    EXPECT_FALSE(input_.KeyDown_("p"));
    devices_.Handle(KeyEvent(SDLK_p, false));
    Frame();
    EXPECT_TRUE(input_.KeyUp_("p"));
}

TEST_F(Devices, TypedTextReachesTheGuiAndEditingKeysRepeatOnlyWhileAFieldIsEdited) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // SDL's text field is a fixed array inside the event, so the copy is bounded by its size. The
    // name has a non-ASCII letter to show that multi-byte text comes through whole.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "Zoë");
    devices_.Handle(text);
    SDL_Event repeat = KeyEvent(SDLK_BACKSPACE, true);
    repeat.key.repeat = 1;
    // A first press passes even though no field is edited; only the repeat after it is dropped.
    // Text and press make the two events expected below, in the order they were handled.
    devices_.Handle(KeyEvent(SDLK_BACKSPACE, true));
    devices_.Handle(repeat);  // no field is edited: dropped
    Frame();
    ASSERT_EQ(input_.frameEvents().size(), 2u);
    EXPECT_EQ(input_.frameEvents()[0].kind, engine::InputEvent::Kind::Text);
    EXPECT_EQ(input_.frameEvents()[0].text, "Zoë");
    EXPECT_TRUE(input_.KeyDown_("backspace"));

    devices_.SetTextInput(true, {25, 680, 100, 30});
    devices_.Handle(repeat);
    devices_.Handle(repeat);
    SDL_Event letter = KeyEvent(SDLK_a, true);
    letter.key.repeat = 1;
    devices_.Handle(letter);  // a letter repeats as typed text, not as a key
    Frame();
    // Four events were possible but two arrive: both backspace repeats pass and the letter's
    // repeat does not.
    ASSERT_EQ(input_.frameEvents().size(), 2u);
    for (const engine::InputEvent& e : input_.frameEvents())
        EXPECT_EQ(e.key, "backspace");
    // No key-up has been sent since the first press, so the key still counts as held.
    EXPECT_TRUE(input_.Key("backspace"));
    EXPECT_FALSE(input_.KeyDown_("backspace"));  // held, not pressed again
    devices_.SetTextInput(false, {});
    // The key is still down, but with editing over its repeats are dropped again and the frame has
    // no events.
    devices_.Handle(repeat);
    Frame();
    EXPECT_TRUE(input_.frameEvents().empty());
}

TEST_F(Devices, GamepadButtonsAreNumberedJoystickButtons) {
    // These numbers are the game's, not SDL's enum values: SDL counts the left stick button as 7
    // and start as 6, for example, so a plain cast would fail here.
    const std::pair<SDL_GameControllerButton, int> cases[] = {
        {SDL_CONTROLLER_BUTTON_A, 0},         {SDL_CONTROLLER_BUTTON_B, 1},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 8}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 9},
        {SDL_CONTROLLER_BUTTON_START, 10},    {SDL_CONTROLLER_BUTTON_BACK, 11},
    };
    for (auto [button, number] : cases) {
        std::string name = "joystick button " + std::to_string(number);
        devices_.Handle(PadButton(button, true));
        Frame();
        EXPECT_TRUE(input_.KeyDown_(name)) << name;
        devices_.Handle(PadButton(button, false));
        Frame();
        EXPECT_TRUE(input_.KeyUp_(name)) << name;
    }
    // "Cancel" is bound to joystick button 1 by default.
    devices_.Handle(PadButton(SDL_CONTROLLER_BUTTON_B, true));
    Frame();
    // The binding comes from the input.json loaded in SetUp, so this checks the way from pad
    // button through key name to named button.
    EXPECT_TRUE(input_.ButtonDown("Cancel"));
}

TEST_F(Devices, TheLeftStickDrivesTheAxes) {
    // SDL's range is lopsided, -32768 to 32767, yet both ends have to read as a full 1. SDL's Y
    // grows downward, so the sign flips for Vertical.
    devices_.Handle(PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767));
    devices_.Handle(PadAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768));  // pushed away: up
    Frame();
    EXPECT_FLOAT_EQ(input_.AxisRaw("Horizontal"), 1);
    EXPECT_FLOAT_EQ(input_.AxisRaw("Vertical"), 1);
    devices_.Handle(PadAxis(SDL_CONTROLLER_AXIS_LEFTX, -16384));
    Frame();
    // -16384 is half of the range to within a few hundred-thousandths, whichever end it is divided
    // by; the tolerance covers that.
    EXPECT_NEAR(input_.AxisRaw("Horizontal"), -0.5f, 0.01f);
}

TEST_F(Devices, TouchesHaveSmallIdsPhasesAndPixelPositions) {
    // On 1280 x 720 pixels, x 0.25 becomes 320 and y 0.5 becomes (1 - 0.5) * 720 = 360. The second
    // finger's y 0.25 becomes 0.75 * 720 = 540. SDL's ids 7001 and 7002 turn into 0 and 1.
    devices_.Handle(Finger(SDL_FINGERDOWN, 7001, 0.25f, 0.5f));
    devices_.Handle(Finger(SDL_FINGERDOWN, 7002, 0.75f, 0.25f));
    Frame();
    ASSERT_EQ(input_.touches().size(), 2u);
    const engine::Touch& a = input_.touches()[0];
    EXPECT_EQ(a.fingerId, 0);
    EXPECT_EQ(a.phase, TouchPhase::Began);
    EXPECT_FLOAT_EQ(a.position.x, 320);
    EXPECT_FLOAT_EQ(a.position.y, 360);  // from the bottom
    EXPECT_EQ(input_.touches()[1].fingerId, 1);
    EXPECT_FLOAT_EQ(input_.touches()[1].position.y, 540);

    devices_.Handle(Finger(SDL_FINGERMOTION, 7001, 0.3f, 0.5f));
    devices_.Handle(Finger(SDL_FINGERUP, 7002, 0.75f, 0.25f));
    Frame();
    // A lifted finger stays in the list for the frame in which it ends, so there are still two
    // touches.
    ASSERT_EQ(input_.touches().size(), 2u);
    EXPECT_EQ(input_.touches()[0].phase, TouchPhase::Moved);
    EXPECT_EQ(input_.touches()[1].phase, TouchPhase::Ended);

    // A new finger takes the lowest free id.
    devices_.Handle(Finger(SDL_FINGERDOWN, 7003, 0.5f, 0.5f));
    Frame();
    // Finger 7001 still holds id 0 and 7002 has given back id 1, so 7003 gets 1. The touch is
    // looked up by its phase, so the test does not depend on the order of the list.
    bool found = false;
    for (const engine::Touch& t : input_.touches())
        if (t.phase == TouchPhase::Began) {
            found = true;
            EXPECT_EQ(t.fingerId, 1);
        }
    EXPECT_TRUE(found);
}

TEST_F(Devices, TheMouseStandsInForOneFinger) {
    devices_.Handle(MouseButton(true, 100, 50));
    Frame();
    EXPECT_TRUE(input_.MouseDown(0));
    // Points double to pixels and y counts from the bottom: x is 100 * 2 = 200, y is 720 - 50 * 2
    // = 620.
    EXPECT_FLOAT_EQ(input_.pointer().x, 200);
    EXPECT_FLOAT_EQ(input_.pointer().y, 620);
    ASSERT_EQ(input_.touches().size(), 1u);
    EXPECT_EQ(input_.touches()[0].phase, TouchPhase::Began);
    devices_.Handle(MouseMove(110, 50));
    Frame();
    ASSERT_EQ(input_.touches().size(), 1u);
    EXPECT_EQ(input_.touches()[0].phase, TouchPhase::Moved);
    EXPECT_FLOAT_EQ(input_.touches()[0].position.x, 220);
    devices_.Handle(MouseButton(false, 110, 50));
    Frame();
    ASSERT_EQ(input_.touches().size(), 1u);
    EXPECT_EQ(input_.touches()[0].phase, TouchPhase::Ended);
    EXPECT_TRUE(input_.MouseUp(0));

    // SDL's mouse copy of a real finger moves the pointer but makes no second touch.
    Frame();
    // The extra frame above lets the ended touch drop out, so an empty list below means that this
    // click made none.
    devices_.Handle(MouseButton(true, 10, 10, SDL_TOUCH_MOUSEID));
    Frame();
    EXPECT_TRUE(input_.MouseDown(0));
    EXPECT_TRUE(input_.touches().empty());
}

TEST_F(Devices, ARecordingReplaysToTheSameInput) {
    // The process id in the name keeps test runs at the same time from writing to one file.
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("throttle_record_" + std::to_string(getpid()));
    // Entries must be sorted by frame, since the loop below walks them once with a single index.
    // Frame 5 has none and shows the state after everything is released.
    const std::vector<std::pair<int64_t, SDL_Event>> played = {
        {1, KeyEvent(SDLK_UP, true)},
        {2, PadAxis(SDL_CONTROLLER_AXIS_LEFTX, -32767)},
        {2, Finger(SDL_FINGERDOWN, 42, 0.5f, 0.5f)},
        {3, Finger(SDL_FINGERMOTION, 42, 0.6f, 0.5f)},
        {3, PadButton(SDL_CONTROLLER_BUTTON_START, true)},
        {4, KeyEvent(SDLK_UP, false)},
        {4, Finger(SDL_FINGERUP, 42, 0.6f, 0.5f)},
    };
    std::vector<std::string> live;
    // Turns the state into one string, so a whole frame compares at once and a mismatch prints
    // both sides.
    auto snapshot = [](const engine::InputState& in) {
        std::ostringstream s;
        s << in.Key("up") << in.KeyDown_("joystick button 10") << in.AxisRaw("Horizontal");
        for (const engine::Touch& t : in.touches())
            s << " " << t.fingerId << ":" << static_cast<int>(t.phase) << "@" << t.position.x << ","
              << t.position.y;
        return s.str();
    };
    {
        engine::InputRecorder recorder(file);
        ASSERT_TRUE(recorder.ok());
        // The recorder is detached before the block ends and destroys it, so devices_ never holds
        // a pointer to a dead object. The file is loaded only after that.
        devices_.SetRecorder(&recorder);
        size_t next = 0;
        for (int64_t frame = 1; frame <= 5; ++frame) {
            devices_.Pump(frame);  // the frame number the recorder writes
            for (; next < played.size() && played[next].first == frame; ++next)
                devices_.Handle(played[next].second);
            Frame();
            live.push_back(snapshot(input_));
        }
        devices_.SetRecorder(nullptr);
    }
    engine::InputScript script;
    std::string error;
    ASSERT_TRUE(script.Load(file, error)) << error;
    // A fresh state with the same config and no devices attached: whatever it shows comes from the
    // script.
    engine::InputState replayed;
    ASSERT_TRUE(engine::LoadInputConfig(THROTTLE_CONTENT_DIR "/input.json", replayed, error));
    for (int64_t frame = 1; frame <= 5; ++frame) {
        // Applied before BeginFrame, as the live events were, so that edges fall in the same
        // frame.
        script.Apply(frame, replayed);
        replayed.BeginFrame(1.0f / 60);
        // Frames count from 1 and the vector from 0, so frame 1 compares with live[0].
        EXPECT_EQ(snapshot(replayed), live[static_cast<size_t>(frame - 1)]) << "frame " << frame;
    }
    std::filesystem::remove(file);
}

}  // namespace

namespace {

SDL_Event AppEvent(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// A phone takes the app away (another app, the power button, a system gesture): SDL sends
// no key-up or finger-up for what was held. Everything held lets go, fingers with an ended
// phase where they were (a pedal releases only on a lift), so nothing stays down.
TEST_F(Devices, GoingToTheBackgroundLetsGoOfEverythingAndTellsTheApp) {
    std::vector<sdl::Devices::AppEvent> heard;
    devices_.SetAppHandler([&](sdl::Devices::AppEvent e) { heard.push_back(e); });
    devices_.Handle(KeyEvent(SDLK_UP, true));
    devices_.Handle(Finger(SDL_FINGERDOWN, 7, 0.9f, 0.9f));
    devices_.Handle(Finger(SDL_FINGERDOWN, 8, 0.1f, 0.9f));
    Frame();
    ASSERT_TRUE(input_.Key("up"));
    ASSERT_EQ(input_.touches().size(), 2u);

    devices_.Handle(AppEvent(SDL_APP_WILLENTERBACKGROUND));
    // The releases arrive like ordinary ones, as edges in the next frame, so game code waiting for
    // a key-up or an ended touch still gets it.
    Frame();
    EXPECT_FALSE(input_.Key("up"));
    EXPECT_TRUE(input_.KeyUp_("up"));
    ASSERT_EQ(input_.touches().size(), 2u);
    for (const engine::Touch& t : input_.touches())
        EXPECT_EQ(t.phase, TouchPhase::Ended);
    // The ended touch keeps its last place, 0.9 * 1280 = 1152, give or take a pixel.
    EXPECT_NEAR(input_.touches()[0].position.x, 0.9f * 1280, 1);
    Frame();
    EXPECT_TRUE(input_.touches().empty());

    // Back in front, a new finger is a new touch from id 0.
    devices_.Handle(AppEvent(SDL_APP_DIDENTERFOREGROUND));
    devices_.Handle(AppEvent(SDL_APP_LOWMEMORY));
    devices_.Handle(Finger(SDL_FINGERDOWN, 9, 0.5f, 0.5f));
    Frame();
    ASSERT_EQ(input_.touches().size(), 1u);
    // Ids 0 and 1 were both freed by the forced lift, so counting starts at 0 again.
    EXPECT_EQ(input_.touches()[0].fingerId, 0);
    // Comparing the whole list checks the order too, and that each event was passed on once.
    EXPECT_EQ(heard, (std::vector<sdl::Devices::AppEvent>{
                         sdl::Devices::AppEvent::EnteringBackground,
                         sdl::Devices::AppEvent::EnteredForeground,
                         sdl::Devices::AppEvent::LowMemory}));
}

TEST_F(Devices, AWindowThatLosesFocusLetsGoOfHeldKeysWithAnEdge) {
    devices_.Handle(KeyEvent(SDLK_SPACE, true));
    Frame();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    // SDL sends window changes under one event type; this second field tells which change it is.
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    devices_.Handle(e);
    Frame();
    EXPECT_FALSE(input_.Key("space"));
    EXPECT_TRUE(input_.KeyUp_("space"));
}

}  // namespace
