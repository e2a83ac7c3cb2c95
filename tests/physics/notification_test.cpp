// Trigger and collision notifications: once per overlap, both sides told, delivered after
// the step, and nothing more for what a handler destroyed or switched off.
#include <gmock/gmock.h>

#include "tests/physics/physics_fixture.h"

namespace testing_support {
namespace {
using namespace engine;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class NotificationTest : public PhysicsTest {
  protected:
    std::vector<std::string>& log() { return NoticeLog::lines(); }
};

// Destroys the other collider's object when it enters, like a pickup being taken.
class Taker final : public Component {
  public:
    void OnTriggerEnter(Collider& other) override { Destroy(other.object()); }
};

// Destroys its own object on entering anything.
class SelfDestruct final : public Component {
  public:
    void OnTriggerEnter(Collider&) override { Destroy(object()); }
};

// Switches the other object off.
class Switcher final : public Component {
  public:
    void OnTriggerEnter(Collider& other) override { other.object().SetActive(false); }
};

TEST_F(NotificationTest, TriggerEnterComesOncePerOverlapToTheTriggerAndTheOther) {
    Physics::SetGravity({});
    EmptyScene();
    Logged(Box("Zone", {0, 0, 5}, {2, 2, 2}, 0, true));
    SceneObject& ball = Logged(Box("Ball", {0, 0, 0}, {1, 1, 1}, 1));
    ball.GetComponent<Rigidbody>()->SetVelocity({0, 0, 5});
    Steps(45);  // 0.9 s: into the zone, not out yet
    EXPECT_THAT(log(), ElementsAre("Zone enter Ball", "Ball enter Zone"));
    Steps(50);  // out the far side
    EXPECT_THAT(log(), ElementsAre("Zone enter Ball", "Ball enter Zone", "Zone exit Ball",
                                   "Ball exit Zone"));
    log().clear();
    ball.GetComponent<Rigidbody>()->SetVelocity({0, 0, -5});
    Steps(100);  // back through: a new overlap, a new enter
    EXPECT_THAT(log(), ElementsAre("Zone enter Ball", "Ball enter Zone", "Zone exit Ball",
                                   "Ball exit Zone"));
}

TEST_F(NotificationTest, TwoStaticCollidersNeverNotify) {
    EmptyScene();
    Logged(Box("Zone", {0, 0, 0}, {2, 2, 2}, 0, true));
    Logged(Box("Wall", {0, 0, 0}, {1, 1, 1}, 0));
    Logged(Ground());
    Steps(5);
    EXPECT_THAT(log(), IsEmpty());
}

TEST_F(NotificationTest, ATriggerOnABodyReportsStaticColliders) {
    EmptyScene();
    Logged(Ground());
    SceneObject& sensor = Logged(Box("Sensor", {0, 3, 0}, {1, 1, 1}, 1, true));
    Steps(60);  // it falls through the ground: a trigger takes no contacts
    EXPECT_THAT(log(), ElementsAre("Sensor enter Ground", "Ground enter Sensor"));
    EXPECT_LT(sensor.transform().position().y, 0);
}

TEST_F(NotificationTest, ChildColliderNotifiesItsObjectAndItsBodysObject) {
    Physics::SetGravity({});
    EmptyScene();
    Logged(Box("Zone", {0, 0, 3}, {2, 2, 2}, 0, true));
    SceneObject& car = Logged(Object("Car", {}));
    car.AddComponent<Rigidbody>().SetVelocity({0, 0, 5});
    Logged(Object("Body", {}, &car.transform())).AddComponent<BoxCollider>();
    Steps(25);
    EXPECT_THAT(log(), ElementsAre("Zone enter Body", "Body enter Zone", "Car enter Zone"));
}

TEST_F(NotificationTest, AnObjectDestroyedByAnEarlierHandlerGetsNothingMore) {
    Physics::SetGravity({});
    EmptyScene();
    // The zone's handler runs first and takes the ball: the ball is never told.
    SceneObject& zone = Logged(Box("Zone", {0, 0, 0}, {2, 2, 2}, 0, true));
    zone.AddComponent<Taker>();
    Ref<SceneObject> ball = &Logged(Box("Ball", {0, 0, 0}, {1, 1, 1}, 1));
    Steps(1);
    EXPECT_THAT(log(), ElementsAre("Zone enter Ball"));
    EXPECT_FALSE(ball);  // taken, and gone at the end of the frame
    Steps(5);
    EXPECT_THAT(log(), ElementsAre("Zone enter Ball"));
}

TEST_F(NotificationTest, ADestroyedTriggerTellsNoOneElseInTheSameStep) {
    Physics::SetGravity({});
    EmptyScene();
    Ref<SceneObject> mine = &Box("Mine", {0, 0, 0}, {2, 2, 2}, 0, true);
    mine->AddComponent<SelfDestruct>();
    Logged(Box("A", {0, 0, -0.55f}, {1, 1, 1}, 1));
    Logged(Box("B", {0, 0, 0.55f}, {1, 1, 1}, 1));
    Steps(1);
    // The first enter destroys the mine; the rest of that step's notices about it are dropped.
    EXPECT_THAT(log(), IsEmpty());
    EXPECT_FALSE(mine);
}

TEST_F(NotificationTest, AnObjectDeactivatedByAnEarlierHandlerGetsNothingMore) {
    Physics::SetGravity({});
    EmptyScene();
    SceneObject& zone = Logged(Box("Zone", {0, 0, 0}, {2, 2, 2}, 0, true));
    zone.AddComponent<Switcher>();
    SceneObject& pickup = Logged(Box("Pickup", {0, 0, 0}, {1, 1, 1}, 1));
    Steps(3);
    EXPECT_THAT(log(), ElementsAre("Zone enter Pickup"));
    EXPECT_FALSE(pickup.activeInHierarchy());
}

TEST_F(NotificationTest, CollisionEnterTellsBothSidesWithContactsOnce) {
    EmptyScene();
    SceneObject& ground = Logged(Ground());
    SceneObject& crate = Logged(Box("Crate", {0, 2, 0}, {1, 1, 1}, 5));
    Steps(60);
    EXPECT_THAT(log(), ElementsAre("Crate collide Ground", "Ground collide Crate"));

    const Collision& c = crate.GetComponent<NoticeLog>()->last;
    EXPECT_EQ(c.object, &ground);
    EXPECT_EQ(c.rigidbody, nullptr);
    ASSERT_FALSE(c.contacts.empty());
    for (const ContactPoint& p : c.contacts) {
        EXPECT_NEAR(p.normal.y, 1, 1e-3f);  // from the ground toward the crate
        EXPECT_NEAR(p.point.y, 0, 0.05f);
    }
    // It hit the ground falling: the ground (at rest) minus the crate is upward.
    EXPECT_GT(c.relativeVelocity.y, 3);

    const Collision& g = ground.GetComponent<NoticeLog>()->last;
    EXPECT_EQ(g.object, &crate);
    EXPECT_EQ(g.rigidbody, crate.GetComponent<Rigidbody>());
    ASSERT_FALSE(g.contacts.empty());
    EXPECT_NEAR(g.contacts[0].normal.y, -1, 1e-3f);
}

TEST_F(NotificationTest, NotificationsComeAfterTheStepThatFoundThem) {
    Physics::SetGravity({});
    EmptyScene();
    Logged(Box("Zone", {0, 0, 0}, {2, 2, 2}, 0, true));
    Logged(Box("Ball", {0, 0, 0}, {1, 1, 1}, 1));
    EXPECT_THAT(log(), IsEmpty());
    Step(1, 0.01f);  // half a fixed step: no physics yet
    EXPECT_THAT(log(), IsEmpty());
    Step(1, 0.01f);
    EXPECT_THAT(log(), ElementsAre("Zone enter Ball", "Ball enter Zone"));
}

}  // namespace
}  // namespace testing_support
