// Cameras: viewport and screen rays, world-to-screen, the main camera and drawing order.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/rendering.h"
#include "tests/engine/fixture.h"

namespace {
using engine::Vector3;

// Compares axis by axis, so eps bounds each component and not the distance between the points.
void ExpectNear(Vector3 a, Vector3 b, const std::string& what, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

class CameraTest : public testing_support::EngineTest {
  protected:
    // A camera at `pose` (position and Euler rotation JSON) with extra fields; the screen is
    // 1280 x 720.
    engine::Camera& Cam(const std::string& pose, const std::string& fields = "") {
        // The pose must hold at least one JSON member, as a comma follows the name. The extra
        // fields bring their own comma only when there are some, so both forms stay valid JSON.
        LoadText(R"({"objects": [{"name": "Cam", "tag": "MainCamera", )" + pose +
                 R"(, "components": [{"type": "Camera")" + (fields.empty() ? "" : ", " + fields) +
                 "}]}]}");
        return *engine::Find("Cam")->GetComponent<engine::Camera>();
    }
};

TEST_F(CameraTest, ViewportRaysStartOnTheCameraAndSpanTheFieldOfView) {
    engine::Camera& c = Cam(R"("position": [1, 2, 3])", R"("fieldOfView": 90)");
    // The field of view is vertical. At 90 degrees the top edge rises 1 for each 1 forward, and
    // the side edges go out by the aspect, 1280 / 720 = 1.78.
    const float aspect = 1280.0f / 720.0f;
    struct Case {
        float x, y;
        Vector3 direction;
    };
    // Viewport coordinates run from (0, 0) at the bottom left to (1, 1) at the top right, so (0,
    // 1) is the top left corner.
    const Case cases[] = {
        {0.5f, 0.5f, {0, 0, 1}},
        {0.5f, 1, Vector3(0, 1, 1).Normalized()},  // tan 45 = 1 at the top edge
        {0.5f, 0, Vector3(0, -1, 1).Normalized()},
        {1, 0.5f, Vector3(aspect, 0, 1).Normalized()},
        {0, 1, Vector3(-aspect, 1, 1).Normalized()},
    };
    for (const Case& k : cases) {
        engine::Ray r = c.ViewportPointToRay({k.x, k.y, 0});
        std::string what = "viewport (" + std::to_string(k.x) + ", " + std::to_string(k.y) + ")";
        ExpectNear(r.origin, {1, 2, 3}, what);
        ExpectNear(r.direction, k.direction, what);
    }
}

TEST_F(CameraTest, RaysTurnWithTheCamera) {
    // Yaw 90 looks along +x; pitch 30 (positive about x) tilts the view down.
    engine::Camera& c = Cam(R"("rotation": [30, 90, 0])");
    engine::Ray r = c.ViewportPointToRay({0.5f, 0.5f, 0});
    // Pitch is applied before yaw: forward (0, 0, 1) tips to (0, -0.5, 0.87) and then turns to
    // (0.87, -0.5, 0). In the other order the pitch would leave (1, 0, 0) as it is.
    float s = std::sin(30 * engine::kDeg2Rad), k = std::cos(30 * engine::kDeg2Rad);
    ExpectNear(r.direction, {k, -s, 0}, "centre ray");
    ExpectNear(r.GetPoint(2), r.origin + r.direction * 2, "GetPoint");
}

TEST_F(CameraTest, WorldToViewportUndoesTheViewportRay) {
    engine::Camera& c = Cam(R"("position": [0, 1, -5], "rotation": [10, 20, 5])");
    for (float x : {0.1f, 0.5f, 0.9f})
        for (float y : {0.2f, 0.75f}) {
            // The point lies 7 along the ray, which away from the centre is less than 7 deep. The
            // z of the viewport point holds that depth, and ViewportToWorldPoint needs it to find
            // the way back.
            Vector3 world = c.ViewportPointToRay({x, y, 0}).GetPoint(7);
            Vector3 vp = c.WorldToViewportPoint(world);
            EXPECT_NEAR(vp.x, x, 1e-4f);
            EXPECT_NEAR(vp.y, y, 1e-4f);
            // The tolerance is wider because small errors in the viewport position grow with the
            // depth.
            ExpectNear(c.ViewportToWorldPoint(vp), world, "ViewportToWorldPoint", 1e-3f);
        }
}

TEST_F(CameraTest, WorldToScreenGivesPixelsFromTheBottomLeftAndTheDepth) {
    engine::Camera& c = Cam(R"("position": [0, 0, 0])", R"("fieldOfView": 90)");
    ExpectNear(c.WorldToScreenPoint({0, 0, 10}), {640, 360, 10}, "straight ahead");
    // 10 up at 10 forward is a slope of 1, the top edge at 90 degrees, hence y 720.
    ExpectNear(c.WorldToScreenPoint({0, 10, 10}), {640, 720, 10}, "top edge");
    EXPECT_LT(c.WorldToScreenPoint({0, 0, -4}).z, 0) << "behind the camera";
}

TEST_F(CameraTest, ScreenRaysUseTheCamerasViewportRectangle) {
    // The right half of the screen: its middle is the camera's centre.
    engine::Camera& c = Cam(R"("position": [0, 0, 0])", R"("rect": [0.5, 0, 0.5, 1])");
    // The rectangle is given in fractions of the screen: x 0.5 * 1280 = 640, width 640, full
    // height. The aspect comes from these pixels and not from the whole screen.
    EXPECT_EQ(c.pixelRect(), (engine::Rect{640, 0, 640, 720}));
    EXPECT_NEAR(c.aspect(), 640.0f / 720.0f, 1e-6f);
    // Pixel 960 is 320 into a viewport 640 wide, so x is 0.5 and the ray runs straight ahead.
    ExpectNear(c.ScreenPointToRay({960, 360}).direction, {0, 0, 1}, "middle of the viewport");
    ExpectNear(c.ScreenToViewportPoint({640, 0, 3}), {0, 0, 3}, "viewport corner");
}

TEST_F(CameraTest, AViewportRectangleIsClampedToTheScreen) {
    engine::Camera& c = Cam(R"("position": [0, 0, 0])", R"("rect": [-0.5, 0.5, 1, 1])");
    // The edges are cut, the rectangle is not moved: x from -0.5 to 0.5 becomes 0 to 0.5, and y
    // from 0.5 to 1.5 becomes 0.5 to 1.
    EXPECT_EQ(c.pixelRect(), (engine::Rect{0, 360, 640, 360}));
}

TEST_F(CameraTest, OrthographicRaysAreParallel) {
    engine::Camera& c =
        Cam(R"("position": [0, 0, 0])", R"("orthographic": true, "orthographicSize": 2)");
    // orthographicSize is half the height of the view, so the top edge is 2 above the camera. The
    // ray's origin moves there while its direction stays forward.
    engine::Ray r = c.ViewportPointToRay({0.5f, 1, 0});
    ExpectNear(r.origin, {0, 2, 0}, "top edge");
    ExpectNear(r.direction, {0, 0, 1}, "along forward");
    // At depth 30 a point 2 down is still on the bottom edge, since distance does not shrink an
    // orthographic view.
    ExpectNear(c.WorldToViewportPoint({0, -2, 30}), {0.5f, 0, 30}, "bottom edge");
}

TEST_F(CameraTest, RaysFollowTheScreenSize) {
    engine::Camera& c = Cam(R"("position": [0, 0, 0])", R"("fieldOfView": 90)");
    // The size changes after the camera has loaded, so a stored aspect would show: the right edge
    // must now go out by 1, not 1.78.
    eng().SetScreenSize(720, 720);
    ExpectNear(c.ViewportPointToRay({1, 0.5f, 0}).direction, Vector3(1, 0, 1).Normalized(),
               "square screen");
}

TEST_F(CameraTest, TheMainCameraIsTheFirstEnabledOneTaggedMainCamera) {
    LoadText(R"({"objects": [
        {"name": "Side", "components": [{"type": "Camera", "depth": 2}]},
        {"name": "Off", "tag": "MainCamera", "components": [{"type": "Camera", "enabled": false}]},
        {"name": "Main", "tag": "MainCamera", "components": [{"type": "Camera", "depth": -1}]},
        {"name": "Overlay", "components": [{"type": "Camera", "depth": 2}]}]})");
    ASSERT_TRUE(engine::Camera::main());
    // "Off" comes earlier in the scene and has the tag too, but is passed over because its camera
    // is disabled.
    EXPECT_EQ(engine::Camera::main()->object().name(), "Main");
    std::vector<std::string> order;
    for (engine::Camera* c : engine::Camera::allCameras())
        order.push_back(c->object().name());
    EXPECT_EQ(order, (std::vector<std::string>{"Main", "Side", "Overlay"}))
        << "by depth, equal depths in scene order, disabled ones left out";
    engine::Find("Main")->SetActive(false);
    // Two untagged cameras are still enabled, yet none of them steps in: without an enabled tagged
    // camera the result is null.
    EXPECT_EQ(engine::Camera::main(), nullptr);
    // There is no Step after this, so the list has to shrink within the call.
    engine::Destroy(*engine::Find("Side"));
    ASSERT_EQ(engine::Camera::allCameras().size(), 1u) << "a destroyed camera goes at once";
    EXPECT_EQ(engine::Camera::allCameras()[0]->object().name(), "Overlay");
    engine::Find("Off")->GetComponent<engine::Camera>()->SetEnabled(true);
    EXPECT_EQ(engine::Camera::main()->object().name(), "Off");
}

}  // namespace
