// Static colliders cost nothing per step: Bullet's walks and ours visit only what can move,
// and a static collider that game code moves still goes where its transform now says.
#include <gmock/gmock.h>

#include "platform/bullet/physics_world.h"
#include "tests/physics/physics_fixture.h"

namespace testing_support {
namespace {
using namespace engine;

class StaticColliderTest : public PhysicsTest {
  protected:
    bullet::PhysicsWorld::Work work() { return physics_->work(); }
    // `n` static 1 m boxes on a row from x = 100, 2 m apart (none touching another).
    void Field(int n) {
        for (int i = 0; i < n; ++i)
            Box("Field", {100.0f + 2 * i, 0, 0}, {1, 1, 1}, 0);
    }
};

TEST_F(StaticColliderTest, AStepVisitsTheBodiesAndTriggersButNoStaticCollider) {
    EmptyScene();
    Field(2000);
    SceneObject& car = Box("Car", {110, 3, 0}, {1, 1, 1}, 1);
    Box("Gate", {130, 0, 0}, {3, 3, 3}, 0, true);
    for (float dt : {1.0f / 60, 1.0f / 120}) {
        Step(30, dt);
        bullet::PhysicsWorld::Work w = work();
        // The car: a static trigger is as static to Bullet as the boxes.
        EXPECT_EQ(w.bulletObjects, 1) << "at " << 1 / dt << " Hz";
        EXPECT_EQ(w.triggers, 1);
        EXPECT_EQ(w.staticMoves, 0);
    }
    // The car landed on the field's box below it.
    EXPECT_THAT(car.transform().position().y, testing::FloatNear(1, 0.05f));
}

// A static box written to a new place: the ball that was falling past it lands on it, and
// the next step moves that box alone.
struct MoveCase {
    const char* name;
    bool byParent;  // the box is a child of a holder, and the holder moves
};

class MovedStaticColliderTest : public StaticColliderTest,
                                public testing::WithParamInterface<MoveCase> {};

TEST_P(MovedStaticColliderTest, CollidesWhereItNowIs) {
    EmptyScene();
    Field(500);
    SceneObject& holder = Object("Holder", {});
    SceneObject& box = Object("Box", {}, GetParam().byParent ? &holder.transform() : nullptr);
    box.AddComponent<BoxCollider>().SetSize({2, 1, 2});
    SceneObject& ball = Box("Ball", {-20, 4, 0}, {1, 1, 1}, 1);
    Steps(20);  // the box has settled among the static objects
    EXPECT_LT(ball.transform().position().y, 4);

    (GetParam().byParent ? holder : box).transform().SetPosition({-20, 0, 0});
    Steps(1);
    EXPECT_EQ(work().staticMoves, 1);
    Steps(100);
    EXPECT_THAT(ball.transform().position().y, testing::FloatNear(1, 0.05f));
    EXPECT_EQ(work().staticMoves, 0);
    // Casts see it there too.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({-20.8f, 10, 0.8f}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.object(), &box);
    EXPECT_THAT(hit.point.y, testing::FloatNear(0.5f, 1e-4f));
}

INSTANTIATE_TEST_SUITE_P(Moves, MovedStaticColliderTest,
                         testing::Values(MoveCase{"ItsOwnTransform", false},
                                         MoveCase{"ItsParent", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StaticColliderTest, AMovedTriggerReportsWhatIsInsideItNow) {
    EmptyScene();
    Field(500);
    Physics::SetGravity({});
    Box("Car", {-30, 0, 0}, {1, 1, 1}, 1);
    SceneObject& gate = Logged(Box("Gate", {0, 0, 0}, {3, 3, 3}, 0, true));
    Steps(10);
    EXPECT_THAT(NoticeLog::lines(), testing::IsEmpty());
    gate.transform().SetPosition({-30, 0, 0});
    Steps(2);
    EXPECT_THAT(NoticeLog::lines(), testing::ElementsAre("Gate enter Car"));
}

TEST_F(StaticColliderTest, AStaticColliderMovedAndDestroyedInOneFrameIsForgotten) {
    EmptyScene();
    Field(10);
    SceneObject& box = Box("Box", {0, 0, 0}, {1, 1, 1}, 0);
    SceneObject& ball = Box("Ball", {-5, 3, 0}, {1, 1, 1}, 1);
    Steps(5);
    box.transform().SetPosition({-5, 0, 0});
    Destroy(box);
    Steps(60);
    EXPECT_EQ(work().staticMoves, 0);
    EXPECT_LT(ball.transform().position().y, -3) << "nothing is left to land on";
}

}  // namespace
}  // namespace testing_support
