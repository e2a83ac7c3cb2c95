// The motorbike on Bullet: it stands at rest and runs straight at speed without falling,
// leans into its turns (right into right, left into left, about as far as the turn asks),
// recovers from a shove, brakes without spinning out of a lean, stands up again on
// "reset", and rides a slalom of pickups to the win at 60 and 120 frames a second.
#include <gmock/gmock.h>

#include <cmath>

#include "engine/audio.h"
#include "engine/time.h"
#include "packages/car/MotorbikeController.h"
#include "tests/vehicle/car_fixture.h"

using engine::Vector3;
using nlohmann::json;

namespace {

// Holds both kinds of test: TEST_F cases run once at 0.02 s a frame, TEST_P cases once per frame
// rate. GetParam() is valid only in the TEST_P ones, so they overwrite dt themselves before
// loading.
class MotorbikeTest : public testing_support::CarTest, public ::testing::WithParamInterface<float> {
  protected:
    void SetUp() override {
        CarTest::SetUp();
        dt = 0.02f;
    }
    // The bike on flat ground, with its labels and, optionally, pickups.
    void Load(json pickups = json::array()) {
        // "Pickups" is there even with no children, and the labels are bound by path, so renaming
        // Canvas, Count or Win means changing the overrides too.
        LoadText(json{{"objects",
                       {{{"name", "Ground"}, {"components", {{{"type", "PlaneCollider"}}}}},
                        {{"name", "Bike"},
                         {"prefab", "prefabs/motorbike.json"},
                         {"overrides",
                          {{{"type", "MotorbikeController"},
                            {"countText", "Canvas/Count"},
                            {"winText", "Canvas/Win"}}}}},
                        {{"name", "Canvas"},
                         {"components", {{{"type", "Canvas"}}}},
                         {"children",
                          {{{"name", "Count"}, {"components", {{{"type", "Text"}}}}},
                           {{"name", "Win"}, {"components", {{{"type", "Text"}}}}}}}},
                        {{"name", "Pickups"}, {"children", pickups}}}}}
                     .dump());
        ASSERT_THAT(errors, ::testing::IsEmpty());
    }
    MotorbikeController& bike() const {
        return *engine::Find("Bike")->GetComponent<MotorbikeController>();
    }
    engine::Transform& frame() const { return engine::Find("Bike")->transform(); }
    // Degrees from +z, growing toward +x: a forward of (1, 0, 0) gives 90. It jumps from 180 to
    // -180, so the tests compare headings with DeltaAngle, not by subtracting.
    float Heading() const {
        Vector3 f = frame().forward();
        return std::atan2(f.x, f.z) * engine::kRad2Deg;
    }
    void Stick(float horizontal, float vertical) {
        eng().input().SetDeviceAxis("Horizontal", horizontal);
        eng().input().SetDeviceAxis("Vertical", vertical);
    }
    // Runs `seconds` of game time in frames of `dt`, noting the greatest lean seen.
    void Ride(float seconds) {
        // Rounded, not truncated, because 5 s over a float 1/60 may land just under 300 and lose a
        // frame.
        int frames = static_cast<int>(std::lround(seconds / dt));
        for (int i = 0; i < frames; ++i) {
            Step(1, dt);
            maxLean = std::max(maxLean, std::fabs(bike().lean()));
        }
    }
    float dt;
    // Greatest lean either way, in degrees, over the whole test; it is not reset between rides.
    float maxLean = 0;
};

TEST_F(MotorbikeTest, StandsStillUprightAndRunsStraightWithoutFalling) {
    Load();
    Ride(10);
    EXPECT_LT(maxLean, 0.5f);
    // up().y is the cosine of the tilt, so 0.999 allows about 2.6 degrees.
    EXPECT_GT(frame().up().y, 0.999f);
    EXPECT_LT(frame().position().Length(), 0.05f) << "and goes nowhere";
    Stick(0, 1);
    Ride(12);
    EXPECT_GT(bike().speed(), 15);
    EXPECT_LT(maxLean, 0.5f);
    EXPECT_NEAR(frame().position().x, 0, 0.05f) << "straight down its own axis";
    float pitch = engine::Find("Bike")->GetComponent<engine::AudioSource>()->pitch;
    // With these ends, half the top speed should sound at a pitch of 1.55.
    EXPECT_NEAR(pitch, engine::Lerp(0.9f, 2.2f, bike().speed() / bike().topSpeed), 0.02)
        << "the engine note rises with the speed";
}

TEST_P(MotorbikeTest, LeansIntoEachTurnAsFarAsTheTurnAsks) {
    dt = GetParam();
    Load();
    Stick(0, 0.6f);
    Ride(5);
    // Right first, then left straight out of the right-hand turn, so the bike must swing through
    // upright within the 3 s. Multiplying by side lets one set of limits check both directions.
    for (float side : {1.0f, -1.0f}) {
        float heading = Heading();
        Stick(side * 0.7f, 0.3f);
        Ride(3);
        EXPECT_GT(engine::DeltaAngle(heading, Heading()) * side, 30) << "turning that way";
        EXPECT_GT(bike().lean() * side, 10) << "leaning that way";
        EXPECT_NEAR(bike().lean(), bike().wantedLean(), 3);
        // The lean balances the turn: its tangent is the sideways pull over gravity.
        Vector3 v = engine::Find("Bike")->GetComponent<engine::Rigidbody>()->velocity();
        float yawRate =
            engine::Find("Bike")->GetComponent<engine::Rigidbody>()->angularVelocity().y;
        // At 10 m/s and 0.5 rad/s this is atan(5 / 9.81), about 27 degrees. Speed has no sign
        // here, so the yaw rate alone decides the side.
        float balanced = std::atan2(v.Length() * yawRate, 9.81f) * engine::kRad2Deg;
        EXPECT_NEAR(bike().lean(), balanced, 4);
    }
    // The left maxLean is what Ride saw, the right one the bike's own limit, with 2 degrees left
    // for overshoot.
    EXPECT_LE(maxLean, bike().maxLean + 2);
}

TEST_F(MotorbikeTest, AShoveSidewaysIsCaughtAndBrakingOutOfALeanDoesNotSpinTheBike) {
    Load();
    auto& body = *engine::Find("Bike")->GetComponent<engine::Rigidbody>();
    // A twist about the bike's long axis, given while it stands still.
    body.AddTorque(frame().forward() * 60, engine::ForceMode::Impulse);
    Ride(2);
    EXPECT_GT(frame().up().y, 0.999f);
    Stick(0, 1);
    Ride(6);
    Stick(-1, 0.3f);
    Ride(3);
    // Fatal, since braking from upright would prove nothing; left is negative.
    ASSERT_LT(bike().lean(), -15);
    float heading = Heading();
    Stick(0, -1);
    Ride(3);
    EXPECT_LT(std::fabs(engine::DeltaAngle(heading, Heading())), 20);
    EXPECT_GT(frame().up().y, 0.99f);
}

TEST_F(MotorbikeTest, ResetStandsTheBikeUpWhereItLies) {
    Load();
    Ride(1);
    // Rolled 85 degrees, so nearly flat on its side, and facing 30 degrees. Reset must keep that
    // heading and place.
    frame().SetPositionAndRotation({4, 0.2f, 9}, engine::Quaternion::Euler(0, 30, 85));
    Ride(0.5f);
    eng().input().KeyDown("r");
    Step(1, dt);
    // One frame has to be enough: 1e-4 allows under a degree of tilt.
    EXPECT_NEAR(frame().up().y, 1, 1e-4);
    EXPECT_NEAR(Heading(), 30, 0.5);
    EXPECT_NEAR(frame().position().x, 4, 0.3);
    eng().input().KeyUp("r");
    Ride(3);
    EXPECT_GT(frame().up().y, 0.999f) << "and it stays up";
}

TEST_P(MotorbikeTest, RidesASlalomOfTenPickupsToTheWin) {
    dt = GetParam();
    // Gates 20 m apart down +z, 3.5 m either side of the line.
    json gates = json::array();
    // Even gates stand at x = 3.5, odd ones at -3.5. The boxes reach 0.8 m from their centres, so
    // the line x = 0 passes 2.7 m clear of them and the bike has to weave.
    for (int i = 0; i < 10; ++i)
        gates.push_back(
            {{"name", "Gate " + std::to_string(i)},
             {"tag", "Pick Up"},
             {"position", {(i % 2 ? -3.5f : 3.5f), 1, 20 + 20 * i}},
             {"components",
              {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {1.6, 2, 1.6}}}}}});
    Load(gates);
    // Drops what loading recorded, so the list of scene loads below counts only those from the
    // ride.
    events.clear();
    // Steers at the next gate still standing, as a rider looks ahead.
    auto* pickups = &engine::Find("Pickups")->transform();
    // Gives up after 60 s of game time; the count and win texts then fail the test.
    for (int frames = 0; frames < static_cast<int>(60 / dt); ++frames) {
        engine::Transform* next = nullptr;
        // A collected pickup is inactive, and the children are in riding order, so the first
        // active one is the next gate.
        for (engine::Transform* g : pickups->children())
            if (g->object().activeSelf()) {
                next = g;
                break;
            }
        if (!next) break;
        Vector3 to = next->position() - frame().position();
        float error = engine::DeltaAngle(Heading(), std::atan2(to.x, to.z) * engine::kRad2Deg);
        // Full lock from 12 degrees off, half at 6. The throttle is wide open below 7 m/s and
        // nearly shut above, which keeps the pace slow enough to turn.
        Stick(std::clamp(error / 12, -1.0f, 1.0f), bike().speed() < 7 ? 1.0f : 0.1f);
        Step(1, dt);
        // Noted by hand because the loop steers anew each frame and so calls Step, not Ride.
        maxLean = std::max(maxLean, std::fabs(bike().lean()));
        ASSERT_GT(frame().up().y, 0.7f) << "fell at frame " << frames;
    }
    EXPECT_EQ(engine::Find("Canvas/Count")->GetComponent<engine::Text>()->text, "Count; 10");
    EXPECT_EQ(engine::Find("Canvas/Win")->GetComponent<engine::Text>()->text, "--You Win--");
    Step(static_cast<int>(1.6f / dt), dt);  // the message is read before the scene changes
    std::vector<std::string> loads;
    for (auto& e : events)
        if (e["event"] == "scene_load_request") loads.push_back(e["scene"]);
    // Comparing the whole list also catches a second request for the same scene.
    EXPECT_EQ(loads, std::vector<std::string>{"Win"});
    EXPECT_GT(maxLean, 8) << "it leaned into the gates";
}

INSTANTIATE_TEST_SUITE_P(FrameRates, MotorbikeTest, ::testing::Values(1.0f / 60, 1.0f / 120),
                         [](const auto& info) {
                             // 0.01 lies between 1/120 and 1/60, which avoids comparing floats for
                             // equality.
                             return info.param < 0.01f ? "At120Hz" : "At60Hz";
                         });

}  // namespace
