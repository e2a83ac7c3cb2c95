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

}  // namespace
}  // namespace testing_support
