// The keyboard-car prefab driven with keys on flat ground, at 60 and 120 frames a second:
// it rests without creeping, accelerates, tops out and brakes like a car, goes into the
// automatic's reverse and back, and slides when pushed past grip, where the traction
// assist and the skid sound take over. The figures it reaches are printed for the record.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>

#include "engine/audio.h"
#include "tests/vehicle/keyboard_car_fixture.h"

namespace testing_support {
namespace {
using engine::Vector3;

class KeyboardDriveTest : public KeyboardCarTest, public ::testing::WithParamInterface<float> {
  protected:
    void SetUp() override {
        KeyboardCarTest::SetUp();
        LoadCar();
        Run(1);  // settled on its springs
    }
    float dt() const { return GetParam(); }
    void Run(float seconds) { KeyboardCarTest::Run(seconds, dt()); }
    // Frames until `done` holds; false when `seconds` pass first.
    template <class F>
    bool RunUntil(F done, float seconds) {
        for (float t = 0; t < seconds; t += dt()) {
            if (done()) return true;
            Frame(dt());
        }
        return done();
    }
    float Heading() const { return engine::Find("Car")->transform().eulerAngles().y; }
    TractionHelper& assist() const { return *engine::Find("Car")->GetComponent<TractionHelper>(); }
    float SkidVolume() const {
        return engine::Find("Car")->GetComponent<SoundController>()->skidEmitter()->volume;
    }
    // Up to 100 km/h from a standstill; the time it took (s), or -1.
    float ToHundred() {
        Down("up");
        float t = 0;
        for (; Kmh() < 100; t += dt()) {
            if (t > 30) return -1;
            Frame(dt());
        }
        return t;
    }
};

INSTANTIATE_TEST_SUITE_P(FrameRates, KeyboardDriveTest, ::testing::Values(1.0f / 60, 1.0f / 120),
                         [](const auto& info) {
                             return std::to_string(std::lround(1 / info.param)) + "Hz";
                         });

TEST_P(KeyboardDriveTest, RestsWithoutCreepingOrJittering) {
    Vector3 start = Position();
    for (float t = 0; t < 3; t += dt()) {
        Frame(dt());
        ASSERT_LT(body().velocity().Length(), 1e-3f) << t << " s";
    }
    EXPECT_LT(engine::Distance(Position(), start), 1e-3f);
    EXPECT_EQ(drivetrain().rpm, drivetrain().minRPM);
    EXPECT_LT(car().slipVelo(), 0.01f);
}

TEST_P(KeyboardDriveTest, AcceleratesToAHundredAndTopsOutLikeACar) {
    float toHundred = ToHundred();
    EXPECT_GT(toHundred, 5);
    EXPECT_LT(toHundred, 12);
    EXPECT_GE(drivetrain().gear, 2) << "the automatic has shifted up";
    EXPECT_LT(std::fabs(Position().x), 0.5f) << "straight on";
    Run(60);
    float top = Kmh();
    EXPECT_GT(top, 150);
    EXPECT_LT(top, 250);
    std::printf("0-100 km/h in %.2f s, %.1f km/h after a minute, in gear %d\n", toHundred, top,
                drivetrain().gear);
}

TEST_P(KeyboardDriveTest, BrakesFromAHundredInAStraightLine) {
    ASSERT_GT(ToHundred(), 0);
    Up("up");
    float heading = Heading();
    Vector3 from = Position();
    Down("down");
    ASSERT_TRUE(RunUntil([&] { return ForwardSpeed() < 0.1f; }, 10));
    float distance = engine::Distance(Position(), from);
    // The brake builds over its first second, then the tyres hold about 1 g.
    EXPECT_LT(distance, 55);
    EXPECT_GT(distance, 100 / 3.6f * 100 / 3.6f / (2 * 1.3f * 9.81f)) << "more than the tyres hold";
    EXPECT_LT(std::fabs(engine::DeltaAngle(heading, Heading())), 2);
    EXPECT_LT(std::fabs(Position().x - from.x), 0.5f);
    std::printf("100-0 km/h in %.1f m\n", distance);
}

TEST_P(KeyboardDriveTest, BrakesIntoTheAutomaticsReverseAndComesBack) {
    Down("up");
    ASSERT_TRUE(RunUntil([&] { return Kmh() > 30; }, 10));
    Up("up");
    // Holding the brake: it stops, then the down arrow drives it backwards.
    Down("down");
    ASSERT_TRUE(RunUntil([&] { return drivetrain().gear == 0; }, 10));
    EXPECT_LT(std::fabs(ForwardSpeed()), 0.5f) << "reverse only at a standstill";
    ASSERT_TRUE(RunUntil([&] { return ForwardSpeed() < -3; }, 5));
    Up("down");
    // Now the up arrow brakes; held on, it stops the car and drives it forward again.
    Down("up");
    ASSERT_TRUE(RunUntil([&] { return drivetrain().gear == 1; }, 10));
    EXPECT_LT(std::fabs(ForwardSpeed()), 0.5f);
    ASSERT_TRUE(RunUntil([&] { return ForwardSpeed() > 3; }, 5));
    EXPECT_EQ(drivetrain().gear, 1);
}

TEST_P(KeyboardDriveTest, TurnsInAndStraightensWithoutAWobble) {
    Down("up");
    ASSERT_TRUE(RunUntil([&] { return Kmh() > 90; }, 15));
    Up("up");
    Down("right");
    Run(0.4f);
    Up("right");
    float turned = Heading();
    EXPECT_GT(engine::DeltaAngle(0, turned), 1) << "it turned right";
    // Let go, it settles on its new heading: the yaw rate dies away without swinging back
    // and forth.
    int swings = 0;
    float last = body().angularVelocity().y;
    for (float t = 0; t < 3; t += dt()) {
        Frame(dt());
        float yaw = body().angularVelocity().y;
        if ((yaw > 0.02f && last < -0.02f) || (yaw < -0.02f && last > 0.02f)) ++swings;
        if (std::fabs(yaw) > 0.02f) last = yaw;
    }
    EXPECT_LE(swings, 1);
    EXPECT_LT(std::fabs(body().angularVelocity().y), 0.01f);
    EXPECT_TRUE(engine::Find("Car")->transform().up().y > 0.99f);
}

TEST_P(KeyboardDriveTest, AHandBrakeTurnSlidesAndCounterSteeringMeetsTheAssist) {
    Down("up");
    ASSERT_TRUE(RunUntil([&] { return Kmh() > 60; }, 10));
    Up("up");
    EXPECT_EQ(SkidVolume(), 0) << "no skid while the tyres grip";
    Down("left");
    Run(0.3f);
    Down("space");
    Run(1);
    EXPECT_LT(wheel(2).collider()->rpm(), 20) << "the hand brake holds the rear wheels";
    EXPECT_GT(car().slipVelo(), 5);
    EXPECT_GT(SkidVolume(), 0.3f);
    // The tail is out to the right of the turn: steering right is counter-steering.
    Up("space");
    Up("left");
    Down("right");
    float lowest = 1, angleAtFirstCut = 0;
    for (float t = 0; t < 1.5f; t += dt()) {
        Frame(dt());
        if (wheel(0).grip < 0.99f && angleAtFirstCut == 0)
            angleAtFirstCut = assist().driftAngle() * engine::kRad2Deg;
        lowest = std::min(lowest, wheel(0).grip);
    }
    EXPECT_LT(lowest, 0.95f);
    EXPECT_LT(angleAtFirstCut, 0) << "sliding with the travel to the right of the nose";
    std::printf(
        "traction assist first cut the front grip at a drift angle of %.1f degrees; "
        "lowest grip %.2f\n",
        angleAtFirstCut, lowest);
}

}  // namespace
}  // namespace testing_support
