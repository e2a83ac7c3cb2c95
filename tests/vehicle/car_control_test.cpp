// The touch-pedal car on real physics: the latched pedals, the axis path and its hand brake,
// the speed cut, the reversing flag, the gear and pitch walk, and the read-outs.
#include <fmt/format.h>

#include <cmath>
#include <string>

#include "engine/audio.h"
#include "engine/time.h"
#include "platform/core/draw_list.h"
#include "tests/vehicle/car_fixture.h"

using engine::TouchPhase;
using engine::Vector2;
using engine::Vector3;
using nlohmann::json;
using testing_support::CarTest;

namespace {

// Runs the car controller on real physics and compares what it leaves behind after a step: wheel
// torques and steering angles, body velocity, gear, pitch and the boxes drawn. PedalTest loads the
// car on the touch path, FloatingCarTest loads it in free flight, and tests directly on CarTest
// load what they need, most often the axis path. Input or a velocity is set first and a step
// follows, since the controller acts within the step. The car has to be loaded before its wheels,
// pedals or body are asked for. Later parts check the pedals' places on several screens and the
// read-outs' colour while time stands still.
constexpr engine::Rect kSpeedBox{10, 10, 70, 30};
// Tests find a read-out by its rectangle, counted from the top left, so this and the one above
// must match exactly what the controller draws.
constexpr engine::Rect kGearBox{10, 70, 70, 30};
// Turns on the touch path from the first step. LoadCar without such a list takes the axis path.
const json kMobile = json::array({{{"type", "CarControlCS"}, {"mobileInput", true}}});

// ------------------------------------------------------------------- touch pedals

class PedalTest : public CarTest {
  protected:
    void SetUp() override {
        CarTest::SetUp();
        LoadCar(kMobile);
        // Lets Start run and find the pedals before the first finger comes down.
        Steps(1);
    }
    // A finger put down on a pedal and held still until it presses it.
    void Press(int finger, const std::string& pedalName) {
        Touch(finger, TouchPhase::Began, Centre(pedalName));
        // The first step sees the finger as just begun, which presses nothing; the second sees it
        // still and presses.
        Steps(2);
    }
    void ExpectTorqueOnAllWheels(float torque) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(wheel(i).motorTorque, torque) << "wheel " << i;
            // Checked along with the motor torque because the touch path slows the car by
            // reversing the torque, not by braking.
            EXPECT_EQ(wheel(i).brakeTorque, 0) << "wheel " << i;
        }
    }
};

TEST_F(PedalTest, StillFingerOnGasDrivesAllFourWheelsAndLiftingItStops) {
    Touch(0, TouchPhase::Began, Centre("GasPedal"));
    Steps(1);
    EXPECT_EQ(car().throttleInput, 0) << "a finger that has just come down presses nothing";
    Steps(1);
    EXPECT_EQ(car().throttleInput, 1);
    ExpectTorqueOnAllWheels(car().maxTorque);

    Touch(0, TouchPhase::Ended, Centre("GasPedal"));
    // The step with the lift still has a touch to read, so it writes zero to the wheels. A step
    // without any touch would have left the old torque in place.
    Steps(1);
    EXPECT_EQ(car().throttleInput, 0);
    ExpectTorqueOnAllWheels(0);
}

TEST_F(PedalTest, MovingAndCancelledFingersNeitherPressNorRelease) {
    Vector2 gas = Centre("GasPedal");
    Touch(0, TouchPhase::Began, gas);
    // The next move is queued after the step, so steps see Began, then moves 1 to 4, and the step
    // after the loop sees move 5. No step finds the finger still.
    for (int i = 1; i <= 5; ++i) {
        Steps(1);
        Touch(0, TouchPhase::Moved, gas + Vector2{static_cast<float>(i), 0});
    }
    Steps(1);
    EXPECT_EQ(car().throttleInput, 0) << "a moving finger pressed the pedal";

    Steps(1);  // still now: pressed
    ASSERT_EQ(car().throttleInput, 1);
    // The step after this sees a move over the pedal and the next one a cancel. Neither is a lift,
    // so the pressed pedal stays down.
    Touch(0, TouchPhase::Moved, gas);
    Steps(1);
    Touch(0, TouchPhase::Cancelled, gas);
    Steps(1);
    EXPECT_EQ(car().throttleInput, 1) << "a moving or cancelled finger released the pedal";
    ExpectTorqueOnAllWheels(car().maxTorque);
}

TEST_F(PedalTest, FingerSlidOffTheGasAndLiftedElsewhereKeepsTheThrottleOpen) {
    Press(0, "GasPedal");
    Vector2 away = Centre("LeftPedal") + Vector2{0, 300};  // over no pedal
    Touch(0, TouchPhase::Moved, away);
    Steps(3);
    // A lift releases the pedal under the finger, and here there is none, so the throttle stays
    // latched with no finger left on the screen.
    Touch(0, TouchPhase::Ended, away);
    Steps(1);
    EXPECT_EQ(car().throttleInput, 1);
    float before = ForwardSpeed();
    // No touches remain in these steps; the wheels keep the torque last written, and the car has
    // to go on gaining speed.
    Steps(50);
    EXPECT_EQ(car().throttleInput, 1);
    ExpectTorqueOnAllWheels(car().maxTorque);
    EXPECT_GT(ForwardSpeed(), before + 1) << "the car stopped accelerating";
}

TEST_F(PedalTest, BrakePedalDrivesBackwardsWithReverseTorqueNeverBrakeTorque) {
    Press(0, "BrakePedal");
    EXPECT_EQ(car().throttleInput, -1);
    for (int i = 0; i < 100; ++i) {
        Steps(1);
        ExpectTorqueOnAllWheels(-car().maxTorque);
        // Stops at the first bad step, which would otherwise be followed by the same messages for
        // the rest of the hundred.
        if (HasFailure()) return;
    }
    EXPECT_LT(ForwardSpeed(), -1);
    EXPECT_TRUE(car().reversing);
    EXPECT_EQ(BoxTextAt(kGearBox), "Gear: R");
}

TEST_F(PedalTest, SteeringPedalsTurnTheFrontWheelsOnly) {
    // The finger has id 1 and is the only one down, so the pedals must not depend on a finger 0.
    Press(1, "LeftPedal");
    EXPECT_EQ(car().steerInput, -1);
    EXPECT_EQ(wheel(0).steerAngle, -car().maxSteer);
    EXPECT_EQ(wheel(1).steerAngle, -car().maxSteer);
    // Wheels 0 and 1 are the front pair, 2 and 3 the rear.
    EXPECT_EQ(wheel(2).steerAngle, 0);
    EXPECT_EQ(wheel(3).steerAngle, 0);
    Touch(1, TouchPhase::Ended, Centre("LeftPedal"));
    Steps(1);
    EXPECT_EQ(car().steerInput, 0);
    EXPECT_EQ(wheel(0).steerAngle, 0);
}

TEST_F(PedalTest, TwoFingersHoldGasAndSteeringTogether) {
    Touch(0, TouchPhase::Began, Centre("GasPedal"));
    Touch(1, TouchPhase::Began, Centre("RightPedal"));
    Steps(2);
    EXPECT_EQ(car().throttleInput, 1);
    EXPECT_EQ(car().steerInput, 1);
    EXPECT_EQ(wheel(0).steerAngle, car().maxSteer);
    ExpectTorqueOnAllWheels(car().maxTorque);
}

TEST_F(PedalTest, WithoutTouchesTheWheelsKeepWhatTheyHad) {
    for (int i = 0; i < 4; ++i)
        wheel(i).motorTorque = 123;
    wheel(0).steerAngle = 7;
    Steps(3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(wheel(i).motorTorque, 123) << "wheel " << i;
    EXPECT_EQ(wheel(0).steerAngle, 7);
}

// At the frame rates players have some frames hold no fixed step; a finger lifted in one
// must still release the pedal at the next step. Each cycle holds the pedal a different
// number of frames, so the lifts fall on every frame of the step pattern.
TEST_F(PedalTest, EveryLiftReleasesThePedalAtSixtyAndOneHundredTwentyHertz) {
    // The hold varies with cycle % 7, from 0 to 6 extra frames, so 24 cycles go through the whole
    // range three times and a little more.
    constexpr int kLifts = 24;
    for (int hz : {60, 120}) {
        const float dt = 1.0f / static_cast<float>(hz);
        int lost = 0;
        for (int cycle = 0; cycle < kLifts; ++cycle) {
            Touch(0, TouchPhase::Began, Centre("GasPedal"));
            // A press needs two fixed steps, and at 120 Hz a frame may hold none, so the number of
            // frames is not known in advance. The loop ends at the frame that presses, and eight
            // frames are the limit.
            for (int f = 0; f < 8 && car().throttleInput != 1; ++f)
                Step(1, dt);
            ASSERT_EQ(car().throttleInput, 1) << hz << " Hz, cycle " << cycle;
            Step(cycle % 7, dt);
            Touch(0, TouchPhase::Ended, Centre("GasPedal"));
            Step(3, dt);  // three frames hold a fixed step at either rate
            // Adds 1 when the throttle is still open after the lift.
            lost += car().throttleInput != 0;
            // Cleared by hand so that a lost lift is counted once and the next cycle has to press
            // the pedal anew.
            car().throttleInput = 0;
        }
        EXPECT_EQ(lost, 0) << "lifts lost at " << hz << " Hz, of " << kLifts;
    }
}

// Pedals laid over one another: one still finger hits both, and the pedal tested later wins.
struct OverlapCase {
    const char* moved;  // this pedal is moved onto...
    const char* onto;   // ...this one
    // A pointer to member picks the input to check, so one test body covers both throttle and
    // steering.
    int CarControlCS::*input;
    int expected;
};

class PedalOverlapTest : public PedalTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(PedalOverlapTest, LaterPedalWins) {
    const OverlapCase& c = GetParam();
    auto* moved =
        engine::Find(std::string("Pedals/") + c.moved)->GetComponent<engine::RectLayout>();
    auto* onto = engine::Find(std::string("Pedals/") + c.onto)->GetComponent<engine::RectLayout>();
    // All five fields are copied because the anchors and the pivot decide what the position counts
    // from. With the position alone the two pedals could still lie in different places.
    moved->anchorMin = onto->anchorMin;
    moved->anchorMax = onto->anchorMax;
    moved->pivot = onto->pivot;
    moved->position = onto->position;
    moved->size = onto->size;
    // The centre of the one pedal is now the centre of both, so a single finger hits them
    // together.
    Press(0, c.onto);
    EXPECT_EQ(car().*c.input, c.expected);
}

// Brake is tested after gas and gives -1; right is tested after left and gives 1. The last
// argument names the cases, as in "BrakePedalOnGasPedal".
INSTANTIATE_TEST_SUITE_P(
    Pedals, PedalOverlapTest,
    ::testing::Values(OverlapCase{"BrakePedal", "GasPedal", &CarControlCS::throttleInput, -1},
                      OverlapCase{"RightPedal", "LeftPedal", &CarControlCS::steerInput, 1}),
    [](const auto& info) { return std::string(info.param.moved) + "On" + info.param.onto; });

TEST_F(CarTest, PedalsFollowTheInputPathEveryStep) {
    LoadCar();
    Steps(1);
    for (const char* name : {"GasPedal", "BrakePedal", "LeftPedal", "RightPedal"})
        EXPECT_FALSE(pedal(name).object().activeSelf()) << name << " shown on the axis path";
    // The flag changes while the car is running, and the next step has to show the pedals without
    // a new load.
    car().mobileInput = true;
    Steps(1);
    for (const char* name : {"GasPedal", "BrakePedal", "LeftPedal", "RightPedal"})
        EXPECT_TRUE(pedal(name).object().activeSelf()) << name << " hidden on the touch path";
}

TEST_F(CarTest, StartFindsThePedalsByNameAndSetsTheCentreOfMass) {
    // The gas pedal is deliberately set to the brake's object: the lookup by name in Start must
    // replace what the scene gave.
    LoadCar(json::array({{{"type", "CarControlCS"},
                          {"gasPedal", "Pedals/BrakePedal"},
                          {"centerOfGravity", {0.1, 0.2, 0.3}}}}));
    Steps(1);
    EXPECT_EQ(car().gasPedal.get(), &pedal("GasPedal"));
    EXPECT_EQ(car().brakePedal.get(), &pedal("BrakePedal"));
    EXPECT_EQ(car().leftPedal.get(), &pedal("LeftPedal"));
    EXPECT_EQ(car().rightPedal.get(), &pedal("RightPedal"));
    Vector3 com = body().centerOfMass();
    EXPECT_FLOAT_EQ(com.x, 0.1f);
    EXPECT_FLOAT_EQ(com.y, 0.2f);
    EXPECT_FLOAT_EQ(com.z, 0.3f);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(CarTest, MissingPedalIsAnErrorLineAndTheCarStillDrives) {
    LoadCar();
    // Removed before the first step, so Start finds the pedal already gone.
    engine::Destroy(pedal("GasPedal").object());
    eng().input().KeyDown("up");
    Steps(30);
    // Exactly one line after 30 steps: the missing pedal is reported once, not at each step.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("\"GasPedal\""), std::string::npos) << errors[0];
    EXPECT_GT(car().currentSpeed, 1);
    // The other pedals must still be handled, which on the axis path means hidden.
    EXPECT_FALSE(pedal("BrakePedal").object().activeSelf());
}

// Each step puts the tyres on the wheels' poses before that step's physics; the car then
// carries them along as it moves, so they keep their place on the body.
TEST_F(CarTest, TyresSitOnTheirWheels) {
    LoadCar();
    eng().input().KeyDown("up");
    eng().input().KeyDown("left");
    Steps(40);
    static const char* kTires[] = {"Car/Tire FL", "Car/Tire FR", "Car/Tire RL", "Car/Tire RR"};
    const engine::Transform& body = engine::Find("Car")->transform();
    Vector3 onBody[4];
    engine::Quaternion turnOnBody[4];
    for (int i = 0; i < 4; ++i) {
        Vector3 position;
        engine::Quaternion rotation;
        wheel(i).GetWorldPose(position, rotation);
        // Kept relative to the body because the car moves on during the next step; world poses
        // taken now would no longer match afterwards.
        onBody[i] = body.InverseTransformPoint(position);
        // The inverse of the body's rotation takes the car's own turn out, leaving the wheel's
        // steering and spin.
        turnOnBody[i] = body.rotation().Inverse() * rotation;
    }
    Steps(1);
    for (int i = 0; i < 4; ++i) {
        const engine::Transform& tire = engine::Find(kTires[i])->transform();
        EXPECT_LT((tire.localPosition() - onBody[i]).Length(), 1e-4f) << kTires[i];
        // A quaternion and its negative are the same rotation, hence the absolute value. 1 means
        // equal, and 0.9999 allows about 1.6 degrees.
        EXPECT_GT(std::abs(engine::Dot(tire.localRotation(), turnOnBody[i])), 0.9999f) << kTires[i];
    }
}

// ---------------------------------------------------------------------- axis path

TEST_F(CarTest, AxesDriveAllWheelsAndSteerTheFrontOnes) {
    LoadCar();
    eng().input().KeyDown("up");
    eng().input().KeyDown("right");
    for (int i = 0; i < 30; ++i) {
        Steps(1);
        // The axis climbs over several steps instead of jumping to 1, so the torque is compared
        // with the axis as it stands after each step.
        float vertical = engine::Input::GetAxis("Vertical");
        for (int w = 0; w < 4; ++w)
            EXPECT_FLOAT_EQ(wheel(w).motorTorque, car().maxTorque * vertical) << "wheel " << w;
        float horizontal = engine::Input::GetAxis("Horizontal");
        EXPECT_FLOAT_EQ(wheel(0).steerAngle, car().maxSteer * horizontal);
        EXPECT_FLOAT_EQ(wheel(1).steerAngle, car().maxSteer * horizontal);
        EXPECT_EQ(wheel(2).steerAngle, 0);
        if (HasFailure()) return;
    }
    EXPECT_EQ(wheel(3).motorTorque, car().maxTorque) << "the axis should be at its end by now";
    EXPECT_EQ(wheel(0).steerAngle, car().maxSteer);
}

TEST_F(CarTest, JumpHoldsTheHandBrakeOnAllWheelsAndKeepsTheMotorTorque) {
    LoadCar();
    eng().input().KeyDown("up");
    eng().input().KeyDown("space");
    Steps(30);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wheel(i).brakeTorque, car().handBrakeTorque) << "wheel " << i;
        // The hand brake adds brake torque and leaves the drive alone, so both are at their full
        // value at once.
        EXPECT_EQ(wheel(i).motorTorque, car().maxTorque) << "wheel " << i;
    }
    eng().input().KeyUp("space");
    Steps(1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(wheel(i).brakeTorque, 0) << "wheel " << i;
}

TEST_F(CarTest, TouchPathLeavesTheAxisPathsTorqueAlone) {
    LoadCar();
    eng().input().KeyDown("up");
    Steps(30);
    // By now the axis path has brought the wheels to full torque.
    car().mobileInput = true;
    eng().input().KeyUp("up");
    Steps(30);
    // Nothing touches the screen, so the touch path writes nothing, and the torque stays although
    // the key is up.
    EXPECT_EQ(wheel(0).motorTorque, car().maxTorque);
}

// ------------------------------------------------------------------ speed and gears

// In free flight a velocity written before a step is the one the controller measures.
class FloatingCarTest : public CarTest {
  protected:
    void SetUp() override {
        CarTest::SetUp();
        LoadFloatingCar();
        Steps(1);
    }
    void Fly(Vector3 velocity, int steps = 1) {
        // Written once, not before each step, so over several steps any cut adds up and is not
        // wiped out.
        body().SetVelocity(velocity);
        Steps(steps);
    }
};

TEST_F(FloatingCarTest, ExactlyMaxSpeedIsNotCut) {
    // The limit is in miles per hour. It is formed by the same product that turns the speed into
    // mph, so the two are equal to the last bit and a strict comparison must not cut.
    car().maxSpeed = 10 * CarControlCS::kMph;  // mph of exactly 10 m/s
    Fly({0, 0, 10}, 3);
    EXPECT_EQ(body().velocity().z, 10);
}

TEST_F(FloatingCarTest, AboveMaxSpeedLosesOnePercentEachStep) {
    car().maxSpeed = 10 * CarControlCS::kMph;
    // The length is the square root of 109, about 10.44 m/s, so the car is over the limit. The
    // whole vector is scaled, so x drops as well.
    Fly({3, 0, 10}, 1);
    EXPECT_FLOAT_EQ(body().velocity().x, 3 * 0.99f);
    EXPECT_FLOAT_EQ(body().velocity().z, 10 * 0.99f);
    // About 10.34 m/s remain after the first cut, still over 10, so the second step cuts again and
    // z reaches 9.801.
    Steps(1);
    EXPECT_FLOAT_EQ(body().velocity().z, 10 * 0.99f * 0.99f);
}

TEST_F(FloatingCarTest, BackwardsOverMaxReverseSpeedIsCutButSidewaysIsNot) {
    // The reverse limit is in mph too, so it is divided back to the m/s that velocities use.
    float limit = car().maxReverseSpeed / CarControlCS::kMph;  // m/s
    Fly({0, 0, -(limit + 1)}, 1);
    EXPECT_FLOAT_EQ(body().velocity().z, -(limit + 1) * 0.99f);
    // Same speed as before, but across the car: the reverse limit looks at the motion along the
    // car, not at the length of the velocity.
    Fly({-(limit + 1), 0, 0}, 1);  // sideways: not backwards, and under maxSpeed
    EXPECT_EQ(body().velocity().x, -(limit + 1));
}

TEST_F(FloatingCarTest, ReversingNeedsMoreThanATenthOfAMetrePerSecondBackwards) {
    // A small backward drift does not count as reversing, so the box goes on showing the gear
    // number.
    Fly({0, 0, -0.05f});
    EXPECT_FALSE(car().reversing);
    EXPECT_EQ(BoxTextAt(kGearBox), "Gear: 0");
    Fly({0, 0, -0.2f});
    EXPECT_TRUE(car().reversing);
    EXPECT_EQ(BoxTextAt(kGearBox), "Gear: R");
}

struct GearCase {
    std::vector<float> ratios;
    float mph;
    int gear;     // expected
    float pitch;  // expected
};

class GearWalkTest : public FloatingCarTest, public ::testing::WithParamInterface<GearCase> {};

TEST_P(GearWalkTest, GearAndPitchComeFromTheLastEntryReached) {
    const GearCase& c = GetParam();
    auto* sound = engine::Find("Car")->GetComponent<engine::AudioSource>();
    // Replaces the loaded ratios before the step that walks through them. The entries are speeds
    // in mph.
    car().GearRatio = c.ratios;
    car().gear = 7;  // what an untouched walk leaves
    // Like the 7 above, a mark that shows whether the walk wrote anything.
    sound->pitch = 0.5f;
    Fly({0, 0, c.mph / CarControlCS::kMph});
    EXPECT_EQ(car().gear, c.gear);
    EXPECT_NEAR(sound->pitch, c.pitch, 1e-4f);
    EXPECT_EQ(BoxTextAt(kGearBox), "Gear: " + std::to_string(c.gear));
}

// The gear is the index of the last entry not above the speed, and reaching it exactly is enough:
// 20 gives gear 0. The pitches fit 1.8 plus 0.05 for each mph past that entry, so 50 is 10 past 40
// and gives 2.3. Below the first entry, or with no entries, gear 7 and pitch 0.5 stay.
INSTANTIATE_TEST_SUITE_P(Walks, GearWalkTest,
                         ::testing::Values(GearCase{{20, 40, 60}, 50, 1, 2.3f},
                                           GearCase{{20, 40, 60}, 20, 0, 1.8f},
                                           GearCase{{20, 40, 60}, 65, 2, 2.05f},
                                           GearCase{{20, 40, 60}, 10, 7, 0.5f},
                                           GearCase{{}, 50, 7, 0.5f}),
                         [](const auto& info) {
                             // Gives names such as "3Entries50Mph"; the number of entries keeps
                             // the two 50 mph cases apart.
                             return fmt::format("{}Entries{}Mph", info.param.ratios.size(),
                                                static_cast<int>(info.param.mph));
                         });

// The float velocity whose measured speed is `mph`, exactly where a float can give it.
float VelocityForMph(float mph) {
    // Dividing and multiplying back may miss `mph` by a last bit, so this is only the starting
    // point.
    float v = mph / CarControlCS::kMph;
    // Moves to the neighbouring float, up when the product is too small and down when it is too
    // big. Where no float fits, the search would swing to and fro, so it stops after 64 tries and
    // the caller checks the result.
    for (int i = 0; i < 64 && Vector3(0, 0, v).Length() * CarControlCS::kMph != mph; ++i)
        v = std::nextafter(v, Vector3(0, 0, v).Length() * CarControlCS::kMph < mph ? 1e9f : 0.0f);
    return v;
}

struct MphCase {
    float mph;
    const char* shown;
};

class SpeedReadoutTest : public FloatingCarTest, public ::testing::WithParamInterface<MphCase> {};

TEST_P(SpeedReadoutTest, RoundsHalfToEven) {
    float v = VelocityForMph(GetParam().mph);
    float measured = Vector3(0, 0, v).Length() * CarControlCS::kMph;
    // 2.5 * 2 is a whole number, so this is a half, and a last bit more would round to 3 instead
    // of 2. 57.4 is far from a tie, so being near is enough.
    if (std::floor(GetParam().mph * 2) == GetParam().mph * 2)  // halves must be hit exactly
        ASSERT_EQ(measured, GetParam().mph);
    else
        ASSERT_NEAR(measured, GetParam().mph, 1e-4f);
    Fly({0, 0, v});
    EXPECT_EQ(BoxTextAt(kSpeedBox), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Speeds, SpeedReadoutTest,
                         ::testing::Values(MphCase{2.5f, "MPH: 2"}, MphCase{3.5f, "MPH: 4"},
                                           MphCase{57.4f, "MPH: 57"}, MphCase{0, "MPH: 0"}),
                         [](const auto& info) {
                             // Test names cannot hold a dot, so 2.5 appears as "Tenths25".
                             return fmt::format("Tenths{}", static_cast<int>(info.param.mph * 10));
                         });

TEST_F(FloatingCarTest, ReadoutsAreTwoBoxesAtTheTopLeft) {
    Fly({0, 0, 5});
    std::vector<testing_support::GuiBox> boxes = Boxes();
    // Counts matching rectangles, so a box drawn twice fails just as a missing one does. Boxes in
    // other places are ignored.
    int found = 0;
    for (const auto& b : boxes)
        if (b.rect == kSpeedBox || b.rect == kGearBox) ++found;
    EXPECT_EQ(found, 2);
    // 5 m/s is about 11.18 mph, which rounds to 11.
    EXPECT_EQ(BoxTextAt(kSpeedBox), "MPH: 11");
    EXPECT_EQ(BoxTextAt(kGearBox), "Gear: 0");
}

}  // namespace

namespace {

// ------------------------------------------------------------------- pedal layout

struct ScreenCase {
    int width, height;
};

class PedalLayoutTest : public CarTest, public ::testing::WithParamInterface<ScreenCase> {};

// On phones and tablets alike the pedals are on screen, apart, big enough for a thumb
// (a sixth of the screen height at least), steering on the left and gas and brake on the
// right.
TEST_P(PedalLayoutTest, PedalsFitApartInTheirCorners) {
    // Set before the car is loaded, so the pedals are laid out for this screen from the start.
    eng().SetScreenSize(GetParam().width, GetParam().height);
    LoadCar(kMobile);
    Steps(1);
    // The order matters: the side check below takes the first two as the steering pedals on the
    // left.
    const char* names[] = {"LeftPedal", "RightPedal", "BrakePedal", "GasPedal"};
    auto w = static_cast<float>(GetParam().width), h = static_cast<float>(GetParam().height);
    for (int i = 0; i < 4; ++i) {
        engine::Rect r = pedal(names[i]).screenRect();
        EXPECT_GE(r.x, 0) << names[i];
        EXPECT_GE(r.y, 0) << names[i];
        EXPECT_LE(r.xMax(), w) << names[i];
        // Screen rectangles count y from the bottom, so a top edge at or under h / 2 keeps the
        // pedal in the lower half.
        EXPECT_LE(r.yMax(), h / 2) << names[i] << " reaches the upper half";
        // The shorter side counts, so a long thin pedal does not pass. On a 720 high screen it
        // must be at least 120.
        EXPECT_GE(std::min(r.width, r.height), h / 6) << names[i];
        EXPECT_EQ(r.center().x < w / 2, i < 2) << names[i] << " on the wrong side";
        // Compares with the pedals before it, so each pair is looked at once.
        for (int j = 0; j < i; ++j) {
            engine::Rect overlap = r.Intersect(pedal(names[j]).screenRect());
            // Pedals that share nothing but an edge give a width or height of 0 and count as
            // apart.
            EXPECT_TRUE(overlap.width <= 0 || overlap.height <= 0)
                << names[i] << " on " << names[j];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, PedalLayoutTest,
                         ::testing::Values(ScreenCase{1280, 720}, ScreenCase{2400, 1080},
                                           ScreenCase{1920, 1200}, ScreenCase{2048, 1536},
                                           ScreenCase{1024, 768}),
                         [](const auto& info) {
                             return fmt::format("{}x{}", info.param.width, info.param.height);
                         });

}  // namespace

namespace {

// The read-outs are drawn by the GUI, over every widget: while the game stands still (the
// pause menu) they take the pause shade's colour as the scene under it does.
class ReadoutShadeTest : public testing_support::CarTest {
  protected:
    // The colour of the text command that begins with `text` in the last frame's draw list.
    engine::Color TextColor(const std::string& text) {
        // Compares the beginning of the text because the number after the label changes, and takes
        // the first match in drawing order.
        for (const engine::DrawCommand& c : eng().ui().drawList().commands())
            if (c.kind == engine::DrawCommand::Kind::Text && c.text.starts_with(text))
                return c.color;
        // Reports the failure without ending the test; the caller goes on with a default colour.
        ADD_FAILURE() << "no \"" << text << "\" drawn";
        return {};
    }
};

TEST_F(ReadoutShadeTest, ThePauseShadeDimsTheMphAndGearReadouts) {
    LoadCar();
    Steps(2);
    // Read while the game runs, as the measure for the shaded colours below.
    const engine::Color lit = TextColor("MPH: ");
    engine::Time::SetTimeScale(0);
    // The colours come from the draw list, so a new frame has to be drawn after the change of time
    // scale.
    Step(1, 1.0f / 60);
    for (const char* text : {"MPH: ", "Gear: "}) {
        engine::Color shaded = TextColor(text);
        // The shade must take away more than 60 percent of the colour but leave alpha as it was:
        // the text gets darker, not more transparent.
        EXPECT_LT(shaded.r, 0.4f * lit.r) << text;
        EXPECT_LT(shaded.g, 0.4f * lit.g) << text;
        EXPECT_EQ(shaded.a, lit.a) << text;
    }
    // The time scale is global, so it is put back to 1, which also lets the test see the shade go
    // away.
    engine::Time::SetTimeScale(1);
    Step(1, 1.0f / 60);
    EXPECT_EQ(TextColor("Gear: "), lit) << "lit again on resume";
}

}  // namespace
