// Rigid bodies: gravity and the fixed step, forces, centre of mass and inertia writes,
// teleports, and bodies made from scene files.
#include <gmock/gmock.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

#include "engine/dump.h"

#include "engine/time.h"
#include "tests/physics/physics_fixture.h"

namespace testing_support {
namespace {
using namespace engine;
using ::testing::FloatNear;

// Adds nothing to PhysicsTest but a suite name. Googletest constructs a new one for each test and
// runs SetUp before it, so no test may count on fixture members set by another.
class RigidbodyTest : public PhysicsTest {};

// The first step is checked closely enough to tell integrators apart: v = -0.1962 and y = 5 -
// 0.003924 = 4.996076. Moving by the old velocity would leave y at 5, and the exact parabola would
// give 4.998038, both outside the 1e-4 tolerance.
TEST_F(RigidbodyTest, FallsOneBulletStepPerFixedStepAndLandsOnTheGround) {
    EmptyScene();
    Ground();
    SceneObject& box = Box("Box", {0, 5, 0}, {1, 1, 1}, 2);
    Steps(1);
    // One step of semi-implicit Euler: v = g·dt, y = 5 + v·dt.
    EXPECT_THAT(box.GetComponent<Rigidbody>()->velocity().y, FloatNear(-9.81f * kStep, 1e-4f));
    EXPECT_THAT(box.transform().position().y, FloatNear(5 - 9.81f * kStep * kStep, 1e-4f));
    // The drop of 4.5 m takes about 0.96 s, or 48 steps, so 150 more leave ample time to settle. A
    // 1 m box at rest on y = 0 has its centre at 0.5.
    Steps(150);
    EXPECT_THAT(box.transform().position().y, FloatNear(0.5f, 0.02f));
    EXPECT_LT(box.GetComponent<Rigidbody>()->velocity().Length(), 0.05f);
}

// One frame of 0.04 s must be cut into two fixed steps. Velocity alone can't show this, as both
// ways give -0.3924, but position can: two steps end at 5 - 3 × 0.003924 = 4.988228, a single
// double-length one at 4.984304.
TEST_F(RigidbodyTest, ALongFrameRunsOneBulletStepPerFixedStepInIt) {
    EmptyScene();
    SceneObject& box = Box("Box", {0, 5, 0}, {1, 1, 1}, 2);
    Step(1, 2 * kStep);
    // Two steps: v = 2·g·dt, y = 5 + g·dt² + 2·g·dt² (not one step of 2·dt: 5 + 4·g·dt²).
    EXPECT_THAT(box.GetComponent<Rigidbody>()->velocity().y, FloatNear(-2 * 9.81f * kStep, 1e-4f));
    EXPECT_THAT(box.transform().position().y, FloatNear(5 - 3 * 9.81f * kStep * kStep, 1e-5f));
}

// Gravity is left on deliberately here: a single fixed step would change both the velocity and the
// position, so the exact comparisons after 50 frames show that none ran.
TEST_F(RigidbodyTest, StandsStillAtTimeScaleZero) {
    EmptyScene();
    SceneObject& box = Box("Box", {0, 5, 0}, {1, 1, 1}, 1);
    box.GetComponent<Rigidbody>()->SetVelocity({1, 2, 3});
    Time::SetTimeScale(0);
    Steps(50);
    EXPECT_EQ(box.transform().position(), Vector3(0, 5, 0));
    EXPECT_EQ(box.GetComponent<Rigidbody>()->velocity(), Vector3(1, 2, 3));
}

// The same push of 10 on 2 kg gives 0.1, 0.2, 5 and 10 m/s in the order of the table. Only Force
// and Impulse divide by mass, and only Force and Acceleration scale with the step length.
TEST_F(RigidbodyTest, ForceModesChangeVelocityAsDocumented) {
    struct Case {
        ForceMode mode;
        float expected;  // velocity along x after one step, for a push of 10 on 2 kg
    } cases[] = {
        {ForceMode::Force, 10 / 2.0f * kStep},
        {ForceMode::Acceleration, 10 * kStep},
        {ForceMode::Impulse, 10 / 2.0f},
        {ForceMode::VelocityChange, 10},
    };
    Physics::SetGravity({});
    EmptyScene();
    for (const Case& c : cases) {
        SceneObject& o = Box("Box", {0, 0, 0}, {1, 1, 1}, 2);
        Rigidbody& rb = *o.GetComponent<Rigidbody>();
        rb.AddForce({10, 0, 0}, c.mode);
        Steps(1);
        EXPECT_THAT(rb.velocity().x, FloatNear(c.expected, 1e-4f)) << static_cast<int>(c.mode);
        // Without clearing, the Force case would reach 0.2 after this second step instead of
        // staying at 0.1.
        Steps(1);  // a Force acts over one step only
        EXPECT_THAT(rb.velocity().x, FloatNear(c.expected, 1e-4f)) << static_cast<int>(c.mode);
        // The next case builds its box at the same origin, where a box left behind would overlap
        // it and contacts would disturb the velocity.
        Destroy(o);
    }
}

TEST_F(RigidbodyTest, ForceAtAnOffsetPointAlsoTurnsTheBody) {
    Physics::SetGravity({});
    EmptyScene();
    Rigidbody& rb = *Box("Box", {}, {1, 1, 1}, 1).GetComponent<Rigidbody>();
    // Angular drag would take some of the spin away during the step, before the check for -6
    // within 1e-3.
    rb.SetAngularDrag(0);
    // The body's centre is at the origin, so the point given is also the lever arm. The offset
    // adds spin but takes nothing from the linear push, which still gives 1 m/s on 1 kg.
    rb.AddForceAtPosition({0, 0, 1}, {1, 0, 0}, ForceMode::Impulse);
    Steps(1);
    EXPECT_THAT(rb.velocity().z, FloatNear(1, 1e-4f));
    // Torque r × F = (1,0,0) × (0,0,1) = (0,-1,0); a 1 kg unit cube has I = 1/6.
    EXPECT_THAT(rb.angularVelocity().y, FloatNear(-6, 1e-3f));
}

TEST_F(RigidbodyTest, CenterOfMassIsAutomaticFromCollidersAndWritableWithoutMovingTheObject) {
    Physics::SetGravity({});
    EmptyScene();
    SceneObject& o = Object("Body", {3, 1, 0});
    Rigidbody& rb = o.AddComponent<Rigidbody>();
    o.AddComponent<BoxCollider>().SetCenter({0, 0, 1});
    // Read before any step has run: adding the collider and shifting its centre must already show
    // in the body's centre of mass.
    EXPECT_THAT(rb.centerOfMass().z, FloatNear(1, 1e-5f));

    // The centre is given in the object's own axes, so with the object at x = 3 the world centre
    // is x = 4. The object must stay at 3 even though the body's centre has moved.
    rb.SetCenterOfMass({1, 0, 0});
    Steps(1);
    EXPECT_EQ(rb.centerOfMass(), Vector3(1, 0, 0));
    EXPECT_THAT(o.transform().position().x, FloatNear(3, 1e-5f));
    EXPECT_THAT(rb.worldCenterOfMass().x, FloatNear(4, 1e-5f));

    // Spinning about y, the body turns about its new centre: that point stays put.
    rb.SetAngularVelocity({0, 2, 0});
    // About 1 rad of turn in 0.5 s. The object's origin is 1 m from the centre of mass, so it
    // swings along a chord of about 0.96 m, well past the 0.5 checked, while the centre itself
    // stays put.
    Steps(25);
    EXPECT_THAT(rb.worldCenterOfMass().x, FloatNear(4, 1e-4f));
    EXPECT_THAT(rb.worldCenterOfMass().z, FloatNear(0, 1e-4f));
    EXPECT_GT(Distance(o.transform().position(), {3, 1, 0}), 0.5f);

    // Resetting returns to the value worked out from the collider, again without a step. It is in
    // local axes, so the turn made above doesn't affect it.
    rb.ResetCenterOfMass();
    EXPECT_THAT(rb.centerOfMass().z, FloatNear(1, 1e-5f));
}

TEST_F(RigidbodyTest, InertiaTensorIsReadableAndItsWriteChangesTheSpin) {
    Physics::SetGravity({});
    EmptyScene();
    // Mass 12 cancels the 1/12 in the formula, and three different sides give three different
    // moments, 13, 10 and 5, so swapped axes would be caught.
    Rigidbody& rb = *Box("Box", {}, {1, 2, 3}, 12).GetComponent<Rigidbody>();
    // A solid box: I = m/12 (b² + c²) about each axis.
    Vector3 auto_ = rb.inertiaTensor();
    EXPECT_THAT(auto_.x, FloatNear(4 + 9, 0.01f));
    EXPECT_THAT(auto_.y, FloatNear(1 + 9, 0.01f));
    EXPECT_THAT(auto_.z, FloatNear(1 + 4, 0.01f));

    rb.SetInertiaTensor({2, 4, 8});
    EXPECT_EQ(rb.inertiaTensor(), Vector3(2, 4, 8));
    // An impulse changes the spin at once: ω = I⁻¹ L.
    rb.AddTorque({8, 8, 8}, ForceMode::Impulse);
    // The angular impulse of 8 on each axis divided by 2, 4 and 8 gives 4, 2 and 1. No step runs
    // before these reads, and the body is unturned, so its own axes match the world's.
    EXPECT_THAT(rb.angularVelocity().x, FloatNear(4, 1e-3f));
    EXPECT_THAT(rb.angularVelocity().y, FloatNear(2, 1e-3f));
    EXPECT_THAT(rb.angularVelocity().z, FloatNear(1, 1e-3f));
}

TEST_F(RigidbodyTest, TeleportWithZeroedVelocityMovesTheBodyAtOnceAndHolds) {
    EmptyScene();
    Ground();
    SceneObject& car = Box("Car", {0, 10, 0}, {1, 1, 1}, 100);
    Rigidbody& rb = *car.GetComponent<Rigidbody>();
    rb.SetVelocity({20, 0, 5});
    rb.SetAngularVelocity({0, 3, 0});
    // Lets the car build up falling speed and move away from its start, so there is old motion for
    // the teleport to cancel.
    Steps(20);

    // A respawn, in game code between steps: pose, then velocities.
    car.transform().SetPosition({-5, 3, 7});
    car.transform().SetRotation(Quaternion::Euler(0, 90, 0));
    rb.SetVelocity({});
    rb.SetAngularVelocity({});
    RaycastHit hit;
    // No step has run since the pose was written, so the ray finds the car only if queries already
    // use the new pose. Its top is at 3 + 0.5 = 3.5, and a 90 degree turn about y leaves a cube's
    // outline unchanged.
    ASSERT_TRUE(Physics::Raycast({-5, 10, 7}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->attachedRigidbody(), &rb);
    EXPECT_THAT(hit.point.y, FloatNear(3.5f, 1e-3f));

    Steps(1);
    EXPECT_THAT(car.transform().position().x, FloatNear(-5, 1e-4f));
    EXPECT_THAT(car.transform().position().z, FloatNear(7, 1e-4f));
    // Exactly one step of gravity from rest. Leftover sideways speed of 20 m/s would have carried
    // x by 0.4 m, and leftover falling speed would put y too low.
    EXPECT_THAT(car.transform().position().y, FloatNear(3 - 9.81f * kStep * kStep, 1e-4f));
    EXPECT_THAT(rb.velocity().x, FloatNear(0, 1e-5f));
    EXPECT_THAT(rb.angularVelocity().y, FloatNear(0, 1e-5f));
    EXPECT_THAT(car.transform().eulerAngles().y, FloatNear(90, 0.01f));
}

TEST_F(RigidbodyTest, GravityOffAndDragSlowTheBodyDown) {
    EmptyScene();
    SceneObject& o = Box("Box", {}, {1, 1, 1}, 1);
    Rigidbody& rb = *o.GetComponent<Rigidbody>();
    rb.SetUseGravity(false);
    rb.SetDrag(2);
    rb.SetVelocity({10, 0, 0});
    Steps(1);
    // Drag divides the speed by 1 + drag × dt: 10 / 1.04 = 9.6154. Multiplying by 1 - drag × dt
    // would give 9.6, which the 1e-3 tolerance rejects.
    EXPECT_THAT(rb.velocity().x, FloatNear(10 / (1 + 2 * kStep), 1e-3f));
    EXPECT_EQ(rb.velocity().y, 0);
}

TEST_F(RigidbodyTest, KinematicBodyFollowsItsTransformAndPushesDynamicOnes) {
    Physics::SetGravity({});
    EmptyScene();
    SceneObject& pusher = Box("Pusher", {0, 0, 0}, {1, 1, 1}, 1);
    pusher.GetComponent<Rigidbody>()->SetIsKinematic(true);
    SceneObject& ball = Box("Ball", {1.2f, 0, 0}, {1, 1, 1}, 1);
    for (int i = 1; i <= 20; ++i) {
        // Each target is 0.05 m beyond the last, a speed of 2.5 m/s. The faces start 0.2 m apart,
        // so contact comes after about four steps.
        pusher.GetComponent<Rigidbody>()->MovePosition({i * 0.05f, 0, 0});
        Steps(1);
    }
    EXPECT_THAT(pusher.transform().position().x, FloatNear(1, 1e-5f));
    // The pusher's front face ends at 1.5, so a 1 m box clear of it has its centre at 2 or more.
    // The limit of 1.9 leaves room for slight overlap in the solver.
    EXPECT_GT(ball.transform().position().x, 1.9f);
    EXPECT_GT(ball.GetComponent<Rigidbody>()->velocity().x, 0.5f);
}

TEST_F(RigidbodyTest, ColliderOnAChildBelongsToTheNearestBodyAbove) {
    Physics::SetGravity({});
    EmptyScene();
    SceneObject& car = Object("Car", {});
    Rigidbody& rb = car.AddComponent<Rigidbody>();
    SceneObject& body = Object("Body", {0, 0, 2}, &car.transform());
    auto& box = body.AddComponent<BoxCollider>();
    SceneObject& cargo = Object("Cargo", {0, 1, 2}, &car.transform());
    Rigidbody& cargoBody = cargo.AddComponent<Rigidbody>();
    auto& crate = Object("Crate", {0, 1, 2}, &cargo.transform()).AddComponent<BoxCollider>();
    EXPECT_EQ(box.attachedRigidbody(), &rb);
    // The crate has two bodies above it, the cargo's and the car's, and must belong to the closer
    // one.
    EXPECT_EQ(crate.attachedRigidbody(), &cargoBody);
    EXPECT_THAT(rb.centerOfMass().z, FloatNear(2, 1e-5f));
    rb.SetVelocity({0, 0, 1});
    Steps(10);
    // This child has no body of its own, so its world position has to follow the car's: 2 + 10 ×
    // 0.02 × 1 = 2.2.
    EXPECT_THAT(body.transform().position().z, FloatNear(2 + 10 * kStep, 1e-4f));
}

TEST_F(RigidbodyTest, BodiesAndCollidersLoadFromSceneFilesAndDumpTheirVelocity) {
    LoadText(R"({"objects": [
        {"name": "Ground", "components": [{"type": "PlaneCollider"}]},
        {"name": "Crate", "position": [0, 0.5, 0], "layer": 8, "components": [
            {"type": "Rigidbody", "mass": 40, "drag": 0.5, "useGravity": false},
            {"type": "BoxCollider", "size": [1, 1, 1], "friction": 0.9}]}
    ]})");
    SceneObject* crate = Find("Crate");
    ASSERT_NE(crate, nullptr);
    Rigidbody& rb = *crate->GetComponent<Rigidbody>();
    EXPECT_EQ(rb.mass(), 40);
    EXPECT_FALSE(rb.useGravity());
    rb.SetVelocity({1, 0, 0});
    Json dump = Json::object();
    // The writer fills the Json object it was given, so the results are read from dump after
    // DumpState returns.
    DumpWriter out(dump);
    rb.DumpState(out);
    EXPECT_EQ(dump["velocity"], Json::array({1, 0, 0}));
    EXPECT_EQ(dump["angularVelocity"], Json::array({0, 0, 0}));
}

// A scene file gives a body its starting velocities (world axes); from there physics moves
// it, with no gravity or drag exactly as given.
TEST_F(RigidbodyTest, ASceneFileSetsTheStartingVelocityAndAngularVelocity) {
    LoadText(R"({"objects": [
        {"name": "Thrown", "rotation": [0, 90, 0], "components": [
            {"type": "Rigidbody", "useGravity": false, "angularDrag": 0,
             "velocity": [0, 0, 5], "angularVelocity": [0, 1, 0]},
            {"type": "SphereCollider"}]},
        {"name": "Slid", "position": [10, 0, 0], "components": [
            {"type": "Rigidbody", "useGravity": false, "velocity": [-2, 0, 0]},
            {"type": "SphereCollider"}]}
    ]})");
    Rigidbody& thrown = *Find("Thrown")->GetComponent<Rigidbody>();
    EXPECT_EQ(thrown.velocity(), (Vector3{0, 0, 5}));
    EXPECT_EQ(thrown.angularVelocity(), (Vector3{0, 1, 0}));
    // Thrown is turned 90 degrees about y, so a velocity taken in its own axes would carry it
    // along x instead of z. Its spin of 1 rad/s adds 57.3 degrees to the starting 90, and Slid
    // goes from 10 to 8.
    Steps(50);  // 1 s
    Transform& t = Find("Thrown")->transform();
    EXPECT_THAT(t.position().z, FloatNear(5, 1e-3f)) << "world axes, not the turned object's";
    EXPECT_THAT(t.position().x, FloatNear(0, 1e-3f));
    EXPECT_THAT(t.eulerAngles().y, FloatNear(90 + 57.29578f, 0.05f));
    EXPECT_THAT(Find("Slid")->transform().position().x, FloatNear(8, 1e-3f));
    // The dump's field is the body's velocity as it runs.
    Rigidbody& slid = *Find("Slid")->GetComponent<Rigidbody>();
    // A value unlike the loaded (-2, 0, 0), so a field that returned the scene file's number would
    // fail the check.
    slid.SetVelocity({0, 3, 0});
    const FieldInfo* f = slid.type().FindField("velocity");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->write(slid), Json::array({0, 3, 0}));
}

TEST_F(RigidbodyTest, BadPhysicsValuesInASceneFileAreReportedAndKeptSafe) {
    LoadText(R"({"objects": [
        {"name": "Crate", "position": [0, 5, 0], "components": [
            {"type": "Rigidbody", "mass": 0}, {"type": "BoxCollider"}],
         "children": [{"name": "Deck", "position": [0, -10, 0],
                       "components": [{"type": "PlaneCollider"}]}]}
    ]})");
    // Five steps drop a free body by 15 × 0.003924, about 0.06 m, enough to tell it from a static
    // one.
    Steps(5);
    // A mass of 0 would make a static body in Bullet: it still falls, as 1 kg.
    EXPECT_LT(Find("Crate")->transform().position().y, 5);
    // Exactly two messages, in this order: the plane under a moving body first, then the mass. A
    // repeat of either on a later step would break the count.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[0], ::testing::HasSubstr("Crate/Deck: a PlaneCollider cannot move"));
    EXPECT_THAT(errors[1], ::testing::HasSubstr("mass must be above 0"));
}

TEST_F(RigidbodyTest, ABadFieldInASceneFileIsAClearError) {
    std::filesystem::path file = tempDir / "bad.json";
    // The stream is a temporary, closed and flushed at the end of this statement, so the loader
    // below reads a complete file.
    std::ofstream(file) << R"({"objects": [{"name": "Car", "components": [
        {"type": "WheelCollider", "forwardFriction": {"extremumSlip": 0.3, "grip": 2}}]}]})";
    EXPECT_EQ(eng().loader().LoadFileNow(file, "bad", -1, LoadMode::Single), nullptr);
    ASSERT_FALSE(errors.empty());
    // The message must name both the enclosing field and the unknown key inside it, so that the
    // author of a scene can find the mistake.
    EXPECT_THAT(errors.back(), ::testing::HasSubstr("forwardFriction"));
    EXPECT_THAT(errors.back(), ::testing::HasSubstr("\"grip\""));
}

// Whatever makes a body's numbers non-finite (a NaN velocity, an impulse no float can take,
// a NaN pose from game code), the step puts it back where it last was with finite numbers,
// at rest, says so once, and the bodies around it go on as before.
TEST_F(RigidbodyTest, ABodyThatBecomesNonFiniteGoesBackToItsLastFinitePose) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(SceneObject&)> poison;
    };
    const Case cases[] = {
        {"a NaN velocity",
         [&](SceneObject& o) {
             o.GetComponent<Rigidbody>()->SetVelocity({nan, 0, 0});
         }},
        {"an impulse past a float",
         [](SceneObject& o) {
             // One or two pushes total at most 3e38 m/s, which a float still holds; the third
             // makes 4.5e38, above the limit of about 3.4e38, and the sum becomes infinite.
             for (int i = 0; i < 3; ++i)  // 2 kg: 1.5e38 m/s each, past a float by the third
                 o.GetComponent<Rigidbody>()->AddForce({3e38f, 0, 0}, ForceMode::Impulse);
         }},
        {"a NaN pose",
         [&](SceneObject& o) {
             o.transform().SetPosition({0, nan, 0});
         }},
    };
    // The same scene untouched: where the other box ends up.
    auto build = [&] {
        EmptyScene();
        // Each case counts its own messages, so those from the case before must go.
        errors.clear();
        Ground();
        Box("Bad", {0, 5, 0}, {1, 1, 1}, 2);
        return &Box("Other", {4, 5, 0}, {1, 1, 1}, 2);
    };
    SceneObject* control = build();
    // Matches the steps each case runs below, 5 + 4 + 150 = 159. Change one of those counts and
    // this one must change too, or the exact comparison of the other box fails.
    Steps(159);
    // Kept as a value, because the loop's first build() starts a new empty scene and control
    // should not be used after that.
    const Vector3 otherEnd = control->transform().position();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneObject& other = *build();
        SceneObject& bad = *Find("Bad");
        Steps(5);
        const Vector3 before = bad.transform().position();
        // Poisoned again each step: still one line.
        for (int i = 0; i < 4; ++i) {
            c.poison(bad);
            Steps(1);
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], ::testing::HasSubstr("Bad: its Rigidbody's pose or velocity is not "
                                                    "a finite number"));
        const Vector3 p = bad.transform().position();
        // Needed for x and z, which nothing else checks; a NaN in y would also fail the FloatNear
        // below.
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_THAT(p.y, FloatNear(before.y, 0.05f)) << "back where it last was";
        EXPECT_LT(bad.GetComponent<Rigidbody>()->velocity().Length(), 0.5f);
        Steps(150);
        EXPECT_THAT(bad.transform().position().y, FloatNear(0.5f, 0.02f)) << "it falls again";
        // Exact equality, with no tolerance: both runs build the same scene in the same order and
        // take the same number of steps, so any difference comes from the poisoned box.
        EXPECT_EQ(other.transform().position(), otherEnd) << "the other box as if nothing happened";
    }
}

}  // namespace
}  // namespace testing_support
