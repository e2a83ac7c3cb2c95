// Wheel colliders on a four-wheel car: rest, acceleration, braking, turning, no energy from
// nothing, and the pose and ground hit the car controllers read.
#include <gmock/gmock.h>

#include <cmath>

#include "tests/physics/physics_fixture.h"

namespace testing_support {
namespace {
using namespace engine;
using ::testing::FloatNear;

constexpr float kMass = 1200, kRadius = 0.35f, kSpring = 35000, kTravel = 0.3f;

// A 1200 kg car on flat ground, its wheels on child objects, front wheels first.
class CarTest : public PhysicsTest {
  protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        LoadText(R"({"objects": [
          {"name": "Ground", "components": [{"type": "PlaneCollider", "friction": 1}]},
          {"name": "Car", "position": [0, 0.6, 0], "components": [
              {"type": "Rigidbody", "mass": 1200},
              {"type": "BoxCollider", "size": [1.8, 0.6, 4.2]}],
           "children": [
              {"name": "FL", "position": [-0.8, 0, 1.5], "components": [{"type": "WheelCollider",
                  "radius": 0.35, "suspensionDistance": 0.3, "spring": 35000, "damper": 4500}]},
              {"name": "FR", "position": [0.8, 0, 1.5], "components": [{"type": "WheelCollider",
                  "radius": 0.35, "suspensionDistance": 0.3, "spring": 35000, "damper": 4500}]},
              {"name": "RL", "position": [-0.8, 0, -1.5], "components": [{"type": "WheelCollider",
                  "radius": 0.35, "suspensionDistance": 0.3, "spring": 35000, "damper": 4500}]},
              {"name": "RR", "position": [0.8, 0, -1.5], "components": [{"type": "WheelCollider",
                  "radius": 0.35, "suspensionDistance": 0.3, "spring": 35000, "damper": 4500}]}]}
        ]})");
        car = Find("Car");
        ASSERT_NE(car, nullptr);
        body = car->GetComponent<Rigidbody>();
        wheels = car->GetComponentsInChildren<WheelCollider>();
        ASSERT_EQ(wheels.size(), 4u);
    }
    void Drive(float motor, float brake, float steer) {
        for (size_t i = 0; i < wheels.size(); ++i) {
            wheels[i]->motorTorque = motor;
            wheels[i]->brakeTorque = brake;
            wheels[i]->steerAngle = i < 2 ? steer : 0;
        }
    }
    float speed() const { return body->velocity().Length(); }
    float yaw() const { return DeltaAngle(0, car->transform().eulerAngles().y); }

    SceneObject* car = nullptr;
    Rigidbody* body = nullptr;
    std::vector<WheelCollider*> wheels;
};

TEST_F(CarTest, RestsLevelAtTheSuspensionEquilibriumWithoutJitter) {
    Steps(250);
    // Each spring carries a quarter of the weight beyond its target (mid travel).
    float compression = kTravel * 0.5f + kMass * 9.81f / 4 / kSpring;
    float mountHeight = kRadius + kTravel - compression;
    Vector3 p = car->transform().position();
    EXPECT_THAT(p.y, FloatNear(mountHeight, 0.005f));
    EXPECT_THAT(p.x, FloatNear(0, 1e-3f));
    EXPECT_THAT(p.z, FloatNear(0, 1e-3f));
    EXPECT_LT(Angle(car->transform().rotation(), Quaternion::Identity()), 0.05f);
    for (WheelCollider* w : wheels) {
        WheelHit hit;
        ASSERT_TRUE(w->GetGroundHit(hit));
        EXPECT_THAT(hit.force, FloatNear(kMass * 9.81f / 4, 30));
        EXPECT_THAT(hit.normal.y, FloatNear(1, 1e-5f));
        EXPECT_THAT(hit.point.y, FloatNear(0, 1e-4f));
    }
    // No jitter: it stays put to a tenth of a millimetre and does not creep.
    Steps(100);
    EXPECT_LT(Distance(car->transform().position(), p), 1e-4f);
    EXPECT_LT(speed(), 1e-3f);
    EXPECT_LT(body->angularVelocity().Length(), 1e-3f);
}

TEST_F(CarTest, AcceleratesUnderMotorTorqueAlongItsNose) {
    Steps(100);
    Drive(200, 0, 0);
    Steps(100);  // 2 s
    // Four wheels × 200 N·m / 0.35 m on 1200 kg (plus the wheels' spin-up): about 1.9 m/s².
    EXPECT_THAT(body->velocity().z, FloatNear(3.8f, 0.3f));
    EXPECT_THAT(car->transform().position().x, FloatNear(0, 0.01f));
    EXPECT_THAT(yaw(), FloatNear(0, 0.1f));
    // Rolling without much slip: the wheel's spin matches the ground speed.
    float rollingRpm = body->velocity().z / kRadius * 60 / (2 * kPi);
    for (WheelCollider* w : wheels)
        EXPECT_THAT(w->rpm(), FloatNear(rollingRpm, rollingRpm * 0.05f));
}

TEST_F(CarTest, StopsUnderBrakeTorqueAndStaysStopped) {
    Steps(50);
    Drive(600, 0, 0);
    Steps(150);
    float fast = body->velocity().z;
    ASSERT_GT(fast, 10);
    float from = car->transform().position().z;
    Drive(0, 3000, 0);
    Steps(200);
    EXPECT_LT(speed(), 0.01f);
    // Braking harder than about 0.4 g but no harder than the tyres allow (1 g).
    float distance = car->transform().position().z - from;
    EXPECT_GT(distance, fast * fast / (2 * 9.81f));
    EXPECT_LT(distance, fast * fast / (2 * 0.4f * 9.81f));
    for (WheelCollider* w : wheels)
        EXPECT_THAT(w->rpm(), FloatNear(0, 0.5f));
    float stopped = car->transform().position().z;
    Steps(100);
    EXPECT_THAT(car->transform().position().z, FloatNear(stopped, 1e-3f));
}

TEST_F(CarTest, TurnsTowardTheSteerAngleSide) {
    struct Case {
        float steer;
        float turn;  // sign of the yaw change and of the sideways drift
    } cases[] = {{20, 1}, {-20, -1}};
    for (const Case& c : cases) {
        if (&c != cases) TearDown(), SetUp();  // a fresh car for each case
        Steps(50);
        Drive(300, 0, 0);
        Steps(75);
        Drive(100, 0, c.steer);
        Steps(100);
        EXPECT_GT(yaw() * c.turn, 30) << c.steer;
        EXPECT_GT(car->transform().position().x * c.turn, 2) << c.steer;
        // It goes where its nose points: the tyres grip at a slip below the sideways
        // curve's extremum (0.2) instead of sliding.
        Vector3 local = car->transform().InverseTransformDirection(body->velocity());
        EXPECT_LT(std::fabs(local.x), 0.2f * local.z) << c.steer;
    }
}

TEST_F(CarTest, CoastingNeverGainsSpeed) {
    Steps(50);
    Drive(400, 0, 0);
    Steps(100);
    Drive(0, 0, 0);
    float last = speed();
    for (int i = 0; i < 200; ++i) {
        Steps(1);
        ASSERT_LE(speed(), last + 1e-4f) << "step " << i;
        last = speed();
    }
    EXPECT_GT(last, 1);  // it rolls on instead of stopping dead
}

TEST_F(CarTest, WorldPoseFollowsSuspensionSteeringAndSpin) {
    Steps(250);
    WheelCollider& fr = *wheels[1];
    fr.steerAngle = 30;
    Vector3 position;
    Quaternion rotation;
    fr.GetWorldPose(position, rotation);
    // The wheel's centre sits one radius above the ground, under its mount.
    EXPECT_THAT(position.y, FloatNear(kRadius, 0.003f));
    EXPECT_THAT(position.x, FloatNear(0.8f, 1e-3f));
    EXPECT_THAT(position.z, FloatNear(1.5f, 1e-3f));
    // Steered right by 30 degrees: the axle turns with it (spin leaves the axle alone).
    Vector3 axle = rotation * Vector3::Right();
    EXPECT_THAT(axle.x, FloatNear(std::cos(30 * kDeg2Rad), 1e-3f));
    EXPECT_THAT(axle.z, FloatNear(-std::sin(30 * kDeg2Rad), 1e-3f));

    fr.steerAngle = 0;
    Drive(300, 0, 0);
    Steps(10);
    fr.GetWorldPose(position, rotation);
    Vector3 up = rotation * Vector3::Up();
    EXPECT_GT(std::fabs(up.z), 0.05f) << "the wheel spins about its axle";
}

TEST_F(CarTest, AWheelInTheAirIsNotGroundedAndHangsAtFullTravel) {
    car->transform().SetPosition({0, 5, 0});
    Steps(1);
    for (WheelCollider* w : wheels) {
        EXPECT_FALSE(w->isGrounded());
        WheelHit hit;
        EXPECT_FALSE(w->GetGroundHit(hit));
        Vector3 position;
        Quaternion rotation;
        w->GetWorldPose(position, rotation);
        EXPECT_THAT(position.y, FloatNear(car->transform().position().y - kTravel, 1e-4f));
    }
}

TEST_F(CarTest, AGroundHitForgetsAColliderThatGoesAway) {
    Steps(50);
    WheelHit hit;
    ASSERT_TRUE(wheels[0]->GetGroundHit(hit));
    EXPECT_EQ(hit.collider, Find("Ground")->GetComponent<Collider>());
    Destroy(*Find("Ground"));  // after the step, as a Tick would
    ASSERT_TRUE(wheels[0]->GetGroundHit(hit));
    EXPECT_EQ(hit.collider, nullptr);
    Steps(1);
    EXPECT_FALSE(wheels[0]->isGrounded());
}

TEST_F(CarTest, TheSameDriveGivesExactlyTheSameRunEveryTime) {
    auto drive = [this] {
        Box("Crate", {0.5f, 0.5f, 25}, {1, 1, 1}, 30);
        Box("Gate", {0, 1, 15}, {4, 2, 1}, 0, true);
        std::vector<float> trace;
        for (int i = 0; i < 300; ++i) {
            Drive(i < 200 ? 400 : 0, i < 200 ? 0 : 800, i > 100 ? 15 : 0);
            Steps(1);
            Vector3 p = car->transform().position();
            Quaternion q = car->transform().rotation();
            trace.insert(trace.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w, wheels[0]->rpm()});
        }
        return trace;
    };
    std::vector<float> first = drive();
    TearDown();
    SetUp();
    std::vector<float> second = drive();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second) << "the runs part";
    EXPECT_GT(std::fabs(first[first.size() - 8]), 1) << "the car went somewhere";
}

// ---- the shared limit (combinedFriction) and the drive inertia

TEST_F(CarTest, ASharedLimitLetsALockedWheelSlideSideways) {
    // Every wheel braked hard enough to lock, the car sliding forward and to the right.
    auto slide = [this](bool combined) {
        for (WheelCollider* w : wheels)
            w->combinedFriction = combined;
        Steps(100);
        body->SetVelocity({3, 0, 15});
        Drive(0, 5000, 0);
        Steps(15);  // 0.3 s
        return body->velocity().x;
    };
    float separate = slide(false);
    TearDown();
    SetUp();
    float shared = slide(true);
    // With a limit each, locked wheels still grip across: the sideways 3 m/s falls at over
    // half a g. With one limit the sliding tread spends its grip along its slide, mostly
    // forward, and the sideways slide slows at under 0.4 g.
    EXPECT_LT(separate, 3 - 0.3f * 0.5f * 9.81f);
    EXPECT_GT(shared, 3 - 0.3f * 0.4f * 9.81f);
}

TEST_F(CarTest, ASharedLimitChangesNothingWithinGrip) {
    auto drive = [this](bool combined) {
        for (WheelCollider* w : wheels)
            w->combinedFriction = combined;
        Steps(100);
        Vector3 rest = car->transform().position();
        Steps(100);
        EXPECT_LT(Distance(car->transform().position(), rest), 1e-4f) << "creeps at rest";
        Drive(150, 0, 10);
        Steps(100);
        return car->transform().position();
    };
    Vector3 separate = drive(false);
    TearDown();
    SetUp();
    Vector3 shared = drive(true);
    EXPECT_GT(separate.z, 1);
    EXPECT_LT(Distance(separate, shared), 0.01f);
}

TEST_F(CarTest, DriveInertiaSlowsTheSpinUpOfAWheelInTheAir) {
    car->transform().SetPosition({0, 5, 0});
    body->SetUseGravity(false);
    float ownInertia = 0.5f * wheels[0]->mass * kRadius * kRadius;
    wheels[0]->motorTorque = wheels[1]->motorTorque = 100;
    wheels[1]->driveInertia = 3 * ownInertia;
    Steps(5);
    // The same torque, four times the inertia: a quarter of the spin (damping aside).
    EXPECT_THAT(wheels[1]->rpm() / wheels[0]->rpm(), FloatNear(0.25f, 0.005f));
    EXPECT_THAT(wheels[0]->rpm(), FloatNear(100 / ownInertia * 0.1f * 60 / (2 * kPi), 5));
}

TEST(WheelFrictionCurveTest, RisesToTheExtremumThenFallsToTheAsymptote) {
    WheelFrictionCurve c{0.4f, 1, 0.8f, 0.5f, 1};
    struct Case {
        float slip, value;
    } cases[] = {{0, 0},        {0.2f, 0.5f}, {-0.2f, 0.5f}, {0.4f, 1},
                 {0.6f, 0.75f}, {0.8f, 0.5f}, {5, 0.5f}};
    for (const Case& k : cases)
        EXPECT_THAT(c.Evaluate(k.slip), FloatNear(k.value, 1e-6f)) << k.slip;
}

}  // namespace
}  // namespace testing_support
