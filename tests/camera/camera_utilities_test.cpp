// The small camera utilities: the three-camera switch, picking the strategy camera's target
// by clicking, billboards, spinners and the camera tilt buttons.
#include <gtest/gtest.h>

#include "camera/CMM.h"
#include "camera/DemoScene.h"
#include "camera/Rotate.h"
#include "camera/TargetSelector.h"
#include "camera/faceCamera.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/rendering.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "packages/strategy_camera/StrategyCamera.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

using CameraUtilitiesTest = testing_support::EngineTest;

// Each case calls its switches by name through the registry, from a deliberately mixed starting
// state. For "rig", 0 1 1 1 must become 1 0 0 1: the first camera goes on, the next two go off and
// the fourth stays as it was.
TEST_F(CameraUtilitiesTest, TheCameraSwitchShowsOneOfTheFirstThreeCameras) {
    struct Case {
        const char* name;
        std::vector<const char*> ops;
        std::array<bool, 4> before, after;  // the fourth camera is never switched
    } cases[] = {
        {"rig", {"MultipurposeCameraRig"}, {0, 1, 1, 1}, {1, 0, 0, 1}},
        {"back", {"CameraB"}, {1, 0, 1, 0}, {0, 1, 0, 0}},
        {"front", {"CameraF"}, {1, 1, 0, 1}, {0, 0, 1, 1}},
        {"back then rig", {"CameraB", "MultipurposeCameraRig"}, {0, 0, 1, 1}, {1, 0, 0, 1}},
        {"twice the same", {"CameraF", "CameraF"}, {1, 1, 1, 0}, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SceneObject& o = CreateObject(std::string("Switch ") + c.name);
        CMM& cmm = o.AddComponent<CMM>();
        std::vector<Camera*> cams;
        for (int i = 0; i < 4; ++i) {
            cams.push_back(&CreateObject(c.name + std::to_string(i)).AddComponent<Camera>());
            cams.back()->SetEnabled(c.before[i]);
            cmm.cams.push_back(cams.back());
        }
        // One frame lets CMM start with its list already filled. With cameras in the first three
        // slots it must log no error, which is checked at the end.
        Step();
        for (const char* op : c.ops)
            ASSERT_TRUE(Registry::Call(cmm, op));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(cams[i]->enabled(), c.after[i]) << c.name << ", camera " << i;
    }
    EXPECT_TRUE(errors.empty());
}

// Two slots, one of them null, give a single error at start, and the switches must still cope with
// the gap afterwards.
TEST_F(CameraUtilitiesTest, ACameraSwitchShortOfCamerasSaysSoAndSwitchesWhatItHas) {
    CMM& cmm = CreateObject("Switch").AddComponent<CMM>();
    Camera& only = CreateObject("Only").AddComponent<Camera>();
    cmm.cams = {&only, nullptr};
    Step();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("three cameras"), std::string::npos);
    // CameraB selects the second slot, which is null here, yet the camera in the first slot must
    // still go off.
    cmm.CameraB();
    EXPECT_FALSE(only.enabled());
    cmm.MultipurposeCameraRig();
    EXPECT_TRUE(only.enabled());
}

// A map seen from 30 m straight above: a ground tile, a unit (tagged, its collider on a
// child of its body), a crate (untagged), and a panel over the lower left of the screen.
class TargetSelectorTest : public testing_support::EngineTest {
  protected:
    // The panel starts inactive, so clicks reach the world until a test turns it on. The frame at
    // the end lets the components start before the first click.
    void SetUp() override {
        EngineTest::SetUp();
        LoadText(R"({"objects": [
          {"name": "Camera", "position": [0, 30, 0], "rotation": [90, 0, 0], "components": [
            {"type": "Camera"}, {"type": "StrategyCamera", "height": 30},
            {"type": "TargetSelector", "targetsTag": "Unit"}]},
          {"name": "Ground", "position": [0, -0.5, 0], "scale": [12, 1, 12],
           "components": [{"type": "BoxCollider"}]},
          {"name": "Unit", "tag": "Unit", "position": [4, 0.5, 3], "components": [
            {"type": "Rigidbody", "isKinematic": true}],
           "children": [{"name": "Hull", "components": [{"type": "BoxCollider"}]}]},
          {"name": "Crate", "position": [-4, 0.5, 3], "components": [{"type": "BoxCollider"}]},
          {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Panel", "active": false, "components": [{"type": "Image"},
              {"type": "RectLayout", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}]}]}
        ]})");
        Step();
        cam = Find("Camera")->GetComponent<StrategyCamera>();
    }
    // A press and release of the primary button over a world point (or a screen point).
    void ClickAt(Vector3 world) {
        Vector3 p = Find("Camera")->GetComponent<Camera>()->WorldToScreenPoint(world);
        ClickScreen({p.x, p.y});
    }
    // Press and release fall in separate frames, and the button is up again on return, so the next
    // call counts as a new press.
    void ClickScreen(Vector2 p) {
        eng().input().PointerMove(p);
        eng().input().PointerButton(0, true);
        Step();
        eng().input().PointerButton(0, false);
        Step();
    }
    // Turns the followed transform into its object's name, so a failed check prints which object
    // was followed.
    std::string Following() {
        Transform* t = cam->followTarget();
        return t ? t->object().name() : "";
    }
    StrategyCamera* cam = nullptr;
};

// A miss and a hit on something untagged are different results: the miss keeps the current target,
// the hit clears it.
TEST_F(TargetSelectorTest, ATaggedObjectIsFollowedAnUntaggedOneClearsAndEmptySpaceChangesNothing) {
    ClickAt({4, 1, 3});  // the unit's hull: its body's object is followed
    EXPECT_EQ(Following(), "Unit");
    ClickScreen({5, 5});  // past the edge of the ground: nothing is hit
    EXPECT_EQ(Following(), "Unit");
    ClickAt({-4, 1, 3});  // the crate
    EXPECT_EQ(Following(), "");
    // The unit is followed again first. Otherwise the target would already be clear and the ground
    // click would prove nothing.
    ClickAt({4, 1, 3});
    ClickAt({-2, 0, -2});  // the ground is untagged too
    EXPECT_EQ(Following(), "");
}

TEST_F(TargetSelectorTest, OnlyThePressPicksAndAPressOnAWidgetIsTheWidgets) {
    Vector3 unit = Find("Camera")->GetComponent<Camera>()->WorldToScreenPoint({4, 1, 3});
    eng().input().PointerMove({unit.x, unit.y});
    eng().input().PointerButton(0, true);
    Step();
    // The pointer still rests on the unit with the button down, so if holding counted as picking,
    // the next three frames would follow it again.
    cam->ClearFollowTarget();
    Step(3);  // held, not pressed again
    EXPECT_EQ(Following(), "");
    eng().input().PointerButton(0, false);
    Step();
    Find("Canvas")->transform().Find("Panel")->object().SetActive(
        true);  // inactive: not found by path
    // The same point picked the unit in the test above. The target is clear beforehand, so it
    // stays clear only if the panel takes the press.
    ClickAt({4, 1, 3});
    EXPECT_EQ(Following(), "");
}

// The object has neither a Camera nor a StrategyCamera. One error in total is allowed over the
// start and the press together.
TEST_F(CameraUtilitiesTest, ATargetSelectorWithoutItsCamerasSaysSo) {
    CreateObject("Lonely").AddComponent<TargetSelector>();
    Step();
    eng().input().PointerButton(0, true);
    Step();
    EXPECT_EQ(errors.size(), 1u);
}

// The speed is in degrees per frame: 30 frames last half a second at 60 Hz and a quarter at 120
// Hz, yet both must turn 60 degrees.
TEST_F(CameraUtilitiesTest, ASpinnerTurnsPerFrameAboutItsOwnAxesEvenWhilePaused) {
    for (float rate : {60.0f, 120.0f}) {
        SceneObject& o = CreateObject("Spinner");
        // Tilting it separates its own y axis from the world's. Upright, a turn about the wrong
        // one would look the same.
        o.transform().SetLocalEulerAngles({0, 0, 90});  // lying on its side
        o.AddComponent<Rotate>().speed = {0, 2, 0};
        Quaternion start = o.transform().localRotation();
        Time::SetTimeScale(0);
        Step(30, 1 / rate);
        // Game time runs again before the next rate's round, since the scale is shared by the
        // whole engine.
        Time::SetTimeScale(1);
        // 30 frames of 2 degrees about its own y axis, whatever the frame time.
        Quaternion expected = start * Quaternion::Euler(0, 60, 0);
        // The expected turn is multiplied on the right of the start, which makes it a turn about
        // the object's own axes; on the left it would be about its parent's.
        EXPECT_LT(Angle(o.transform().localRotation(), expected), 0.05f) << rate;
        Destroy(o);
        Step();
    }
}

// The second camera position lies on another side and below the sign's height, so the sign must
// keep turning and pitch both up and down.
TEST_F(CameraUtilitiesTest, ABillboardFacesTheMainCameraUpright) {
    SceneObject& camera = CreateObject("Main Camera");
    camera.SetTag("MainCamera");
    camera.AddComponent<Camera>();
    camera.transform().SetPosition({6, 8, -10});
    SceneObject& sign = CreateObject("Sign");
    sign.transform().SetPosition({1, 2, 3});
    sign.AddComponent<faceCamera>();
    for (Vector3 at : {Vector3{6, 8, -10}, Vector3{-20, 1, 4}}) {
        camera.transform().SetPosition(at);
        Step();
        Vector3 toCamera = (at - sign.transform().position()).Normalized();
        // A dot product of 0.9999 between unit vectors allows about 0.8 degrees of error.
        EXPECT_GT(Dot(sign.transform().forward(), toCamera), 0.9999f);
        EXPECT_NEAR(sign.transform().right().y, 0, 1e-5f);  // no roll
    }
}

class DemoSceneTest : public testing_support::EngineTest {
  protected:
    // DemoScene names its buttons by path. The frame at the end lets it start, by which time it
    // has settled on the camera it will tilt.
    void SetUp() override {
        EngineTest::SetUp();
        LoadText(R"({"objects": [
          {"name": "Main Camera", "tag": "MainCamera", "rotation": [10, 30, 0],
           "components": [{"type": "Camera"}]},
          {"name": "Other Camera", "components": [{"type": "Camera"}]},
          {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "45", "components": [{"type": "Button"}]},
            {"name": "90", "components": [{"type": "Button"}]}]},
          {"name": "Tilt", "components": [{"type": "DemoScene", "btn45": "Canvas/45",
                                          "btn90": "Canvas/90"}]}]})");
        Step();
    }
    // Clicks the button directly, without pointer input. The handler runs within the call, so
    // tests check the angles without another frame.
    void Press(const char* button) {
        Find(std::string("Canvas/") + button)->GetComponent<Button>()->Click();
    }
    Vector3 Angles(const char* camera) { return Find(camera)->transform().localEulerAngles(); }
    // Compares plain numbers without wrapping, so 359.999 would not match 0.
    static void ExpectAngles(Vector3 got, Vector3 want) {
        EXPECT_NEAR(got.x, want.x, 0.01f);
        EXPECT_NEAR(got.y, want.y, 0.01f);
        EXPECT_NEAR(got.z, want.z, 0.01f);
    }
};

// The second press of 45 shows that the angle is set, not added, which would give 90.
TEST_F(DemoSceneTest, TheTiltButtonsSetOnlyTheCamerasXAngle) {
    Press("45");
    ExpectAngles(Angles("Main Camera"), {45, 30, 0});
    Press("45");
    ExpectAngles(Angles("Main Camera"), {45, 30, 0});
    Press("90");
    // At a pitch of 90 yaw and roll can't be told apart, so the view direction is checked instead
    // of the angles. The next press shows that the yaw of 30 survived.
    EXPECT_NEAR(Find("Main Camera")->transform().forward().y, -1, 1e-4f);  // straight down
    Press("45");
    ExpectAngles(Angles("Main Camera"), {45, 30, 0});
}

TEST_F(DemoSceneTest, TheButtonsKeepTiltingTheCameraThatWasMainAtTheStart) {
    Find("Main Camera")->SetTag("Untagged");
    Find("Other Camera")->SetTag("MainCamera");
    // Makes sure the main camera really changed; otherwise the checks below would pass without
    // testing anything.
    ASSERT_EQ(Camera::main(), Find("Other Camera")->GetComponent<Camera>());
    Press("45");
    ExpectAngles(Angles("Main Camera"), {45, 30, 0});
    ExpectAngles(Angles("Other Camera"), {0, 0, 0});
}

// The buttons belong to the canvas and outlive the destroyed object. The frame after Destroy lets
// the removal happen before the click, which must leave the loaded angles alone.
TEST_F(DemoSceneTest, ButtonsOutlivingTheirDemoSceneDoNothing) {
    Destroy(*Find("Tilt"));
    Step();
    Press("45");
    ExpectAngles(Angles("Main Camera"), {10, 30, 0});
}

}  // namespace
