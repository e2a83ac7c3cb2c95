// Checkpoints, death zones and the goal, met by a real body: the vehicle is moved into a
// zone (as physics would carry it) and the next physics step reports the contact.
#include <fmt/format.h>

#include "engine/animation.h"
#include "engine/physics.h"
#include "engine/scenes.h"
#include "engine/time.h"
#include "level/respawn.h"
#include "tests/level/level_fixture.h"

using engine::Quaternion;
using engine::Vector3;
using testing_support::LevelTest;

namespace {

// The vehicle starts at (0, 1, 0) turned 30 degrees; zones are 2 m trigger boxes.
std::string Zone(const std::string& name, const std::string& tag, Vector3 at, float yaw) {
    // The text opens with a comma, so a zone can only follow another object in the list; zones
    // join by plain concatenation, and an empty string still leaves valid JSON. Doubled braces are
    // fmt's escape for single ones.
    return fmt::format(R"(, {{"name": "{}", "tag": "{}", "position": [{}, {}, {}],
        "rotation": [0, {}, 0], "components": [
            {{"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}}]}})",
                       name, tag, at.x, at.y, at.z, yaw);
}

// `zones` is spliced in right behind the car's closing brace. The car has no gravity, so between
// contacts it moves only by the velocity a test gives it.
std::string TrackScene(const std::string& zones) {
    return fmt::format(R"({{"objects": [
        {{"name": "Car", "tag": "Player", "position": [0, 1, 0], "rotation": [0, 30, 0],
          "components": [
            {{"type": "Rigidbody", "useGravity": false}},
            {{"type": "SphereCollider", "radius": 0.5}},
            {{"type": "Animator", "controller": "animations/vehicle.json"}},
            {{"type": "respawn"}}],
          "children": [{{"name": "Body"}}, {{"name": "Flag", "active": false}}]}}{}]}})",
                       zones);
}

// The zones lie at least 15 m apart, so one drive touches one zone. The yaws of the start (30), A
// (90) and B (180) differ, so a pose tells which respawn point was used.
const std::string kTrack =
    Zone("Death", "death", {20, 1, 0}, 0) + Zone("A", "checkpoint", {0, 1, 30}, 90) +
    Zone("B", "checkpoint", {0, 1, 15}, 180) + Zone("Goal", "goal", {0, 1, -30}, 0);

class RespawnTest : public LevelTest {
  protected:
    void SetUp() override {
        LevelTest::SetUp();
        LoadAs(TrackScene(kTrack), "level");
        Step(1, 0.02f);
    }
    engine::Transform& Car() { return Must("Car").transform(); }
    engine::Rigidbody& Body() { return *Must("Car").GetComponent<engine::Rigidbody>(); }
    std::string AnimatorState() {
        return Must("Car").GetComponent<engine::Animator>()->currentStateName();
    }
    // Puts the car, moving, into a zone (or a place) and runs one physics step.
    void DriveInto(Vector3 where) {
        // The speed and spin are there to be cleared: without them ExpectStopped would pass on a
        // car that was never stopped. At 4 m/s the 0.02 s step carries the car 0.08 m.
        Car().SetPosition(where);
        Body().SetVelocity({0, 0, 4});
        Body().SetAngularVelocity({0, 1.5f, 0});
        Step(1, 0.02f);
    }
    // Looks the zone up by name, so it must still exist; for one already taken, save its position
    // first and pass that.
    void DriveInto(const std::string& zone) { DriveInto(Must(zone).transform().position()); }
    // The tolerance of 0.0001 is far below the 0.08 m of one driven step, so this also fails if
    // the car moves on after being put back.
    void ExpectPose(Vector3 position, float yaw) {
        EXPECT_NEAR(engine::Distance(Car().position(), position), 0, 1e-4) << "position";
        EXPECT_NEAR(engine::Angle(Car().rotation(), Quaternion::Euler({0, yaw, 0})), 0, 1e-2)
            << "rotation";
    }
    void ExpectStopped() {
        EXPECT_EQ(Body().velocity(), Vector3::Zero());
        EXPECT_EQ(Body().angularVelocity(), Vector3::Zero());
    }
};

TEST_F(RespawnTest, ADeathBeforeAnyCheckpointReturnsToTheStartPoseStopped) {
    DriveInto("Death");
    ExpectPose({0, 1, 0}, 30);
    ExpectStopped();
    EXPECT_EQ(AnimatorState(), "LOSE00");
    EXPECT_TRUE(Exists("Death")) << "the zone stays";
    // Over these 0.2 s a leftover 4 m/s would show as 0.8 m.
    Step(10, 0.02f);
    ExpectPose({0, 1, 0}, 30);  // it stays put: nothing moves it
    DriveInto("Death");
    ExpectPose({0, 1, 0}, 30);
    ExpectStopped();
}

TEST_F(RespawnTest, ACheckpointTakesTheRespawnPoseAndGoesWithoutMovingTheCar) {
    // Read before the drive, because the touch destroys A and its name finds nothing afterwards.
    Vector3 a = Must("A").transform().position();
    DriveInto("A");
    EXPECT_FALSE(Exists("A"));
    // 0.2 m leaves room for the 0.08 m driven during the step.
    EXPECT_NEAR(engine::Distance(Car().position(), a), 0, 0.2f) << "the car drives on";
    EXPECT_EQ(Body().velocity(), Vector3(0, 0, 4));
    EXPECT_EQ(AnimatorState(), "Idle");
    DriveInto("Death");
    ExpectPose(a, 90);
    ExpectStopped();
}

TEST_F(RespawnTest, TheLastCheckpointTouchedWinsWhereverItLies) {
    Vector3 a = Must("A").transform().position();
    Vector3 b = Must("B").transform().position();  // before A on the track
    DriveInto("A");
    DriveInto("B");
    DriveInto("Death");
    ExpectPose(b, 180);
    // Were A still there, this touch would bring its yaw of 90 back and the next death would show
    // it.
    DriveInto(a);  // where A was: nothing is there any more
    DriveInto("Death");
    ExpectPose(b, 180);
}

TEST_F(RespawnTest, TagsDifferingOnlyInLetterCaseDoNothing) {
    LoadAs(TrackScene(Zone("D", "Death", {20, 1, 0}, 0) + Zone("C", "Checkpoint", {0, 1, 30}, 90) +
                      Zone("G", "GOAL", {0, 1, -30}, 0) + Zone("D2", "death", {-20, 1, 0}, 0)),
           "level");
    Step(1, 0.02f);
    for (const char* zone : {"D", "C", "G"})
        DriveInto(zone);
    EXPECT_TRUE(Exists("C") && Exists("G"));
    EXPECT_EQ(AnimatorState(), "Idle");
    // Longer than the goal's 2 s delay, so a load started by "GOAL" would have shown up by now.
    StepSeconds(3, 0.02f);
    EXPECT_TRUE(LoadRequests().empty());
    // The control case: the same car does answer to the exact tag "death", and the start pose
    // shows that "Checkpoint" stored nothing.
    DriveInto("D2");
    ExpectPose({0, 1, 0}, 30);
}

TEST_F(RespawnTest, TheGoalLoadsBuildIndexOneTwoSecondsLater) {
    DriveInto("Goal");
    EXPECT_FALSE(Exists("Goal"));
    EXPECT_EQ(AnimatorState(), "WIN00");
    EXPECT_EQ(Body().velocity(), Vector3(0, 0, 4)) << "the goal leaves the motion alone";
    // The two waits bracket the delay: nothing at 1.9 s, the request by 2.05 s.
    StepSeconds(1.9, 0.02f);
    EXPECT_TRUE(LoadRequests().empty());
    StepSeconds(0.15, 0.02f);
    ASSERT_EQ(LoadRequests().size(), 1u);
    EXPECT_EQ(LoadRequests()[0]["buildIndex"], 1);
    EXPECT_EQ(respawn::levelMenuMo, 1);
    Step(1, 0.02f);
    EXPECT_EQ(engine::SceneManager::activeScene().buildIndex(), 1);
}

// The counter is class-wide and outlives each scene load, so it goes 0, 1, 0, 1 over three goals,
// and each goal loads the index it has just reached.
TEST_F(RespawnTest, GoalsOfOneRunLoadOneZeroOne) {
    std::vector<int> loaded;
    for (int level = 0; level < 3; ++level) {
        LoadAs(TrackScene(kTrack), "level");
        Step(1, 0.02f);
        DriveInto("Goal");
        StepSeconds(2.1, 0.02f);
        loaded.push_back(engine::SceneManager::activeScene().buildIndex());
    }
    EXPECT_EQ(loaded, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(respawn::levelMenuMo, 1);
}

TEST_F(RespawnTest, TwoGoalsAtOnceAdvanceTheCounterTwice) {
    // The boxes are 2 m deep and their centres 0.5 m apart, so a car placed at G1 is inside both
    // and one physics step reports both contacts.
    LoadAs(TrackScene(Zone("G1", "goal", {0, 1, -30}, 0) + Zone("G2", "goal", {0, 1, -30.5f}, 0)),
           "level");
    Step(1, 0.02f);
    DriveInto("G1");
    EXPECT_FALSE(Exists("G1") || Exists("G2"));
    StepSeconds(2.1, 0.02f);
    std::vector<nlohmann::json> requests = LoadRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["buildIndex"], 1);
    EXPECT_EQ(requests[1]["buildIndex"], 0);
    EXPECT_EQ(respawn::levelMenuMo, 0);
}

TEST_F(RespawnTest, ADeathAfterTheGoalStillEndsInTheSceneChange) {
    DriveInto("Goal");
    StepSeconds(1, 0.02f);
    // The death resets pose, motion and animation but leaves the pending load running: 1 s before
    // it and 1.1 s after it pass the 2 s mark.
    DriveInto("Death");
    ExpectPose({0, 1, 0}, 30);
    ExpectStopped();
    EXPECT_EQ(AnimatorState(), "LOSE00");
    StepSeconds(1.1, 0.02f);
    ASSERT_EQ(LoadRequests().size(), 1u);
    EXPECT_EQ(LoadRequests()[0]["buildIndex"], 1);
}

TEST_F(RespawnTest, ThePauseHoldsTheGoalsDelay) {
    DriveInto("Goal");
    engine::Time::SetTimeScale(0);
    // Counted in frames, since StepSeconds waits for game time, which stands still here. Unpaused,
    // 500 frames would be 10 s, five times the delay.
    Step(500, 0.02f);
    EXPECT_TRUE(LoadRequests().empty());
    engine::Time::SetTimeScale(1);
    StepSeconds(1.9, 0.02f);
    EXPECT_TRUE(LoadRequests().empty());
    StepSeconds(0.15, 0.02f);
    EXPECT_EQ(LoadRequests().size(), 1u);
}

// A car built without an Animator (or a Rigidbody moved by its transform) still respawns
// and finishes: one error line, no crash.
TEST_F(RespawnTest, AVehicleWithoutAnAnimatorStillRespawnsAndFinishes) {
    std::string scene = TrackScene(kTrack);
    // Must match TrackScene's formatted output to the letter, trailing comma included; if it is
    // not found, erase throws std::out_of_range.
    const std::string animator =
        R"({"type": "Animator", "controller": "animations/vehicle.json"},)";
    scene.erase(scene.find(animator), animator.size());
    LoadAs(scene, "level");
    Step(1, 0.02f);
    ASSERT_EQ(Must("Car").GetComponent<engine::Animator>(), nullptr);
    // Vector3 is spelled out because a bare brace list of small integers could also build the
    // std::string of the other overload.
    DriveInto(Vector3{20, 1, 0});
    EXPECT_NEAR(Car().position().x, 0, 1e-4f);
    EXPECT_NEAR(Car().position().y, 1, 1e-4f);
    DriveInto(Vector3{20, 1, 0});  // the line comes once
    DriveInto(Vector3{0, 1, -30});
    // These 3 s outlast the goal's delay, so the load is carried out without an Animator too.
    Step(60, 0.05f);
    EXPECT_EQ(respawn::levelMenuMo, 1);
}

}  // namespace
