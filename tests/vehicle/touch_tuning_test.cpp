// The pickup car's and the motorbike's on-screen controls at speed, on their prefabs and
// layouts as they ship, at 60 and 120 frames a second (0.02 s physics steps): a thumb on
// the car's Right button turns it on a line its tyres hold (the touch lock falls with speed,
// as the pedal car's does) where the plain full lock slides it, while keys keep the full
// lock; a thumb pushed all the way on the bike's stick leans it no further than its
// greatest lean and turns it within its grip. Both frame rates give the same turn.
#include <gmock/gmock.h>

#include <cmath>
#include <string>

#include "engine/math.h"
#include "packages/car/MotorbikeController.h"
#include "packages/car/WheelCarController.h"
#include "packages/virtual_input/VirtualControls.h"
#include "tests/vehicle/car_fixture.h"

using engine::TouchPhase;
using engine::Vector3;
using nlohmann::json;

namespace {

// What a full touch input did over the turn, from the moment the thumb pushed.
using Turn = testing_support::TurnPeaks;

class TouchTuningTest : public testing_support::CarTest {
  protected:
    // `prefab` as "Player" on flat ground with the pickup labels its `counter` needs (a
    // member added to it, or the motorbike's own), and the on-screen controls of `layout`.
    void Load(const char* prefab, const char* counter, const char* layout,
              json fields = json::object()) {
        json player = {{"name", "Player"}, {"prefab", prefab}, {"position", {0, 0.1, 0}}};
        json c = {{"type", counter}, {"countText", "Canvas/Count"}, {"winText", "Canvas/Win"}};
        if (std::string(counter) == "MotorbikeController") {
            c.update(fields);
            player["overrides"] = json::array({c});
        } else {
            player["components"] = json::array({c});
            fields["type"] = "WheelCarController";
            player["overrides"] = json::array({fields});
        }
        json objects = json::array(
            {{{"name", "Ground"}, {"components", {{{"type", "PlaneCollider"}}}}},
             player,
             {{"name", "Canvas"},
              {"components", {{{"type", "Canvas"}}}},
              {"children",
               {{{"name", "Count"}, {"components", {{{"type", "Text"}}}}},
                {{"name", "Win"}, {"components", {{{"type", "Text"}}}}}}}},
             {{"name", "Touch"},
              {"components",
               {{{"type", "VirtualControls"}, {"layout", layout}, {"startShown", true}}}}}});
        LoadText(json{{"objects", objects}}.dump());
        Steps(1);
        controls = VirtualInput::VirtualControls::live().back();
    }
    engine::Rigidbody& Body() const {
        return *engine::Find("Player")->GetComponent<engine::Rigidbody>();
    }
    const engine::Transform& Frame() const { return engine::Find("Player")->transform(); }

    // Rolling straight at `speed` m/s with the gas held, then the thumb's full right for
    // `seconds` at `hz` frames a second: on the car's Right button, or the bike's stick
    // (down on its middle, then rolled all the way).
    Turn FullRight(float speed, int hz, float seconds) {
        const float dt = 1.0f / static_cast<float>(hz);
        Steps(25);  // settled on its springs
        Touch(1, TouchPhase::Began, controls->ControlRect("Gas").center());
        const bool stick = controls->ControlRect("Steer").width > 0;
        if (stick) Touch(0, TouchPhase::Began, controls->ControlRect("Steer").center());
        for (int i = 0; i < hz / 5; ++i) {  // 0.2 s held at the speed, 10 physics steps
            Body().SetVelocity({0, 0, speed});
            Step(1, dt);
        }
        if (stick)
            Touch(0, TouchPhase::Moved, controls->StickPoint("Steer", 1));
        else
            Touch(0, TouchPhase::Began, controls->ControlRect("Right").center());
        Turn t(Body());
        for (int frame = 1; frame <= std::lround(seconds * static_cast<float>(hz)); ++frame) {
            Step(1, dt);
            t.Sample(Body(), Frame(), frame, hz);
        }
        // Both thumbs off, so the next scene starts with none down.
        Touch(0, TouchPhase::Ended, {});
        Touch(1, TouchPhase::Ended, {});
        Steps(2);
        return t;
    }
    VirtualInput::VirtualControls* controls = nullptr;
};

class PickupCarTouchTest : public TouchTuningTest, public ::testing::WithParamInterface<float> {
  protected:
    Turn At(int hz, json fields = json::object()) {
        Load("prefabs/pickup_car.json", "CarUserControl9", "car", fields);
        return FullRight(GetParam(), hz, 1);
    }
};

TEST_P(PickupCarTouchTest, TheRightButtonCornersWithinTheGripInsteadOfSliding) {
    Turn plain = At(60, {{"touchSteerGrip", 0}});
    Turn tuned60 = At(60), tuned120 = At(120);
    const float grip = engine::Find("Player")->GetComponent<WheelCarController>()->touchSteerGrip;
    ASSERT_GT(grip, 0) << "the pickup car has no touch tuning";
    // The plain full lock asks the tyres for more than they hold: the car slides.
    EXPECT_GT(plain.lateral, 9.5f);
    EXPECT_GT(plain.slip, 6);
    for (const Turn& t : {tuned60, tuned120}) {
        EXPECT_LT(t.slip, 4.5f);
        EXPECT_LT(t.lateral, grip);
        EXPECT_LT(t.yawRate, 0.5f * plain.yawRate);
        EXPECT_GT(t.up, 0.99f);
    }
    EXPECT_NEAR(tuned120.yawRate, tuned60.yawRate, 0.02f * tuned60.yawRate) << "120 vs 60 Hz";
    EXPECT_NEAR(tuned120.lateral, tuned60.lateral, 0.02f * tuned60.lateral) << "120 vs 60 Hz";
}

INSTANTIATE_TEST_SUITE_P(Speeds, PickupCarTouchTest, ::testing::Values(18.0f, 24.0f),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param)) + "ms";
                         });

TEST_F(TouchTuningTest, ThePickupCarsKeysKeepTheFullLockAndItsThumbsLoseItWithSpeed) {
    Load("prefabs/pickup_car.json", "CarUserControl9", "car");
    auto& car = *engine::Find("Player")->GetComponent<WheelCarController>();
    const auto& front = *engine::Find("Player/Wheel FL")->GetComponent<engine::WheelCollider>();
    Steps(25);
    eng().input().SetDeviceAxis("Horizontal", 1);
    for (int i = 0; i < 5; ++i) {
        Body().SetVelocity({0, 0, 24});
        Steps(1);
    }
    EXPECT_EQ(front.steerAngle, car.maxSteerAngle) << "by keys at 24 m/s";
    eng().input().SetDeviceAxis("Horizontal", 0);
    Touch(0, TouchPhase::Began, controls->ControlRect("Right").center());
    for (int i = 0; i < 30; ++i) {  // the button's axis runs to its end
        Body().SetVelocity({0, 0, 24});
        Steps(1);
    }
    const float wheelbase =
        2 * std::abs(engine::Find("Player/Wheel FL")->transform().localPosition().z);
    EXPECT_NEAR(front.steerAngle,
                std::atan(car.touchSteerGrip * wheelbase / (24.0f * 24.0f)) * engine::kRad2Deg,
                0.3f)
        << "by touch at 24 m/s";
}

class MotorbikeTouchTest : public TouchTuningTest, public ::testing::WithParamInterface<float> {};

TEST_P(MotorbikeTouchTest, TheStickPushedAllTheWayLeansNoFurtherThanTheBikeHolds) {
    std::vector<Turn> at;
    for (int i : {0, 1}) {
        Load("prefabs/motorbike.json", "MotorbikeController", "bike");
        at.push_back(FullRight(GetParam(), i == 0 ? 60 : 120, 2));
    }
    const auto& bike = *engine::Find("Player")->GetComponent<MotorbikeController>();
    const float holds = 9.81f * std::tan(bike.maxLean * engine::kDeg2Rad);
    for (const Turn& t : at) {
        EXPECT_GT(t.lean, 0.8f * bike.maxLean) << "it leans into the turn";
        EXPECT_LT(t.lean, bike.maxLean + 1.5f);
        EXPECT_LT(t.lateral, holds);
        EXPECT_LT(t.slip, 6.5f) << "on its tyres, not sliding";
        EXPECT_LT(t.yawRate, 35);
        EXPECT_GT(t.up, 0.78f);
    }
    EXPECT_NEAR(at[1].lean, at[0].lean, 0.02f * at[0].lean) << "120 vs 60 Hz";
    EXPECT_NEAR(at[1].yawRate, at[0].yawRate, 0.02f * at[0].yawRate) << "120 vs 60 Hz";
}

INSTANTIATE_TEST_SUITE_P(Speeds, MotorbikeTouchTest, ::testing::Values(12.0f, 24.0f),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param)) + "ms";
                         });

}  // namespace
