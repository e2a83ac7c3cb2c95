// Input: key edges within one frame and in fixed steps, key codes and names, touch phases,
// smoothed axes and the bindings file.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/input.h"
#include "engine/scene.h"
#include "platform/core/input_config.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

class InputTest : public testing_support::EngineTest {
  protected:
    InputState& in() { return eng().input(); }
    struct Edges {
        bool held, down, up;
        bool operator==(const Edges&) const = default;
    };
    static Edges Of(std::string_view key) {
        return {Input::GetKey(key), Input::GetKeyDown(key), Input::GetKeyUp(key)};
    }
};

TEST_F(InputTest, KeyEdgesHoldForTheFrameInWhichTheyHappen) {
    struct Case {
        const char* name;
        std::vector<std::string> frame1, frame2;  // "+k" down, "-k" up
        Edges inFrame1, inFrame2;
    };
    const Case cases[] = {
        {"press and hold", {"+p"}, {}, {true, true, false}, {true, false, false}},
        {"press and release in one frame",
         {"+p", "-p"},
         {},
         {true, true, true},
         {false, false, false}},
        {"release the next frame", {"+p"}, {"-p"}, {true, true, false}, {false, false, true}},
        {"a second down while held is no edge",
         {"+p"},
         {"+p"},
         {true, true, false},
         {true, false, false}},
        {"an up for a key never held is nothing",
         {"-p"},
         {},
         {false, false, false},
         {false, false, false}},
    };
    for (const Case& c : cases) {
        in().Reset();
        auto feed = [&](const std::vector<std::string>& events) {
            for (const std::string& e : events)
                e[0] == '+' ? in().KeyDown(e.substr(1)) : in().KeyUp(e.substr(1));
            Step();
        };
        feed(c.frame1);
        EXPECT_EQ(Of("p"), c.inFrame1) << c.name;
        feed(c.frame2);
        EXPECT_EQ(Of("p"), c.inFrame2) << c.name;
    }
}

TEST_F(InputTest, KeysAreTheSameByNameInAnyCaseAndByCode) {
    in().KeyDown("F9");
    in().KeyDown("Left Shift");
    Step();
    EXPECT_TRUE(Input::GetKeyDown("f9"));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::F9));
    EXPECT_TRUE(Input::GetKey(KeyCode::LeftShift));
    EXPECT_FALSE(Input::GetKey(KeyCode::RightShift));
}

TEST(KeyCodes, NamesFollowTheirRuns) {
    const std::pair<KeyCode, const char*> cases[] = {
        {KeyCode::None, ""},
        {KeyCode::A, "a"},
        {KeyCode::P, "p"},
        {KeyCode::Z, "z"},
        {KeyCode::Alpha0, "0"},
        {KeyCode::Alpha9, "9"},
        {KeyCode::F1, "f1"},
        {KeyCode::F9, "f9"},
        {KeyCode::F12, "f12"},
        {KeyCode::UpArrow, "up"},
        {KeyCode::LeftShift, "left shift"},
        {KeyCode::Escape, "escape"},
        {KeyCode::Menu, "menu"},
        {KeyCode::Mouse0, "mouse 0"},
        {KeyCode::JoystickButton0, "joystick button 0"},
        {static_cast<KeyCode>(static_cast<int>(KeyCode::JoystickButton0) + 8), "joystick button 8"},
        {KeyCode::JoystickButton19, "joystick button 19"},
    };
    for (auto& [code, name] : cases)
        EXPECT_EQ(KeyName(code), name) << static_cast<int>(code);
}

TEST_F(InputTest, AStillFingerIsStationaryEvenAfterAMoveBackToWhereItWas) {
    auto phase = [] {
        return Input::touchCount() == 1 ? Input::GetTouch(0).phase : TouchPhase::Cancelled;
    };
    in().TouchEvent(4, TouchPhase::Began, {100, 50});
    Step();
    EXPECT_EQ(phase(), TouchPhase::Began);
    Step();
    EXPECT_EQ(phase(), TouchPhase::Stationary);
    in().TouchEvent(4, TouchPhase::Moved, {110, 50});
    Step();
    EXPECT_EQ(phase(), TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector2{10, 0}));
    in().TouchEvent(4, TouchPhase::Moved, {120, 50});
    in().TouchEvent(4, TouchPhase::Moved, {110, 50});
    Step();
    EXPECT_EQ(phase(), TouchPhase::Stationary);
    in().TouchEvent(4, TouchPhase::Ended, {110, 50});
    Step();
    EXPECT_EQ(phase(), TouchPhase::Ended);
    Step();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, KeyAxesRampWithSensitivityAndFallWithGravity) {
    // content: sensitivity 3 and gravity 3 units per second; frames of 0.1 s.
    std::vector<float> seen;
    in().KeyDown("right");
    for (int i = 0; i < 4; ++i) {
        Step(1, 0.1f);
        seen.push_back(Input::GetAxis("Horizontal"));
    }
    in().KeyUp("right");
    Step(1, 0.1f);
    seen.push_back(Input::GetAxis("Horizontal"));
    in().KeyDown("a");  // the other end: snaps through 0 first
    Step(1, 0.1f);
    seen.push_back(Input::GetAxis("Horizontal"));
    const float expected[] = {0.3f, 0.6f, 0.9f, 1.0f, 0.7f, -0.3f};
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_NEAR(seen[i], expected[i], 1e-5f) << "frame " << i + 1;
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), -1.0f);
}

TEST_F(InputTest, VirtualButtonsComeFromTheBindingsFile) {
    in().KeyDown("joystick button 1");
    Step();
    EXPECT_TRUE(Input::GetButtonDown("Cancel"));
    EXPECT_TRUE(Input::GetButton("Fire2"));
    EXPECT_FALSE(Input::GetButton("Jump"));
    // A controller button is also asked for by its own name.
    EXPECT_TRUE(Input::GetButtonDown("joystick button 1"));
}

TEST_F(InputTest, TheShippedBindingsFileReads) {
    std::string error;
    EXPECT_TRUE(
        LoadInputConfig(std::filesystem::path(THROTTLE_CONTENT_DIR) / "input.json", in(), error))
        << error;
}

TEST_F(InputTest, ABadBindingsFileIsNamedAndKeepsTheBindingsItFound) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"not json", "input.json"},
        {R"({"axes": []})", "needs \"axes\" and \"buttons\""},
        {R"({"axes": [], "buttons": [{"keys": ["space"]}]})", "buttons[0]: needs \"name\""},
        {R"({"axes": [], "buttons": [{"name": "Jump", "keys": ["spcae"]}]})",
         "buttons[0]: \"keys\" holds \"spcae\", which is not a key name"},
        {R"({"axes": [{"name": "H", "negative": ["a"]}], "buttons": []})",
         "axes[0]: needs \"positive\""},
        {R"({"axes": [{"name": "H", "negative": ["a"], "positive": ["d"], "gravity": "fast"}],
             "buttons": []})",
         "axes[0]: \"gravity\" has the wrong type"},
        {R"({"axes": [{"name": "H", "negative": ["a"], "positive": ["d"], "deadZone": 1e300}],
             "buttons": []})",
         "axes[0]: \"deadZone\" has the wrong type or is out of range"},
        {R"({"axes": [], "buttons": [], "axes": []})", "the key \"axes\" appears twice"},
    };
    for (const Case& c : cases) {
        std::filesystem::path file = tempDir / "input.json";
        std::ofstream(file) << c.text;
        std::string error;
        EXPECT_FALSE(LoadInputConfig(file, in(), error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    in().KeyDown("space");
    Step();
    EXPECT_TRUE(Input::GetButton("Jump"));  // the content's bindings are still in place
}

TEST_F(InputTest, ABindingsFileReplacesTheBindings) {
    std::filesystem::path file = tempDir / "input.json";
    std::ofstream(file) << R"({"axes": [{"name": "Steer", "negative": ["q"], "positive": ["e"],
                                         "sensitivity": 10}],
                               "buttons": [{"name": "Horn", "keys": ["h"]}]})";
    std::string error;
    ASSERT_TRUE(LoadInputConfig(file, in(), error)) << error;
    in().KeyDown("e");
    in().KeyDown("h");
    Step(1, 0.05f);
    EXPECT_NEAR(Input::GetAxis("Steer"), 0.5f, 1e-5f);
    EXPECT_TRUE(Input::GetButton("Horn"));
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);  // gone with the old file
}

// What the fixed steps saw: every edge counted once per step that reported it.
struct FixedStepEdges : Component {
    int keyDowns = 0, keyUps = 0, buttonDowns = 0, buttonUps = 0, mouseDowns = 0, mouseUps = 0;
    int began = 0, ended = 0;
    std::vector<Vector2> liftedAt;
    void FixedTick() override {
        keyDowns += Input::GetKeyDown("p");
        keyUps += Input::GetKeyUp("p");
        buttonDowns += Input::GetButtonDown("Jump");
        buttonUps += Input::GetButtonUp("Jump");
        mouseDowns += Input::GetMouseButtonDown(0);
        mouseUps += Input::GetMouseButtonUp(0);
        for (int i = 0; i < Input::touchCount(); ++i) {
            Touch t = Input::GetTouch(i);
            began += t.phase == TouchPhase::Began;
            if (t.phase == TouchPhase::Ended) {
                ++ended;
                liftedAt.push_back(t.position);
            }
        }
    }
};

// Frame rates players have, with the 0.02 s step: at 60 and 120 Hz some frames have no fixed
// step, at 30 Hz some have two, at 50 Hz each has exactly one.
TEST_F(InputTest, FixedStepsSeeEveryEdgeOnceAtAnyFrameRate) {
    constexpr int kFrames = 48;
    // Presses come every fourth frame and fingers stay down three: both longer than a fixed
    // step, so no two edges of one key or finger fall between the same two steps.
    constexpr int kPresses = kFrames / 4;
    constexpr int kHeld = 3;
    for (int hz : {50, 60, 120, 30}) {
        in().Reset();
        auto& seen = CreateObject("edges " + std::to_string(hz)).AddComponent<FixedStepEdges>();
        const float dt = 1.0f / static_cast<float>(hz);
        for (int f = 1; f <= kFrames + kHeld; ++f) {
            // A key and a button pressed and released within one frame, the mouse button
            // down in that frame and up two frames later; every frame a finger put down and
            // the one put down three frames ago lifted.
            if (f <= kFrames && f % 4 == 1) {
                in().KeyDown("p");
                in().KeyUp("p");
                in().KeyDown("space");
                in().KeyUp("space");
                in().PointerButton(0, true);
            }
            if (f <= kFrames && f % 4 == 3) in().PointerButton(0, false);
            if (f > kHeld) in().TouchEvent(f % kHeld, TouchPhase::Ended, {10.0f * f, 7});
            if (f <= kFrames) in().TouchEvent(f % kHeld, TouchPhase::Began, {10.0f * f, 5});
            Step(1, dt);
        }
        Step(3, dt);  // time for the last frame's edges to reach a fixed step
        EXPECT_EQ(seen.keyDowns, kPresses) << hz << " Hz";
        EXPECT_EQ(seen.keyUps, kPresses) << hz << " Hz";
        EXPECT_EQ(seen.buttonDowns, kPresses) << hz << " Hz";
        EXPECT_EQ(seen.buttonUps, kPresses) << hz << " Hz";
        EXPECT_EQ(seen.mouseDowns, kPresses) << hz << " Hz";
        EXPECT_EQ(seen.mouseUps, kPresses) << hz << " Hz";
        EXPECT_EQ(seen.began, kFrames) << hz << " Hz";
        EXPECT_EQ(seen.ended, kFrames) << hz << " Hz";
        // Each lift is seen where the finger left the screen.
        ASSERT_EQ(seen.liftedAt.size(), static_cast<size_t>(kFrames)) << hz << " Hz";
        for (int i = 0; i < kFrames; ++i)
            EXPECT_EQ(seen.liftedAt[i], (Vector2{10.0f * (i + 1 + kHeld), 7})) << hz << " Hz";
        Destroy(seen.object());
    }
}

TEST_F(InputTest, AKeyHeldAcrossAFrameWithoutAFixedStepIsStillHeldThere) {
    bool downInStep = false, heldInStep = false;
    struct Probe : Component {
        bool* down;
        bool* held;
        void FixedTick() override {
            *down = *down || Input::GetKeyDown("p");
            *held = Input::GetKey("p");
        }
    };
    auto& probe = CreateObject("probe").AddComponent<Probe>();
    probe.down = &downInStep;
    probe.held = &heldInStep;
    Step(1, 0.01f);
    in().KeyDown("p");
    in().KeyUp("p");
    Step(1, 0.005f);  // no fixed step: the press and release wait for the next one
    EXPECT_FALSE(downInStep);
    Step(1, 0.01f);
    EXPECT_TRUE(downInStep);
    EXPECT_TRUE(heldInStep) << "a press and release since the last step shows as held";
    Step(1, 0.02f);
    EXPECT_FALSE(heldInStep);
}

TEST_F(InputTest, ATouchWhoseLiftNoStepSawStaysForTheNextStep) {
    std::vector<std::vector<TouchPhase>> steps;
    struct Probe : Component {
        std::vector<std::vector<TouchPhase>>* steps;
        void FixedTick() override {
            auto& s = steps->emplace_back();
            for (int i = 0; i < Input::touchCount(); ++i)
                s.push_back(Input::GetTouch(i).phase);
        }
    };
    CreateObject("probe").AddComponent<Probe>().steps = &steps;
    using P = TouchPhase;
    in().TouchEvent(3, P::Began, {1, 1});
    Step(1, 0.005f);  // no step
    in().TouchEvent(3, P::Moved, {2, 1});
    Step(1, 0.005f);  // no step
    in().TouchEvent(3, P::Ended, {2, 1});
    in().TouchEvent(3, P::Began, {9, 9});  // the same finger down again in the same frame
    Step(1, 0.005f);                       // no step
    EXPECT_TRUE(steps.empty());
    Step(1, 0.03f);  // two steps
    Step(1, 0.02f);
    ASSERT_EQ(steps.size(), 3u);
    // The first step sees the lift of the first touch and the start of the second; the
    // second step sees the second finger resting, and so does the next frame's.
    EXPECT_EQ(steps[0], (std::vector<P>{P::Ended, P::Began}));
    EXPECT_EQ(steps[1], (std::vector<P>{P::Stationary}));
    EXPECT_EQ(steps[2], (std::vector<P>{P::Stationary}));
}

}  // namespace
