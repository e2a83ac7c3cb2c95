// Ray and line casts: the first hit and what it reports, layer masks, triggers, and poses
// written since the last step.
#include <gmock/gmock.h>

#include "tests/physics/physics_fixture.h"

namespace testing_support {
namespace {
using namespace engine;
using ::testing::FloatNear;

// Along the ray at y = 1 the near faces lie at z = 2.5 for Hidden, 4.5 for Near and 9.5 for Far,
// so each test can tell by the distance which box was hit.
class CastTest : public PhysicsTest {
  protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        EmptyScene();
        Ground();
        near_ = &Box("Near", {0, 1, 5}, {1, 2, 1}, 0);
        // The only box with a mass, so the only one with a Rigidbody. It doesn't fall unless a
        // test runs steps.
        far_ = &Box("Far", {0, 1, 10}, {1, 2, 1}, 50);
        hidden_ = &Box("Hidden", {0, 1, 3}, {1, 2, 1}, 0);
        hidden_->SetLayer(Layers::kIgnoreRaycast);
        near_->SetLayer(8);
    }
    SceneObject *near_ = nullptr, *far_ = nullptr, *hidden_ = nullptr;
};

TEST_F(CastTest, RaycastReportsTheFirstHit) {
    RaycastHit hit;
    // The distance comes back in metres, not in multiples of the direction's length: 4.5 here,
    // where a multiple of 2 would give 2.25.
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 2}, hit));  // direction need not be unit
    EXPECT_EQ(hit.object(), near_);
    EXPECT_EQ(hit.rigidbody(), nullptr);
    EXPECT_THAT(hit.distance, FloatNear(4.5f, 1e-3f));
    EXPECT_THAT(hit.point.z, FloatNear(4.5f, 1e-3f));
    EXPECT_THAT(hit.normal.z, FloatNear(-1, 1e-3f));
}

TEST_F(CastTest, LayerMasksChooseWhatIsSeen) {
    struct Case {
        const char* name;
        LayerMask mask;
        const char* expected;  // nullptr: nothing
    } cases[] = {
        {"default mask skips Ignore Raycast", Layers::DefaultRaycastMask(), "Near"},
        {"everything", LayerMask::Everything(), "Hidden"},
        {"only Default", LayerMask::Of(Layers::kDefault), "Far"},
        {"only layer 8", LayerMask::Of(8), "Near"},
        {"a layer nothing is on", LayerMask::Of(20), nullptr},
        {"the empty mask", LayerMask{}, nullptr},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        bool found = Physics::Raycast({0, 1, 0}, {0, 0, 1}, 100, c.mask, hit);
        EXPECT_EQ(found, c.expected != nullptr) << c.name;
        // An unexpected hit has already failed above; the guard keeps the null name out of the
        // comparison.
        if (found && c.expected) {
            EXPECT_EQ(hit.object()->name(), c.expected) << c.name;
        }
        // The overload without a hit record must give the same answer for the same mask.
        EXPECT_EQ(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 100, c.mask), found) << c.name;
    }
}

TEST_F(CastTest, HitsOnABodyReportTheBody) {
    RaycastHit hit;
    // Shot from behind, so Far's back face at z = 10.5 comes before Near.
    ASSERT_TRUE(Physics::Raycast({0, 1, 20}, {0, 0, -1}, 100, LayerMask::Everything(), hit));
    EXPECT_EQ(hit.object(), far_);
    EXPECT_EQ(hit.rigidbody(), far_->GetComponent<Rigidbody>());
}

TEST_F(CastTest, MaximumDistanceAndLinecastEndStopTheSearch) {
    // The face is at 4.5, so limits of 4 and 4.6 fall short of it and just beyond it.
    EXPECT_FALSE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 4, Layers::DefaultRaycastMask()));
    EXPECT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 4.6f, Layers::DefaultRaycastMask()));
    RaycastHit hit;
    EXPECT_FALSE(Physics::Linecast({0, 1, 0}, {0, 1, 4.4f}, hit));
    // From z = 12 back to the face at 10.5 is 1.5: distance counts from the first point given.
    ASSERT_TRUE(Physics::Linecast({0, 1, 12}, {0, 1, 0}, hit));
    EXPECT_EQ(hit.object(), far_);
    EXPECT_THAT(hit.distance, FloatNear(1.5f, 1e-3f));
    // The ground is on the default layer too.
    ASSERT_TRUE(Physics::Linecast({0, 5, 0}, {0, -5, 0}, hit));
    EXPECT_EQ(hit.object()->name(), "Ground");
    EXPECT_THAT(hit.normal.y, FloatNear(1, 1e-4f));
}

TEST_F(CastTest, TriggersAreHitUnlessQueriesSkipThem) {
    Box("Gate", {0, 1, 2}, {2, 2, 0.2f}, 0, true);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.object()->name(), "Gate");
    // This setting is global; PhysicsTest::SetUp turns it back on before the next test.
    Physics::SetQueriesHitTriggers(false);
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.object(), near_);
}

TEST_F(CastTest, CastsSeePosesWrittenSinceTheLastStep) {
    Steps(1);
    // No step follows, so the cast itself has to pick up the new pose: the face is now at 2 - 0.5
    // = 1.5.
    near_->transform().SetPosition({0, 1, 2});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, hit));
    EXPECT_THAT(hit.distance, FloatNear(1.5f, 1e-3f));
    Destroy(*near_);  // gone for hooks at once, so for casts too
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.object(), far_);
}

TEST_F(CastTest, MeshCollidersAreSolidGround) {
    SceneObject& tile = Object("Tile", {50, 2, 0});
    tile.AddComponent<MeshCollider>().SetGrid(10, 10);  // 100 m square
    RaycastHit hit;
    // The tile reaches 50 m from its centre at x = 50, so x = 90 is on it and x = 110 is past its
    // edge.
    ASSERT_TRUE(Physics::Raycast({90, 10, 40}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.object(), &tile);
    EXPECT_THAT(hit.point.y, FloatNear(2, 1e-4f));
    EXPECT_THAT(hit.point.x, FloatNear(90, 1e-4f));
    // Off the tile the ray reaches the plane below.
    ASSERT_TRUE(Physics::Raycast({110, 10, 40}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.object()->name(), "Ground");

    // Index 7 points past the three vertices, so the mesh is refused. The ray at (50.2, 0.2) would
    // pass through this triangle and through the earlier grid, so a miss shows that neither is
    // left.
    tile.GetComponent<MeshCollider>()->SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 2, 7});
    EXPECT_FALSE(Physics::Raycast({50.2f, 10, 0.2f}, {0, -1, 0}, hit) && hit.object() == &tile);
    EXPECT_THAT(errors.back(), ::testing::HasSubstr("Tile"));
}

}  // namespace
}  // namespace testing_support
