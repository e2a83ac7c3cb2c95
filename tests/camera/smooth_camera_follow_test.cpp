// The smooth follow camera: damping, snapping behind the target and its end across the
// 0/360 seam, the line of sight, and the tilt that keeps the target low on the screen.
#include <gtest/gtest.h>

#include "camera/SmoothCameraFollow.h"
#include "engine/physics.h"
#include "engine/rendering.h"
#include "engine/time.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

class SmoothCameraFollowTest : public testing_support::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        SmoothCameraFollow::target = nullptr;
        targetObj = &CreateObject("Target");
        camObj = &CreateObject("Camera");
        camera = &camObj->AddComponent<Camera>();
        follow = &camObj->AddComponent<SmoothCameraFollow>();
    }
    void TearDown() override {
        SmoothCameraFollow::target = nullptr;
        EngineTest::TearDown();
    }
    void HoldFire2(bool held) {
        if (held) {
            eng().input().KeyDown("left alt");
        } else {
            eng().input().KeyUp("left alt");
        }
    }
    Vector3 CamPos() { return camObj->transform().position(); }
    float CamYaw() { return camObj->transform().eulerAngles().y; }

    SceneObject* targetObj = nullptr;
    SceneObject* camObj = nullptr;
    Camera* camera = nullptr;
    SmoothCameraFollow* follow = nullptr;
};

TEST_F(SmoothCameraFollowTest, WithNoTargetTheCameraNeverMovesOrTurns) {
    camObj->transform().SetPosition({3, 2, 1});
    camObj->transform().SetEulerAngles({10, 20, 0});
    Quaternion before = camObj->transform().rotation();
    Step(30);
    EXPECT_EQ(CamPos(), Vector3(3, 2, 1));
    EXPECT_EQ(camObj->transform().rotation(), before);
    // A destroyed target is no target either.
    SmoothCameraFollow::target = &targetObj->transform();
    Destroy(*targetObj);
    Step(1);  // the target goes at the end of this frame
    Vector3 at = CamPos();
    Step(30);
    EXPECT_EQ(CamPos(), at);
}

TEST_F(SmoothCameraFollowTest, ACameraAlreadyInPlaceStaysThere) {
    targetObj->transform().SetPosition({0, 0, 10});
    camObj->transform().SetPosition({0, 1, 6});  // 4 behind, 1 above
    SmoothCameraFollow::target = &targetObj->transform();
    Step(60);
    Vector3 p = CamPos();
    EXPECT_NEAR(p.x, 0, 1e-4);
    EXPECT_NEAR(p.y, 1, 1e-4);
    EXPECT_NEAR(p.z, 6, 1e-4);
    EXPECT_FLOAT_EQ(follow->velocityState().SquaredLength(), 0);
    // Facing the target, tilted down by atan(1/4) (the target is below the clamp line).
    Vector3 e = camObj->transform().eulerAngles();
    EXPECT_NEAR(e.y, 0, 1e-3);
    EXPECT_NEAR(e.x, std::atan(0.25f) * kRad2Deg, 1e-2);
}

TEST_F(SmoothCameraFollowTest, DampingClosesTheDistanceButDoesNotSwingBehind) {
    camObj->transform().SetPosition({10, 1, 0});  // to the right of the target, 10 away
    SmoothCameraFollow::target = &targetObj->transform();
    targetObj->transform().SetEulerAngles({0, 90, 0});  // turns on the spot
    Step(300);
    Vector3 p = CamPos();
    EXPECT_NEAR(p.x, 4, 1e-2);  // same bearing, distance 4
    EXPECT_NEAR(p.z, 0, 1e-3);
    EXPECT_NEAR(p.y, 1, 1e-3);
    EXPECT_NEAR(CamYaw(), 270, 1e-2);  // looking back at the target
}

TEST_F(SmoothCameraFollowTest, Fire2StartsASnapThatRunsOnAfterRelease) {
    camObj->transform().SetPosition({4, 1, 0});          // beside the target, looking along -x
    targetObj->transform().SetEulerAngles({0, 180, 0});  // facing -z: behind it is +z
    SmoothCameraFollow::target = &targetObj->transform();
    Step(1);
    HoldFire2(true);
    Step(1);
    EXPECT_TRUE(follow->snapping());
    HoldFire2(false);
    int frames = 0;
    while (follow->snapping() && frames < 600) {
        Step(1);
        ++frames;
    }
    EXPECT_GT(frames, 5);
    EXPECT_FALSE(follow->snapping());
    EXPECT_EQ(follow->velocityState(), Vector3::Zero());
    // It ended within 3 degrees of the target's yaw, behind it.
    EXPECT_LT(std::fabs(DeltaAngle(CamYaw(), 180)), 3.5f);
    EXPECT_GT(CamPos().z, 3.5f);
}

TEST_F(SmoothCameraFollowTest, ASnapAcrossTheSeamEndsOnlyWhenTheWrappedYawsAgree) {
    // Target yaw 1; the camera starts behind a target of yaw 359, i.e. 2 degrees away the
    // short way but 358 apart as plain wrapped angles.
    targetObj->transform().SetEulerAngles({0, 1, 0});
    Vector3 back = Quaternion::Euler(0, 359, 0) * Vector3::Back() * 4;
    camObj->transform().SetPosition(back + Vector3(0, 1, 0));
    camObj->transform().SetEulerAngles({0, 359, 0});
    SmoothCameraFollow::target = &targetObj->transform();
    HoldFire2(true);
    Step(1);
    HoldFire2(false);
    ASSERT_TRUE(follow->snapping());
    // While the camera's wrapped yaw sits above 355 it is more than 3 from 1: still snapping.
    for (int i = 0; i < 600 && follow->snapping(); ++i) {
        float yaw = CamYaw();
        if (yaw > 300) {
            EXPECT_TRUE(follow->snapping());
        }
        Step(1);
    }
    EXPECT_FALSE(follow->snapping());
    EXPECT_LT(CamYaw(), 4.0f);  // it had to come round to the low side of the seam
}

TEST_F(SmoothCameraFollowTest, TheLineOfSightPullsTheCameraInToTheObstacle) {
    int wall = Layers::NameToIndex("Water");
    SceneObject& w = CreateObject("Wall");
    w.SetLayer(wall);
    w.transform().SetPosition({0, 1, -2});
    w.AddComponent<BoxCollider>().SetSize({10, 10, 0.2f});
    camObj->transform().SetPosition({0, 1, -6});
    follow->SetLineOfSightMask(LayerMask::Of(wall));
    SmoothCameraFollow::target = &targetObj->transform();
    Step(2);  // physics needs a step to know the wall
    Vector3 p = CamPos();
    EXPECT_NEAR(p.z, -1.9f, 0.05f);  // on the wall's near face
    EXPECT_EQ(follow->velocityState(), Vector3::Zero());
}

// A checkpoint or pressure pad is an invisible volume: the car drives through it and so does
// the view. A camera pulled onto its face would drop onto the car's roof.
TEST_F(SmoothCameraFollowTest, ATriggerVolumeDoesNotBlockTheView) {
    SceneObject& zone = CreateObject("Zone");
    zone.transform().SetPosition({0, 1, -2});
    auto& box = zone.AddComponent<BoxCollider>();
    box.SetSize({10, 10, 0.2f});
    box.SetIsTrigger(true);
    camObj->transform().SetPosition({0, 1, -4});
    follow->SetLineOfSightMask(LayerMask::Of(Layers::kDefault));
    SmoothCameraFollow::target = &targetObj->transform();
    Step(5);
    EXPECT_NEAR(CamPos().z, -4, 1e-3);
    EXPECT_TRUE(Physics::queriesHitTriggers()) << "other casts still see triggers";
}

TEST_F(SmoothCameraFollowTest, WithNoLayersInTheMaskNothingBlocks) {
    SceneObject& w = CreateObject("Wall");
    w.transform().SetPosition({0, 1, -2});
    w.AddComponent<BoxCollider>().SetSize({10, 10, 0.2f});
    camObj->transform().SetPosition({0, 1, -4});
    SmoothCameraFollow::target = &targetObj->transform();
    Step(5);
    EXPECT_NEAR(CamPos().z, -4, 1e-3);
}

TEST_F(SmoothCameraFollowTest, ATargetAboveTheClampLineTiltsTheCameraUp) {
    // The target jumped 3 m up; the camera, still low, would see it above 0.75 of the view
    // height, so it turns up by E - A instead of looking down by atan(1 / 4).
    targetObj->transform().SetPosition({0, 3, 0});
    camObj->transform().SetPosition({0, 0, -4});
    SmoothCameraFollow::target = &targetObj->transform();
    Step(1);
    float pitch = camObj->transform().eulerAngles().x;
    if (pitch > 180) pitch -= 360;
    EXPECT_LT(pitch, -20.0f);  // up, by much more than the 14 degrees it would look down
    EXPECT_GT(pitch, -60.0f);
    // The target is brought back toward the clamp height.
    Vector3 vp = camera->WorldToViewportPoint(targetObj->transform().position());
    EXPECT_LT(vp.y, 0.9f);
}

TEST_F(SmoothCameraFollowTest, ATargetBelowTheClampLineCausesNoTilt) {
    targetObj->transform().SetPosition({0, 0.5f, 0});
    camObj->transform().SetPosition({0, 1, -4});
    SmoothCameraFollow::target = &targetObj->transform();
    Step(1);
    EXPECT_NEAR(camObj->transform().eulerAngles().x, std::atan(0.25f) * kRad2Deg, 1e-3);
}

TEST_F(SmoothCameraFollowTest, StoppedGameTimeLeavesTheCameraWhereItIs) {
    camObj->transform().SetPosition({10, 5, 0});
    SmoothCameraFollow::target = &targetObj->transform();
    Time::SetTimeScale(0);
    Step(30);
    EXPECT_EQ(CamPos(), Vector3(10, 5, 0));
}

}  // namespace
