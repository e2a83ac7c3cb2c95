// The wheel-collider car controller on Bullet: its move operation clamps every input, the
// accelerator drives up to the top speed, the foot brake stops the car and then backs it
// up, the hand brake holds the rear wheels, and gear and revs follow the speed.
#include <gmock/gmock.h>

#include <cmath>

#include "engine/audio.h"
#include "packages/car/WheelCarController.h"
#include "tests/vehicle/car_fixture.h"

using engine::Vector3;
using nlohmann::json;

namespace {

// Calls Move with fixed inputs every physics step, as a pickup control does.
class MoveDriver final : public engine::Component {
  public:
    float steering = 0, accelerator = 0, footBrake = 0, handBrake = 0;
    // The fields keep their values between steps, so a test sets an input once and then runs as
    // many steps as it needs.
    void FixedTick() override {
        GetComponent<WheelCarController>()->Move(steering, accelerator, footBrake, handBrake);
    }
};

class WheelCarTest : public testing_support::CarTest {
  protected:
    void SetUp() override {
        CarTest::SetUp();
        Load();
    }
    // Each call attaches a new MoveDriver with all inputs at zero, so a test that loads again must
    // set its inputs again. The overrides are component entries laid over the prefab's own.
    void Load(json overrides = json::array()) {
        LoadText(json{
            {"objects",
             {{{"name", "Ground"}, {"components", {{{"type", "PlaneCollider"}}}}},
              {{"name", "Car"}, {"prefab", "prefabs/pickup_car.json"}, {"overrides", overrides}}}}}
                     .dump());
        driver = &engine::Find("Car")->AddComponent<MoveDriver>();
        // At 0.02 s a step this is one second, with the driver passing zeros throughout.
        Steps(50);  // settled on its springs
    }
    // Looked up on every call, so it still finds the right controller after a second Load. The car
    // must already be loaded, since nothing here checks for null.
    WheelCarController& controller() const {
        return *engine::Find("Car")->GetComponent<WheelCarController>();
    }
    MoveDriver* driver = nullptr;
};

TEST_F(WheelCarTest, EveryInputOfMoveIsClampedIntoItsRange) {
    struct Case {
        float in[4], out[4];
    };
    // Steering ranges over -1 to 1, the accelerator and hand brake over 0 to 1, and the foot brake
    // over -1 to 0, which is why 0.5 on the foot brake becomes 0. The last row is in range and
    // must pass through unchanged.
    const Case cases[] = {
        {{2, 1.5f, 0.5f, -1}, {1, 1, 0, 0}},
        {{-3, -1, -2, 2}, {-1, 0, -1, 1}},
        {{0.25f, 0.5f, -0.5f, 0.75f}, {0.25f, 0.5f, -0.5f, 0.75f}},
    };
    for (const Case& c : cases) {
        // No step runs between this call and the checks, so the driver's zeros cannot overwrite
        // the inputs.
        controller().Move(c.in[0], c.in[1], c.in[2], c.in[3]);
        EXPECT_EQ(controller().steering(), c.out[0]);
        EXPECT_EQ(controller().accelerator(), c.out[1]);
        EXPECT_EQ(controller().footBrake(), c.out[2]);
        EXPECT_EQ(controller().handBrake(), c.out[3]);
        EXPECT_EQ(wheel(0).steerAngle, c.out[0] * controller().maxSteerAngle);
        EXPECT_EQ(wheel(1).steerAngle, c.out[0] * controller().maxSteerAngle);
        EXPECT_EQ(wheel(2).steerAngle, 0);
    }
}

TEST_F(WheelCarTest, TheAcceleratorDrivesUpToTheTopSpeedAndNoFurther) {
    driver->accelerator = 1;
    Steps(50);
    EXPECT_GT(controller().speed(), 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(wheel(i).motorTorque, 0) << "all four wheels drive";
    Load({{{"type", "WheelCarController"}, {"topSpeed", 8}}});
    driver->accelerator = 1;
    float fastest = 0;
    for (int i = 0; i < 600; ++i) {
        Steps(1);
        // The peak is taken after every step, so a brief overshoot is caught too.
        fastest = std::max(fastest, controller().speed());
    }
    // Without this lower bound, a car that hardly moved would pass the limit check below.
    EXPECT_GT(fastest, 7);
    EXPECT_LE(fastest, 8.01f);
    // Pushed past it, the next step brings the car back to it.
    body().SetVelocity(engine::Find("Car")->transform().forward() * 12);
    Steps(1);
    EXPECT_LE(engine::Dot(body().velocity(), engine::Find("Car")->transform().forward()), 8.01f);
    EXPECT_TRUE(Upright());
}

TEST_F(WheelCarTest, TheFootBrakeStopsTheCarThenBacksItUpToTheReverseSpeed) {
    driver->accelerator = 1;
    Steps(150);
    float cruising = controller().speed();
    ASSERT_GT(cruising, 8);
    driver->accelerator = 0;
    driver->footBrake = -1;
    // One step hands the new input to Move while the car is still rolling forward, so the foot
    // brake must act as a brake here.
    Steps(1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wheel(i).brakeTorque, controller().brakeTorque) << "braking while moving";
        EXPECT_EQ(wheel(i).motorTorque, 0);
    }
    int frames = 0;
    while (controller().speed() > 0.5f && frames < 300)
        Steps(1), ++frames;
    // From 10 m/s, for example, the car has to slow to 0.5 m/s in under 2.5 s, which is fewer than
    // 125 steps.
    EXPECT_LT(frames * 0.02f, cruising / 4) << "better than 4 m/s² of braking";
    // The foot brake stays at -1; the same input now has to drive the car backwards, where speed()
    // is negative.
    Steps(400);
    EXPECT_NEAR(controller().speed(), -controller().reverseSpeed, 0.3) << "then backing up";
    EXPECT_EQ(wheel(0).brakeTorque, 0) << "no brake while reversing";
}

TEST_F(WheelCarTest, TheHandBrakeHoldsTheRearWheels) {
    driver->handBrake = 1;
    Steps(1);
    EXPECT_EQ(wheel(0).brakeTorque, 0);
    EXPECT_EQ(wheel(2).brakeTorque, controller().handbrakeTorque);
    EXPECT_EQ(wheel(3).brakeTorque, controller().handbrakeTorque);
    // Pushed from behind with the hand brake on, the car does not roll away.
    body().SetVelocity(engine::Find("Car")->transform().forward() * 5);
    Steps(150);
    EXPECT_LT(std::fabs(controller().speed()), 0.1f);
}

TEST_F(WheelCarTest, GearAndRevsClimbWithTheSpeedAndTheEnginePitchFollowsTheRevs) {
    driver->accelerator = 1;
    int lastGear = 0;
    for (int i = 0; i < 40; ++i) {
        Steps(25);
        EXPECT_GE(controller().gear(), lastGear);
        lastGear = controller().gear();
        // Each gear covers an equal share of the top speed, and revs is the fraction of the
        // current share. With a band of 8, a speed of 20 gives 2.5: gear 2 and revs 0.5.
        float band = controller().topSpeed / static_cast<float>(controller().gears);
        EXPECT_NEAR(controller().revs(),
                    controller().speed() / band - static_cast<float>(controller().gear()), 1e-3);
    }
    EXPECT_GE(lastGear, 2);
    float pitch = engine::Find("Car")->GetComponent<engine::AudioSource>()->pitch;
    // Revs of 0.5 would give a pitch of 1.35, midway between 0.8 and 1.9.
    EXPECT_NEAR(pitch, engine::Lerp(0.8f, 1.9f, controller().revs()), 1e-4);
}

// Kept apart from WheelCarTest, whose SetUp would load the complete car and attach a driver.
class CarSetupTest : public testing_support::CarTest {};

TEST_F(CarSetupTest, ACarControllerWithoutItsWheelsSaysWhichAndDrivesNothing) {
    LoadText(R"({"objects": [{"name": "Kart", "components": [
        {"type": "Rigidbody"}, {"type": "BoxCollider"},
        {"type": "WheelCarController", "wheels": [null, null, null, null]}]}]})");
    Steps(5);
    EXPECT_THAT(errors,
                ::testing::Contains("WheelCarController on \"Kart\": wheels[0] is not set"));
    // Four empty wheel slots give four errors even after five steps, so the report is not repeated
    // every step.
    EXPECT_THAT(errors, ::testing::SizeIs(4));
}

}  // namespace
