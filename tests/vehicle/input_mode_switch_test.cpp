// The car's input path chosen from what the player last used: a finger brings up the
// pedals, a key or a stick puts them away, and a switch never leaves a pedal latched.
#include <gtest/gtest.h>

#include <array>

#include "engine/scene.h"
#include "packages/virtual_input/VirtualControls.h"
#include "tests/vehicle/car_fixture.h"
#include "vehicle/InputModeSwitch.h"

using engine::TouchPhase;
using engine::Vector2;
using testing_support::CarTest;

namespace {

constexpr float kFrame = 1.0f / 60;

class InputModeSwitchTest : public CarTest {
  protected:
    void SetUp() override {
        CarTest::SetUp();
        LoadCar();
        mode_ = &engine::CreateObject("Mode").AddComponent<InputModeSwitch>();
        mode_->car = &car();
        mode_->startWithPedals = true;
        Step(1, kFrame);
    }
    void Frames(int n) { Step(n, kFrame); }
    // A finger that comes down, stays until the pedal holds, and stays down.
    void HoldPedal(int finger, const char* name) {
        Touch(finger, TouchPhase::Began, Centre(name));
        Frames(4);
    }
    InputModeSwitch* mode_ = nullptr;
};

TEST_F(InputModeSwitchTest, AFingerShowsThePedalsAndAKeyOrAStickHidesThem) {
    EXPECT_TRUE(car().mobileInput) << "startWithPedals";
    eng().input().KeyDown("w");
    Frames(1);
    EXPECT_FALSE(car().mobileInput);
    eng().input().KeyUp("w");
    Frames(1);
    Touch(0, TouchPhase::Began, {640, 360});
    Frames(1);
    EXPECT_TRUE(car().mobileInput);
    eng().input().SetDeviceAxis("joystick axis 1", -1);
    Frames(1);
    EXPECT_FALSE(car().mobileInput);
}

// A pedal held while a key puts the pedals away, its finger lifted while they are hidden:
// the next touch brings them back with nothing pressed, and the car stays where it is.
TEST_F(InputModeSwitchTest, SwitchingPathsReleasesTheLatchedPedalAndSteering) {
    HoldPedal(0, "GasPedal");
    HoldPedal(1, "LeftPedal");
    ASSERT_EQ(car().throttleInput, 1);
    ASSERT_EQ(car().steerInput, -1);
    eng().input().KeyDown("space");
    Frames(1);
    ASSERT_FALSE(car().mobileInput);
    EXPECT_EQ(car().throttleInput, 0);
    EXPECT_EQ(car().steerInput, 0);
    Touch(0, TouchPhase::Ended, Centre("GasPedal"));
    Touch(1, TouchPhase::Ended, Centre("LeftPedal"));
    Frames(1);
    eng().input().KeyUp("space");
    Frames(30);
    Touch(2, TouchPhase::Began, {640, 360});  // not on a pedal
    Frames(1);
    Touch(2, TouchPhase::Ended, {640, 360});
    Frames(1);
    ASSERT_TRUE(car().mobileInput);
    Frames(120);
    EXPECT_EQ(car().throttleInput, 0);
    EXPECT_EQ(car().steerInput, 0);
    EXPECT_LT(Mph(), 1) << "the car drove off with nothing held";
}

// On a phone the controls are there from the level's first frame, before any touch: the
// car's pedals and the virtual layer's buttons alike. On a desktop they wait for a touch.
class FirstFrameControlsTest : public CarTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FirstFrameControlsTest, PedalsAndButtonsShowFromTheFirstFrameOnlyOnATouchScreen) {
    const bool touchScreen = GetParam();
    eng().SetTouchScreen(touchScreen);
    LoadCar();
    auto& mode = engine::CreateObject("Mode").AddComponent<InputModeSwitch>();
    mode.car = &car();
    auto& buttons = engine::CreateObject("Touch").AddComponent<VirtualInput::VirtualControls>();
    auto shown = [&] {
        return std::array<bool, 3>{car().mobileInput,
                                   pedal("GasPedal").object().activeInHierarchy(), buttons.shown()};
    };
    Step(1, kFrame);
    if (touchScreen) {
        EXPECT_EQ(shown(), (std::array<bool, 3>{true, true, true})) << "frame 1";
    }
    Step(1, kFrame);  // the first physics step: the car puts away pedals it does not use
    EXPECT_EQ(shown(), (std::array<bool, 3>{touchScreen, touchScreen, touchScreen}));
}

INSTANTIATE_TEST_SUITE_P(Screens, FirstFrameControlsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Touch" : "Desktop"; });

}  // namespace
