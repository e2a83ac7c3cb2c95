// The strategy camera: where it starts, panning by keys and by dragging the ground, zooming
// by keys and pinching, following a target until it is cleared or gone, and a change of
// tilt, at the frame rates players have.
#include <gtest/gtest.h>

#include "engine/rendering.h"
#include "engine/time.h"
#include "packages/strategy_camera/StrategyCamera.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

class StrategyCameraTest : public testing_support::EngineTest {
  protected:
    // A camera 20 m up and 20 m back from (0, 0, 20), tilted 45 degrees down.
    void SetUp() override {
        EngineTest::SetUp();
        LoadText(R"({"objects": [
          {"name": "Camera", "position": [0, 20, 0], "rotation": [45, 0, 0], "components": [
            {"type": "Camera"}, {"type": "StrategyCamera", "height": 20, "panSpeed": 10}]},
          {"name": "Unit", "position": [30, 1, -10]},
          {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Panel", "components": [{"type": "Image"},
              {"type": "RectLayout", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
               "size": [200, 200]}]}]}]})");
        Step();
        cam = Find("Camera")->GetComponent<StrategyCamera>();
        camera = Find("Camera")->GetComponent<Camera>();
    }
    void Hold(const char* key, double seconds, float dt) {
        eng().input().KeyDown(key);
        Step(static_cast<int>(std::lround(seconds / dt)), dt);
        eng().input().KeyUp(key);
        Step(1, dt);
    }
    // Fingers 0 and 1 across the middle of the screen, at x = a and x = b; then a frame.
    void TwoFingers(TouchPhase phase, float a, float b) {
        eng().input().TouchEvent(0, phase, {a, 360});
        eng().input().TouchEvent(1, phase, {b, 360});
        Step();
    }
    Vector3 Position() { return Find("Camera")->transform().position(); }
    static void ExpectNear(Vector3 got, Vector3 want, float tolerance) {
        EXPECT_NEAR(got.x, want.x, tolerance);
        EXPECT_NEAR(got.y, want.y, tolerance);
        EXPECT_NEAR(got.z, want.z, tolerance);
    }
    StrategyCamera* cam = nullptr;
    Camera* camera = nullptr;
};

TEST_F(StrategyCameraTest, ItLooksAtWhereItsViewMeetsTheGround) {
    ExpectNear(cam->focus(), {0, 0, 20}, 1e-3f);
    ExpectNear(Position(), {0, 20, 0}, 1e-3f);
    EXPECT_TRUE(errors.empty());
}

TEST_F(StrategyCameraTest, ThePanKeysMoveAlongTheGroundInRealTime) {
    for (float rate : {60.0f, 120.0f}) {
        Vector3 from = cam->focus();
        Time::SetTimeScale(0);  // a paused game can still be looked round
        eng().input().SetDeviceAxis("joystick axis 0", 1);  // stick full right
        Step(static_cast<int>(rate), 1 / rate);
        eng().input().SetDeviceAxis("joystick axis 0", 0);
        Step(static_cast<int>(rate), 1 / rate);  // the axis falls back
        Time::SetTimeScale(1);
        // 10 m/s at 20 m for one second, plus what the axis smoothing adds on the way back.
        EXPECT_NEAR(cam->focus().x - from.x, 10, 2.5f) << rate;
        EXPECT_NEAR(cam->focus().z, from.z, 1e-3f) << rate;
        EXPECT_NEAR(Find("Camera")->transform().eulerAngles().x, 45, 1e-3f);
    }
}

TEST_F(StrategyCameraTest, DraggingKeepsTheGroundUnderTheFinger) {
    Vector2 from{700, 300}, to{900, 450};
    Ray r = camera->ScreenPointToRay(from);
    Vector3 grabbed = r.GetPoint(-r.origin.y / r.direction.y);
    eng().input().TouchEvent(0, TouchPhase::Began, from);
    Step();
    for (int i = 1; i <= 10; ++i) {
        eng().input().TouchEvent(0, TouchPhase::Moved, from + (to - from) * (i / 10.0f));
        Step();
    }
    eng().input().TouchEvent(0, TouchPhase::Ended, to);
    Step();
    Vector3 seen = camera->WorldToScreenPoint(grabbed);
    EXPECT_NEAR(seen.x, to.x, 0.5f);
    EXPECT_NEAR(seen.y, to.y, 0.5f);
}

TEST_F(StrategyCameraTest, ADragThatBeginsOnAWidgetLeavesTheCamera) {
    Vector3 before = cam->focus();
    eng().input().TouchEvent(0, TouchPhase::Began, {100, 100});  // on the panel
    Step();
    eng().input().TouchEvent(0, TouchPhase::Moved, {600, 400});
    Step();
    eng().input().TouchEvent(0, TouchPhase::Ended, {600, 400});
    Step();
    ExpectNear(cam->focus(), before, 1e-4f);
}

TEST_F(StrategyCameraTest, ZoomKeysAndPinchesChangeTheHeightWithinItsLimits) {
    Hold("e", 0.5, 1 / 60.0f);  // in
    EXPECT_NEAR(cam->height, 20 * std::exp(-0.5f - 1 / 60.0f), 0.5f);
    Hold("q", 10, 1 / 120.0f);  // out, to the top
    EXPECT_EQ(cam->height, cam->maxHeight);
    EXPECT_NEAR(Position().y, cam->maxHeight, 1e-3f);
    // Two fingers moving apart to twice their distance bring the camera twice as close.
    TwoFingers(TouchPhase::Began, 500, 700);
    TwoFingers(TouchPhase::Moved, 400, 800);
    EXPECT_NEAR(cam->height, cam->maxHeight / 2, 1e-3f);
    TwoFingers(TouchPhase::Ended, 400, 800);
    EXPECT_NEAR(cam->height, cam->maxHeight / 2, 1e-3f);  // lifting the fingers is no pinch
    TwoFingers(TouchPhase::Began, 620, 660);
    TwoFingers(TouchPhase::Moved, 100, 1180);
    EXPECT_EQ(cam->height, cam->minHeight);
}

TEST_F(StrategyCameraTest, ItFollowsItsTargetUntilClearedOrGone) {
    for (float rate : {60.0f, 120.0f}) {
        SceneObject& unit = *Find("Unit");
        cam->SetFollowTarget(&unit.transform());
        eng().input().KeyDown("left");  // ignored while following
        Step(static_cast<int>(2 * rate), 1 / rate);
        eng().input().KeyUp("left");
        ExpectNear(cam->focus(), {30, 0, -10}, 0.05f);
        unit.transform().SetPosition({-5, 1, 5});  // it moves on; the camera goes with it
        Step(static_cast<int>(2 * rate), 1 / rate);
        ExpectNear(cam->focus(), {-5, 0, 5}, 0.05f);

        cam->ClearFollowTarget();
        Hold("left", 0.5, 1 / rate);
        EXPECT_LT(cam->focus().x, -7) << rate;
        unit.transform().SetPosition({30, 1, -10});
    }
    SceneObject& unit = *Find("Unit");
    cam->SetFollowTarget(&unit.transform());
    Destroy(unit);
    Step();
    EXPECT_EQ(cam->followTarget(), nullptr);
    Vector3 before = cam->focus();
    Hold("left", 0.5, 1 / 60.0f);
    EXPECT_LT(cam->focus().x, before.x - 2);
}

TEST_F(StrategyCameraTest, ANewTiltKeepsTheSamePointInView) {
    Vector3 focus = cam->focus();
    Find("Camera")->transform().SetLocalEulerAngles({90, 0, 0});
    Step();
    ExpectNear(cam->focus(), focus, 1e-4f);
    ExpectNear(Position(), focus + Vector3{0, 20, 0}, 1e-3f);  // straight above it
    Ray centre = camera->ViewportPointToRay({0.5f, 0.5f, 0});
    ExpectNear(centre.GetPoint(-centre.origin.y / centre.direction.y), focus, 1e-3f);
}

TEST_F(StrategyCameraTest, TheFocusStaysInsideItsArea) {
    cam->areaMax = {5, 25};
    Hold("right", 3, 1 / 60.0f);
    EXPECT_EQ(cam->focus().x, 5);
}

}  // namespace
