// The small movers: `drive` straight from the axes, `Btarget` turning at its rate, `RE`
// measuring its safe points on "reset", and the `SpeedC` needle.
#include <gmock/gmock.h>

#include <cmath>

#include "engine/dump.h"
#include "platform/core/debug_lines.h"
#include "tests/vehicle/car_fixture.h"
#include "vehicle/SpeedC.h"

using engine::Vector3;
using nlohmann::json;
using testing_support::CarTest;

namespace {

// Checks small movement components by loading a tiny inline scene, stepping it and reading the
// transform back. Rates are tested at two frame lengths over the same game time, so a result that
// depended on the frame rate would fail at one of them. Behaviour on setup, on a key press or on a
// direct call needs no frame rate and sits in a second fixture without the parameter.
class MoverTest : public CarTest, public ::testing::WithParamInterface<float> {
  protected:
    engine::Transform& Mover() { return engine::Find("Mover")->transform(); }
};

TEST_P(MoverTest, DriveMovesAlongItsOwnAxesByTheVirtualAxes) {
    const float dt = GetParam();
    // The yaw of 90 makes the object's forward +x, so movement along the world's z instead of its
    // own axis would show.
    LoadText(R"({"objects": [{"name": "Mover", "position": [5, 0, 5], "rotation": [0, 90, 0],
                              "components": [{"type": "drive"}]}]})");
    Step(10, dt);
    EXPECT_EQ(Mover().position(), (Vector3{5, 0, 5})) << "both axes at 0";
    EXPECT_NEAR(Mover().eulerAngles().y, 90, 1e-3);

    eng().input().SetDeviceAxis("Vertical", -1);
    Step(1, dt);  // the axis is read from the next frame on
    // Measured after the frame that picks up the axis, so the distance below covers exactly one
    // second of driving.
    Vector3 from = Mover().position();
    Step(static_cast<int>(std::lround(1 / dt)), dt);
    Vector3 moved = Mover().position() - from;
    EXPECT_NEAR(moved.x, -10, 1e-3) << "backing up at 10 units a second, facing +x";
    EXPECT_NEAR(moved.z, 0, 1e-3);

    // Forward input is released so that only the turn remains; half a second at 100 degrees a
    // second gives the 50 expected below.
    eng().input().SetDeviceAxis("Vertical", 0);
    eng().input().SetDeviceAxis("Horizontal", 1);
    Step(1, dt);
    float yaw = Mover().eulerAngles().y;
    Step(static_cast<int>(std::lround(0.5f / dt)), dt);
    EXPECT_NEAR(engine::DeltaAngle(yaw, Mover().eulerAngles().y), 50, 1e-2)
        << "100 degrees a second about its own up axis";
}

TEST_P(MoverTest, BtargetTurnsTowardATargetBehindAtOneRadianASecondWithoutFlipping) {
    const float dt = GetParam();
    // The target is exactly opposite the starting view, where the turning axis is ambiguous and a
    // turn could just as well go over the top.
    LoadText(R"({"objects": [
        {"name": "Target", "position": [0, 0, -20]},
        {"name": "Mover", "components": [{"type": "Btarget", "target": "Target"}]}]})");
    float previous = 0;
    for (int i = 0; i < static_cast<int>(std::lround(1 / dt)); ++i) {
        Step(1, dt);
        float turned = engine::Angle(Vector3::Forward(), Mover().forward());
        // One radian a second allows about 0.95 degrees a frame at 60 Hz and 0.48 at 120 Hz. This
        // is only an upper bound; the total after the loop shows that the turn is not too slow
        // either.
        EXPECT_LE(turned - previous, dt * engine::kRad2Deg + 1e-3) << "frame " << i;
        previous = turned;
    }
    EXPECT_NEAR(previous, engine::kRad2Deg, 0.05) << "one radian after one second";
    EXPECT_NEAR(Mover().up().y, 1, 1e-5) << "kept upright to the world";
    const auto& rays = engine::Debug::LinesThisFrame();
    ASSERT_EQ(rays.size(), 1u) << "the development ray, once a frame";
    EXPECT_EQ(rays[0].color, (engine::Color{1, 0, 0, 1}));
    // A half turn takes pi seconds at this rate, so four seconds in all are enough to arrive.
    Step(static_cast<int>(std::lround(3 / dt)), dt);
    EXPECT_NEAR(engine::Angle(Mover().forward(), Vector3::Back()), 0, 0.01) << "and gets there";
}

INSTANTIATE_TEST_SUITE_P(FrameRates, MoverTest, ::testing::Values(1.0f / 60, 1.0f / 120),
                         [](const auto& info) {
                             return info.param < 0.01f ? "At120Hz" : "At60Hz";
                         });

class MoverSetupTest : public CarTest {};

TEST_F(MoverSetupTest, BtargetWithoutATargetSaysSoOnceAndStaysPut) {
    LoadText(R"({"objects": [{"name": "Mover", "components": [{"type": "Btarget"}]}]})");
    Steps(3);
    // Three steps and one line: the message must not repeat each frame.
    EXPECT_EQ(errors, std::vector<std::string>{"Btarget on \"Mover\": no target"});
    EXPECT_EQ(engine::Find("Mover")->transform().forward(), Vector3::Forward());
}

TEST_F(MoverSetupTest, ResetMeasuresTheSafePointsAndMovesNothing) {
    // The car stands at the origin, so the distances are 5 (from 3 and 4) and 10. The null entry
    // tests a slot left unset.
    LoadText(R"({"objects": [
        {"name": "Safe A", "position": [3, 0, 4]},
        {"name": "Safe B", "position": [0, 0, -10]},
        {"name": "Car", "components": [{"type": "RE", "safePoints": ["Safe A", "Safe B", null]}]}]})");
    Steps(1);
    EXPECT_EQ(errors, std::vector<std::string>{"RE on \"Car\": safePoints[2] is not set"});
    auto* re = engine::Find("Car")->components().back().get();
    // Dumps the state afresh on each call, so the same lambda serves before and after the key
    // press.
    auto distances = [&] {
        json state = json::object();
        engine::DumpWriter w(state);
        re->DumpState(w);
        return state["distances"];
    };
    EXPECT_EQ(distances(), json::array());
    eng().input().KeyDown("r");
    Steps(1);
    // The unset slot keeps its place as -1, so the indices still match safePoints.
    EXPECT_EQ(distances(), json::array({5.0f, 10.0f, -1.0f}));
    EXPECT_EQ(engine::Find("Car")->transform().position(), Vector3{});
}

struct NeedleCase {
    float speed, min, max, degrees;  // degrees as the rotation reads back, 0..360
};

TEST_F(MoverSetupTest, TheNeedleSweepsFrom581DownTo313AndStaysAtTheEnds) {
    LoadText(R"({"objects": [{"name": "Needle", "components": [{"type": "SpeedC"}]}]})");
    Steps(1);
    const NeedleCase cases[] = {
        {50, 0, 100, 87},  // 447, shown as 87
        {0, 0, 100, 221},  // 581
        {100, 0, 100, 313}, {150, 0, 100, 313},
        {-20, 0, 100, 221}, {30, 30, 30, 221},  // an empty range is the low end
    };
    // All cases drive the same needle with no step between, so the angle must be set within the
    // call and must not depend on where the needle stood before.
    for (const NeedleCase& c : cases) {
        SpeedC::ShowSpeed(c.speed, c.min, c.max);
        EXPECT_NEAR(engine::Find("Needle")->transform().eulerAngles().z, c.degrees, 1e-3)
            << c.speed << " of " << c.min << ".." << c.max;
    }
}

}  // namespace
