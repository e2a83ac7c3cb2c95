// The drivetrain and wheel components on a small rear-wheel-drive car of their own: the
// torque curve and gear table, the clutch at launch, the automatic gearbox and its reverse
// toggle, the slip the callers read, and what each wheel hands its collider.
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "packages/vehicle_physics/Drivetrain.h"
#include "packages/vehicle_physics/Wheel.h"
#include "tests/physics/physics_fixture.h"

namespace testing_support {
namespace {
using namespace engine;
using nlohmann::json;
using ::testing::FloatNear;

// In metres. Each WheelCollider gets this radius, and the hand brake test divides by it to turn
// car speed into wheel rpm, so the two must stay one constant.
constexpr float kRadius = 0.33f;
// The order carries meaning: indices 0 and 1 are the front pair, odd indices sit on the right at x
// = 0.8, and 2 and 3 are the driven rear wheels. CarScene and wheel() both index by it.
const char* const kWheelNames[] = {"FL", "FR", "RL", "RR"};

// 1200 kg on four wheels, the rear two driven, a marker for the front-left wheel's model.
json CarScene(bool ground, Vector3 position = {0, 0.1f, 0}) {
    json wheels = json::array();
    for (int i = 0; i < 4; ++i) {
        bool front = i < 2;
        json w = {{"name", kWheelNames[i]},
                  {"position", {i % 2 ? 0.8 : -0.8, 0.45, front ? 1.35 : -1.3}},
                  {"components",
                   {{{"type", "WheelCollider"},
                     {"radius", kRadius},
                     {"suspensionDistance", 0.2},
                     {"spring", 40000},
                     {"damper", 4000},
                     {"targetPosition", 0.3}},
                    {{"type", "Wheel"},
                     {"maxSteeringAngle", front ? 30 : 0},
                     {"brakeTorque", front ? 1400 : 800},
                     {"handbrakeTorque", front ? 0 : 2500}}}}};
        // Index 1 is the Wheel in the component list just built, after its WheelCollider, so
        // reordering that list would put the model on the wrong component. The path names a
        // sibling object appended after the loop.
        if (i == 0) w["components"][1]["model"] = "Car/Model FL";
        wheels.push_back(w);
    }
    wheels.push_back({{"name", "Model FL"}});
    json car = {{"name", "Car"},
                {"position", {position.x, position.y, position.z}},
                {"components",
                 {{{"type", "Rigidbody"}, {"mass", 1200}},
                  {{"type", "BoxCollider"}, {"center", {0, 0.7, 0}}, {"size", {1.7, 0.6, 4.2}}},
                  {{"type", "Drivetrain"}, {"poweredWheels", {"Car/RL", "Car/RR"}}}}},
                {"children", wheels}};
    json objects = json::array();
    if (ground)
        objects.push_back({{"name", "Ground"}, {"components", {{{"type", "PlaneCollider"}}}}});
    objects.push_back(car);
    return {{"objects", objects}};
}

// Each test starts with a car at rest on the ground in first gear. Component references come from
// the loaded scene, so they must be fetched again after another load.
class DrivetrainCarTest : public PhysicsTest {
  protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        LoadText(CarScene(true).dump());
        // 50 steps of 0.02 s are one second. Without them the drop onto the springs would show up
        // in the slip and position checks.
        Steps(50);  // settled on its springs
    }
    Drivetrain& drivetrain() const { return *Find("Car")->GetComponent<Drivetrain>(); }
    Wheel& wheel(int i) const {
        return *Find(std::string("Car/") + kWheelNames[i])->GetComponent<Wheel>();
    }
    Rigidbody& body() const { return *Find("Car")->GetComponent<Rigidbody>(); }
    // Velocity along world z, which is the car's forward speed only while it still faces the way
    // it was loaded.
    float Forward() const { return body().velocity().z; }
    // The engine speed the rear wheels would turn the engine at in the engaged gear.
    float WheelSideRpm() const {
        // The engaged gear is read at call time, so the result jumps when the automatic shifts.
        // The mean of the two rear wheels stands for the speed of the driven axle.
        const Drivetrain& d = drivetrain();
        float mean = (wheel(2).collider()->rpm() + wheel(3).collider()->rpm()) / 2;
        return mean * d.gearRatios[d.gear] * d.finalDriveRatio;
    }
    // Steps until `done` holds (true) or `limit` steps pass (false).
    template <class F>
    bool StepUntil(F done, int limit) {
        // The condition is tested before each step and once more after the last, so a condition
        // met by the final step still counts, and one that already holds costs no step.
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            Steps(1);
        }
        return done();
    }
};

// ---- the engine and the gearbox

TEST(TorqueCurve, FollowsItsPointsInStraightLinesAndHoldsItsEnds) {
    Drivetrain d;
    d.torqueCurve = {{1000, 100}, {3000, 200}, {5000, 150}};
    // Between points the value is interpolated: 4500 lies three quarters of the way from 3000 to
    // 5000, so 200 - 0.75 * 50 = 162.5. At 0 and 9000 the nearest end point holds.
    struct Case {
        float rpm, torque;
    } cases[] = {{0, 100},       {1000, 100}, {2000, 150}, {3000, 200},
                 {4500, 162.5f}, {5000, 150}, {9000, 150}};
    for (const Case& c : cases)
        EXPECT_THAT(d.CurveTorque(c.rpm), FloatNear(c.torque, 1e-3f)) << c.rpm;
    // A curve without points gives no torque, so there is no end value to hold.
    d.torqueCurve.clear();
    EXPECT_EQ(d.CurveTorque(3000), 0);
}

TEST_F(DrivetrainCarTest, ShiftingStopsAtBothEndsOfTheGearTable) {
    Drivetrain& d = drivetrain();
    // Taken from the table's size, so the test holds for any number of gears. No step runs here,
    // so the automatic can't change the gear between the calls.
    int top = static_cast<int>(d.gearRatios.size()) - 1;
    d.gear = top;
    d.ShiftUp();
    EXPECT_EQ(d.gear, top);
    d.ShiftDown();
    EXPECT_EQ(d.gear, top - 1);
    d.gear = 0;
    d.ShiftDown();
    EXPECT_EQ(d.gear, 0);
    d.ShiftUp();
    EXPECT_EQ(d.gear, 1);
}

TEST_F(DrivetrainCarTest, AtRestWithTheThrottleClosedNothingMoves) {
    Vector3 start = Find("Car")->transform().position();
    // Checked in every step, because a short burst of torque could be over by the end. The start
    // position was taken after the springs settled, so their sag doesn't count as movement.
    for (int i = 0; i < 150; ++i) {
        Steps(1);
        ASSERT_EQ(wheel(2).collider()->motorTorque, 0) << "step " << i;
        ASSERT_EQ(drivetrain().rpm, drivetrain().minRPM) << "step " << i;
    }
    EXPECT_LT(Distance(Find("Car")->transform().position(), start), 1e-3f);
    EXPECT_LT(drivetrain().slipRatio, 0.01f);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(wheel(i).slipVelocity, 0.01f) << kWheelNames[i];
}

TEST_F(DrivetrainCarTest, TheClutchSlipsAtTheLaunchThenEngineAndWheelsTurnTogether) {
    Drivetrain& d = drivetrain();
    d.throttle = 0.5f;
    Steps(1);
    // Half throttle holds the engine halfway from idle to the clutch's speed.
    float launch = (d.minRPM + d.clutchRPM) / 2;
    EXPECT_EQ(d.rpm, launch);
    // Curve torque is scaled by the throttle, multiplied by first gear and the final drive, then
    // divided by 2 because two wheels share it.
    EXPECT_THAT(
        wheel(2).collider()->motorTorque,
        FloatNear(0.5f * d.CurveTorque(launch) * d.gearRatios[1] * d.finalDriveRatio / 2, 1e-2f));
    EXPECT_EQ(wheel(2).collider()->driveInertia, 0) << "the engine is not coupled yet";
    EXPECT_EQ(wheel(0).collider()->motorTorque, 0) << "the front wheels are not driven";

    // Waiting until the wheel side is 20% past the launch speed leaves the slipping phase clearly
    // behind, where engine and wheels may still differ.
    ASSERT_TRUE(StepUntil([&] { return WheelSideRpm() > launch * 1.2f; }, 200));
    // The condition was met by wheel speeds at the end of a step; the drivetrain needs another one
    // to act on them.
    Steps(1);
    EXPECT_THAT(d.rpm, FloatNear(WheelSideRpm(), d.rpm * 0.05f));
    // Inertia seen through a gear grows with the square of the ratio: with an overall ratio of 10,
    // an engine inertia of 0.2 would count as 20 at the axle, 10 for each wheel. The current gear
    // is used because the automatic may have shifted by now.
    float g = d.gearRatios[d.gear] * d.finalDriveRatio;
    EXPECT_THAT(wheel(2).collider()->driveInertia, FloatNear(d.engineInertia * g * g / 2, 1e-3f));
    EXPECT_GT(Forward(), 2) << "the wheels grip rather than spin";
}

TEST_F(DrivetrainCarTest, TheAutomaticShiftsUpAtSpeedAndDownAsTheCarSlows) {
    Drivetrain& d = drivetrain();
    d.throttle = 1;
    int gear = d.gear;
    for (int i = 0; i < 500; ++i) {
        // Kept from before the step, since a shift up brings the engine speed down and the value
        // afterwards would no longer show what triggered it.
        float rpmBefore = d.rpm;
        Steps(1);
        if (d.gear != gear) {
            EXPECT_EQ(d.gear, gear + 1) << "one gear at a time, upward";
            EXPECT_GT(rpmBefore, d.shiftUpRPM);
            gear = d.gear;
        }
    }
    EXPECT_GE(d.gear, 3);
    d.throttle = 0;
    for (int i = 0; i < 4; ++i)
        wheel(i).brake = 0.6f;
    // Stopping the wait at 0.3 m/s catches the car just before standstill, where a wrong shift
    // from first into reverse would show.
    ASSERT_TRUE(StepUntil([&] { return Forward() < 0.3f; }, 500));
    EXPECT_EQ(d.gear, 1) << "down to first, never into reverse while rolling";
}

TEST_F(DrivetrainCarTest, TheAutomaticLeavesAShiftByHandAloneForTwoSeconds) {
    Drivetrain& d = drivetrain();
    body().SetVelocity({0, 0, 10});
    d.throttle = 0.1f;
    Steps(5);
    // Sets the baseline: the automatic has no wish to leave first gear here, so the later return
    // to first is its own doing.
    ASSERT_EQ(d.gear, 1);
    d.ShiftUp();
    Steps(1);
    // Without this the gear could stay in second simply because the automatic had no reason to
    // shift down, and the wait would prove nothing.
    ASSERT_LT(d.rpm, d.shiftDownRPM) << "second gear is below the automatic's shift-down speed";
    Steps(95);  // 1.9 s after the shift
    EXPECT_EQ(d.gear, 2);
    // Now 106 steps, or 2.12 s, have passed since the shift, so the two checks lie on either side
    // of the two seconds.
    Steps(10);
    EXPECT_EQ(d.gear, 1) << "then the automatic takes over again";
}

TEST_F(DrivetrainCarTest, TheAutomaticTogglesReverseOnceABrakeRequestAtAStandstill) {
    Drivetrain& d = drivetrain();
    // throttleInput is the driver's request and throttle is what the engine gets. Only the request
    // is set here, so the car stays at a standstill while the gear toggles.
    d.throttleInput = -0.5f;
    Steps(1);
    EXPECT_EQ(d.gear, 0);
    Steps(50);
    EXPECT_EQ(d.gear, 0) << "a held request toggles once";
    // A request that is no longer negative ends the held one; without this step the next negative
    // value would count as the same request.
    d.throttleInput = 0.2f;
    Steps(1);
    d.throttleInput = -0.2f;
    Steps(1);
    EXPECT_EQ(d.gear, 1) << "a new request at a standstill goes back to first";

    // Rolling, the same request only brakes.
    d.throttleInput = 0;
    d.throttle = 1;
    ASSERT_TRUE(StepUntil([&] { return Forward() > 5; }, 300));
    d.throttle = 0;
    d.throttleInput = -1;
    Steps(25);
    EXPECT_EQ(d.gear, 1);
}

TEST_F(DrivetrainCarTest, AManualGearboxKeepsItsGearAndTheLimiterHoldsTheRevs) {
    Drivetrain& d = drivetrain();
    d.automatic = false;
    d.throttleInput = -1;
    Steps(5);
    EXPECT_EQ(d.gear, 1) << "no reverse toggle";
    d.throttleInput = 1;
    d.throttle = 1;
    // The peak is followed step by step because the speed can swing around the limit, and the last
    // value alone could miss an overshoot.
    float highest = 0;
    for (int i = 0; i < 400; ++i) {
        Steps(1);
        highest = std::max(highest, d.rpm);
    }
    EXPECT_EQ(d.gear, 1);
    // Passing the shift-up speed while still in first shows that the gearbox had cause to shift
    // and did not. The limiter may overshoot maxRPM by less than 5%.
    EXPECT_GT(highest, d.shiftUpRPM);
    EXPECT_LT(highest, d.maxRPM * 1.05f);
}

TEST_F(DrivetrainCarTest, TheReverseGearDrivesBackwards) {
    Drivetrain& d = drivetrain();
    d.gear = 0;
    d.throttle = 0.5f;
    Steps(100);
    EXPECT_LT(Forward(), -2);
    // Engine speed stays positive although the wheels turn backwards.
    EXPECT_GT(d.rpm, d.minRPM);
}

TEST_F(DrivetrainCarTest, TheSlipRatioTellsGripFromWheelspin) {
    struct Case {
        float grip, throttle;
        float lowest, highest;  // slip ratio after 1 s
    } cases[] = {{1, 0.2f, 0, 0.05f}, {0.1f, 1, 0.5f, 100}};
    for (const Case& c : cases) {
        // The fixture has already built the car for the first case. Later cases rebuild it, so
        // they start settled and at rest instead of with the speed of the case before; the
        // accessors then find the new components.
        if (&c != cases) TearDown(), SetUp();
        wheel(2).grip = wheel(3).grip = c.grip;
        drivetrain().throttle = c.throttle;
        Steps(50);
        EXPECT_GE(drivetrain().slipRatio, c.lowest) << "grip " << c.grip;
        EXPECT_LE(drivetrain().slipRatio, c.highest) << "grip " << c.grip;
    }
}

// ---- the wheels

TEST_F(DrivetrainCarTest, EachWheelHandsItsInputsToItsColliderEveryStep) {
    struct Case {
        int wheel;
        float steering, brake, handbrake, grip;
        float steerAngle, brakeTorque, stiffness;
    } cases[] = {
        {0, 0.5f, 0, 0, 1, 15, 0, 1},          // half lock right: half of 30 degrees
        {0, -2, 0, 0, 1, -30, 0, 1},           // beyond full lock: full lock
        {0, 0, 0.5f, 1, 1, 0, 700, 1},         // no hand brake at the front
        {2, 1, 0.5f, 1, 1, 0, 400 + 2500, 1},  // the rear does not steer
        {2, 0, -1, 3, 0.25f, 0, 2500, 0.25f},  // shares kept to 0..1; grip scales
        {1, 0, 0, 0, -1, 0, 0, 0},             // no grip below nothing
    };
    for (const Case& c : cases) {
        Wheel& w = wheel(c.wheel);
        w.steering = c.steering;
        w.brake = c.brake;
        w.handbrake = c.handbrake;
        w.grip = c.grip;
        Steps(1);
        const WheelCollider& wc = *w.collider();
        EXPECT_THAT(wc.steerAngle, FloatNear(c.steerAngle, 1e-4f)) << &c - cases;
        EXPECT_THAT(wc.brakeTorque, FloatNear(c.brakeTorque, 1e-3f)) << &c - cases;
        EXPECT_THAT(wc.forwardFriction.stiffness, FloatNear(c.stiffness, 1e-6f)) << &c - cases;
        EXPECT_THAT(wc.sidewaysFriction.stiffness, FloatNear(c.stiffness, 1e-6f)) << &c - cases;
    }
}

TEST_F(DrivetrainCarTest, SlipVelocityIsHowFastTheTreadSlidesOverTheGround) {
    body().SetVelocity({0, 0, 10});
    // The body is set moving while its wheels stand still, so they need this half second to come
    // up to rolling speed.
    Steps(25);
    // The free front wheels roll; the rear ones slip a little under the engine's braking.
    for (int i = 0; i < 2; ++i)
        EXPECT_LT(wheel(i).MeasureSlip().velocity, 0.05f) << "rolling: " << kWheelNames[i];
    // Forward speed is kept, so the 4 m/s sideways is nearly all the slip there is. The wide
    // tolerance allows for what the tyres take off within the step.
    body().SetVelocity({4, 0, body().velocity().z});
    Steps(1);  // the wheels are measured as the step begins
    for (int i = 0; i < 4; ++i)
        EXPECT_THAT(wheel(i).MeasureSlip().velocity, FloatNear(4, 0.5f)) << kWheelNames[i];

    // At this height the wheels can't reach the ground, and two steps of falling take away only
    // about a centimetre.
    Find("Car")->transform().SetPosition({0, 5, 0});
    Steps(2);
    for (int i = 0; i < 4; ++i) {
        Wheel::Slip airborne = wheel(i).MeasureSlip();
        EXPECT_FALSE(airborne.grounded);
        EXPECT_EQ(airborne.velocity, 0);
        EXPECT_EQ(wheel(i).slipVelocity, 0);
    }
}

TEST_F(DrivetrainCarTest, TheHandBrakeLocksTheRearWheelsAndTheySlide) {
    body().SetVelocity({0, 0, 15});
    Steps(10);
    wheel(2).handbrake = wheel(3).handbrake = 1;
    Steps(25);
    // A car that had stopped would also show wheels at 0 rpm, so the lock only means something
    // while it moves.
    ASSERT_GT(Forward(), 5) << "still moving";
    for (int i : {2, 3}) {
        EXPECT_THAT(wheel(i).collider()->rpm(), FloatNear(0, 1)) << kWheelNames[i];
        // A ratio of -1 is a full lock: the tread stands still while the ground passes at car
        // speed.
        EXPECT_THAT(wheel(i).MeasureSlip().ratio, FloatNear(-1, 0.05f)) << kWheelNames[i];
        EXPECT_GT(wheel(i).slipVelocity, 4) << kWheelNames[i];
    }
    // Metres per second to rpm: divide by the radius for rad/s, then multiply by 60 / 2π. At 10
    // m/s that is about 289 rpm. The free front wheel must still turn at that rate.
    float rolling = Forward() / kRadius * 60 / (2 * kPi);
    EXPECT_THAT(wheel(0).collider()->rpm(), FloatNear(rolling, rolling * 0.1f));
}

TEST_F(DrivetrainCarTest, TheModelSitsOnTheWheelsPose) {
    // Steering and rolling both change the pose, so a model left at its loaded position or
    // rotation would fail.
    wheel(0).steering = 1;
    body().SetVelocity({0, 0, 5});
    Steps(10);
    Vector3 position;
    Quaternion rotation;
    wheel(0).collider()->GetWorldPose(position, rotation);
    const Transform& model = Find("Car/Model FL")->transform();
    EXPECT_LT(Distance(model.position(), position), 1e-4f);
    EXPECT_LT(Angle(model.rotation(), rotation), 0.01f);
}

TEST_F(DrivetrainCarTest, MissingPartsAreOneErrorLineEachAndTheGameGoesOn) {
    // This load replaces the car from SetUp. The null makes a list with one slot that is present
    // but empty.
    LoadText(R"({"objects": [
      {"name": "Lone Wheel", "components": [{"type": "Wheel"}]},
      {"name": "Kart", "components": [{"type": "Drivetrain", "poweredWheels": [null]}]}]})");
    Steps(10);
    // Exactly three after ten steps: a missing part is reported once, not again on each step.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_THAT(errors[0], ::testing::HasSubstr("\"Lone Wheel\": needs a WheelCollider"));
    EXPECT_THAT(errors[1], ::testing::HasSubstr("\"Kart\": needs a Rigidbody"));
    EXPECT_THAT(errors[2], ::testing::HasSubstr("poweredWheels[0] is not set"));
}

}  // namespace
}  // namespace testing_support
