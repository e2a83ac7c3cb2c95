// FindObjectsOfType: every live component of a kind, base kinds included, in scene order.
#include <gmock/gmock.h>

#include "engine/scene.h"
#include "tests/engine/fixture.h"

namespace testing_support {
namespace {
using namespace engine;
using ::testing::ElementsAre;

class Shape : public Component {};
class Round final : public Shape {};
class Square final : public Shape {};
class Plain final : public Component {};

class FindObjectsTest : public EngineTest {};

TEST_F(FindObjectsTest, FindsEveryLiveComponentOfAKindAndItsDerivedKinds) {
    LoadText(R"({"objects": []})");
    SceneObject& a = CreateObject("a");
    Round& round = a.AddComponent<Round>();
    a.AddComponent<Plain>();
    SceneObject& b = CreateObject("b");
    Square& square = b.AddComponent<Square>();
    EXPECT_THAT(FindObjectsOfType<Shape>(), ElementsAre(&round, &square));
    EXPECT_THAT(FindObjectsOfType<Round>(), ElementsAre(&round));
    EXPECT_EQ(FindObjectsOfType<Plain>().size(), 1u);

    // Asked again, with kinds first seen now and others gone.
    Round& second = CreateObject("c").AddComponent<Round>();
    b.SetActive(false);
    EXPECT_THAT(FindObjectsOfType<Shape>(), ElementsAre(&round, &second));
    EXPECT_THAT(FindObjectsOfType<Square>(), ElementsAre());
    b.SetActive(true);
    EXPECT_THAT(FindObjectsOfType<Square>(), ElementsAre(&square));
}

TEST_F(FindObjectsTest, AnAnswerAskedAgainFollowsEveryChangeOfTheLiveSet) {
    LoadText(R"({"objects": []})");
    Round& a = CreateObject("a").AddComponent<Round>();
    Round& b = CreateObject("b").AddComponent<Round>();
    EXPECT_THAT(FindObjectsOfType<Round>(), ElementsAre(&a, &b));
    EXPECT_THAT(FindObjectsOfType<Round>(), ElementsAre(&a, &b));  // same set, same answer

    a.SetEnabled(false);
    EXPECT_THAT(FindObjectsOfType<Round>(), ElementsAre(&b));
    a.SetEnabled(true);
    EXPECT_THAT(FindObjectsOfType<Round>(), ElementsAre(&a, &b));

    // Kept across loads, b's object moves to the first scene walked: the order follows.
    KeepAcrossLoads(b.object());
    EXPECT_THAT(FindObjectsOfType<Round>(), ElementsAre(&b, &a));

    Destroy(a.object());  // stops at once, goes at the end of the frame
    EXPECT_THAT(FindObjectsOfType<Round>(), ElementsAre(&b));
    Step();
    EXPECT_THAT(FindObjectsOfType<Round>(), ElementsAre(&b));
}

TEST_F(FindObjectsTest, ANewEngineNeverSeesTheLastOnesComponents) {
    LoadText(R"({"objects": []})");
    CreateObject("a").AddComponent<Round>();
    EXPECT_EQ(FindObjectsOfType<Round>().size(), 1u);
    TearDown();
    SetUp();
    EXPECT_TRUE(FindObjectsOfType<Round>().empty());
}

}  // namespace
}  // namespace testing_support
