// The touch-pedal car's steering at speed, on the car prefab as it ships: a thumb holding a
// steering pedal turns the car on a line it can hold, where the plain full lock (the
// controller with touchSteerGrip 0) slides it sideways; at walking pace the thumbs keep the
// whole lock, and the stick keeps it at every speed.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/math.h"
#include "tests/vehicle/car_fixture.h"

using engine::TouchPhase;
using engine::Vector3;
using nlohmann::json;
using testing_support::CarTest;

namespace {

// What one second of full right lock did, from the moment the pedal pressed.
using Turn = testing_support::TurnPeaks;

class TouchSteeringTest : public CarTest {
  protected:
    // The car on the pedals, rolling straight ahead at `speed` m/s with the gas held, then
    // full right lock for one second at `hz` frames a second (0.02 s physics steps).
    Turn FullLockAt(float speed, int hz, json overrides = json::array()) {
        overrides.push_back({{"type", "CarControlCS"}, {"mobileInput", true}});
        LoadCar(overrides);
        Steps(25);  // settled on its springs
        Touch(1, TouchPhase::Began, Centre("GasPedal"));
        Steps(2);
        const float dt = 1.0f / static_cast<float>(hz);
        for (int i = 0; i < 10; ++i) {  // held at the speed while the wheels spin up
            body().SetVelocity({0, 0, speed});
            Step(1, dt);
        }
        Touch(0, TouchPhase::Began, Centre("RightPedal"));
        Turn t(body());
        for (int frame = 1; frame <= hz; ++frame) {
            Step(1, dt);
            t.Sample(body(), engine::Find("Car")->transform(), frame, hz);
        }
        return t;
    }
    static json Untuned() {
        return json::array({{{"type", "CarControlCS"}, {"touchSteerGrip", 0}}});
    }
};

struct AtSpeed {
    float speed;  // m/s
    int hz;
};

class TouchSteeringAtSpeedTest : public TouchSteeringTest,
                                 public ::testing::WithParamInterface<AtSpeed> {};

TEST_P(TouchSteeringAtSpeedTest, FullLockCornersWithinTheGripInsteadOfSliding) {
    const auto [speed, hz] = GetParam();
    Turn plain = FullLockAt(speed, hz, Untuned());
    Turn tuned = FullLockAt(speed, hz);
    const float grip = car().touchSteerGrip;
    ASSERT_GT(grip, 0) << "the car prefab has no touch tuning";
    // The plain full lock asks the tyres for more than they hold: the car slides.
    EXPECT_GT(plain.slip, 8) << "plain full lock";
    EXPECT_GT(plain.lateral, 9.5f) << "plain full lock";
    // Tuned, it corners on its tyres at no more than what the prefab asks for.
    EXPECT_LT(tuned.slip, 5.5f);
    EXPECT_LT(tuned.lateral, grip);
    EXPECT_LT(tuned.yawRate, 0.5f * plain.yawRate);
    EXPECT_GT(tuned.up, 0.866f) << "on its wheels";
}

INSTANTIATE_TEST_SUITE_P(Speeds, TouchSteeringAtSpeedTest,
                         ::testing::Values(AtSpeed{22, 60}, AtSpeed{22, 120}, AtSpeed{30, 60},
                                           AtSpeed{30, 120}),
                         [](const ::testing::TestParamInfo<AtSpeed>& info) {
                             return std::to_string(static_cast<int>(info.param.speed)) + "ms_" +
                                    std::to_string(info.param.hz) + "Hz";
                         });

TEST_F(TouchSteeringTest, AtLowSpeedTheThumbsKeepTheWholeLock) {
    for (int hz : {60, 120}) {
        Turn plain = FullLockAt(8, hz, Untuned());
        Turn tuned = FullLockAt(8, hz);
        EXPECT_GT(tuned.yawRate, 0.85f * plain.yawRate) << hz << " Hz";
    }
}

// The lock on the pedals is the angle that corners at touchSteerGrip at the car's speed
// (from its wheelbase, the axles' distance), never more than maxSteer; the stick's is
// maxSteer at every speed.
TEST_F(TouchSteeringTest, ThePedalsLockFallsWithTheSquareOfTheSpeedAndTheSticksDoesNot) {
    LoadCar(json::array({{{"type", "CarControlCS"}, {"mobileInput", true}}}));
    Steps(25);
    Touch(0, TouchPhase::Began, Centre("RightPedal"));
    Steps(2);
    const float maxSteer = car().maxSteer, grip = car().touchSteerGrip;
    const float wheelbase =
        wheel(0).transform().localPosition().z - wheel(2).transform().localPosition().z;
    ASSERT_GT(wheelbase, 2);
    float last = maxSteer;
    for (float speed : {2.0f, 12.0f, 20.0f, 30.0f}) {
        body().SetVelocity({0, 0, speed});
        Steps(1);
        float v = car().currentSpeed / CarControlCS::kMph;
        float want = std::min(maxSteer, std::atan(grip * wheelbase / (v * v)) * engine::kRad2Deg);
        EXPECT_NEAR(wheel(0).steerAngle, want, 0.02f) << speed << " m/s";
        EXPECT_EQ(wheel(1).steerAngle, wheel(0).steerAngle);
        EXPECT_LE(wheel(0).steerAngle, last);
        last = wheel(0).steerAngle;
    }
    EXPECT_LT(last, 0.25f * maxSteer) << "at 30 m/s";

    car().mobileInput = false;
    eng().input().KeyDown("right");
    for (int i = 0; i < 30; ++i) {  // the axis runs to its end
        body().SetVelocity({0, 0, 30});
        Steps(1);
    }
    EXPECT_EQ(wheel(0).steerAngle, maxSteer) << "the stick at 30 m/s";
}

}  // namespace
