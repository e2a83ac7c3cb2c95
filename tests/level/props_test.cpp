// Props without physics: timed removal, key switches and spawn placement.
#include <fmt/format.h>

#include <set>

#include "engine/random.h"
#include "engine/time.h"
#include "tests/level/level_fixture.h"

using testing_support::LevelTest;

namespace {

// ---------------------------------------------------------------- timed removal

struct RemovalCase {
    const char* type;
    double delay;
};

// GoogleTest finds this overload through the type's own namespace and uses it to name the case in
// a failure message, instead of dumping the struct's raw bytes.
void PrintTo(const RemovalCase& c, std::ostream* os) {
    *os << c.type << " after " << c.delay << " s";
}

class TimedRemovalTest : public LevelTest, public ::testing::WithParamInterface<RemovalCase> {};

// The item goes once the delay has passed after the component's first frame, and not one
// frame earlier; the requests of later frames change nothing.
TEST_P(TimedRemovalTest, ItemGoesItsDelayAfterTheFirstFrame) {
    // The scene is a fmt format string, so doubled braces come out as single JSON braces and only
    // the lone pair after "type" takes the case's component type.
    LoadText(fmt::format(R"({{"objects": [
        {{"name": "Remover", "components": [{{"type": "{}", "item": "Crate"}}]}},
        {{"name": "Crate"}}]}})",
                         GetParam().type));
    Step(1, 0.25f);  // the first frame: its request decides
    double due = engine::Time::time() + GetParam().delay;
    // Stops at the last frame before the due time. With due = 3.25 the loop ends at 3.0, since 3.0
    // + 0.25 is not below 3.25. Quarter seconds are exact in binary, so the comparison does not
    // drift even over the 129 s case.
    while (engine::Time::time() + 0.25 < due)
        Step(1, 0.25f);
    ASSERT_TRUE(Exists("Crate")) << "gone before " << due << " s, at " << engine::Time::time();
    // This frame is the first to reach the due time, so the two checks around it pin the removal
    // to one frame.
    Step(1, 0.25f);
    EXPECT_FALSE(Exists("Crate")) << "still there at " << engine::Time::time();
    Step(4, 0.25f);  // the later requests find nothing to act on
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The type doubles as the test name suffix, so each type may appear only once here and must hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Delays, TimedRemovalTest,
                         ::testing::Values(RemovalCase{"DGOOT", 40}, RemovalCase{"DGOOT2", 109},
                                           RemovalCase{"DGOOT21", 129}, RemovalCase{"DGOOT3", 3}),
                         [](const auto& info) { return std::string(info.param.type); });

constexpr const char* kRemoverScene = R"({"objects": [
    {"name": "Remover", "components": [{"type": "DGOOT3", "item": "Crate"}]},
    {"name": "Crate"}]})";

TEST_F(LevelTest, TimedRemovalHappensEvenWhenTheRemoverIsGone) {
    LoadText(kRemoverScene);
    Step(1, 0.25f);
    // The request was made in the first frame. Destroying its sender now shows that the pending
    // removal does not depend on that object.
    engine::Destroy(Must("Remover"));
    StepSeconds(3.0);
    // One frame beyond the 3 s, so the result does not hang on which side of the mark the last
    // frame fell.
    Step(1, 0.25f);
    EXPECT_FALSE(Exists("Crate"));
}

TEST_F(LevelTest, TimedRemovalWaitsWhileTheGameIsPaused) {
    LoadText(kRemoverScene);
    Step(1, 0.25f);
    engine::Time::SetTimeScale(0);
    // These frames add up to 25 s, far beyond the 3 s delay, but at time scale 0 no game time
    // passes, and the delay counts game time.
    Step(100, 0.25f);
    EXPECT_TRUE(Exists("Crate"));
    engine::Time::SetTimeScale(1);
    StepSeconds(3.0);
    Step(1, 0.25f);
    EXPECT_FALSE(Exists("Crate"));
}

// ---------------------------------------------------------------- key switches

// Active flags of "Text", "Sound" and "S2" as one string, e.g. "on off on".
class KeySwitchTest : public LevelTest {
  protected:
    // The scene itself starts as "off on on". Any other reading after the first frame is the
    // component's doing, such as S2 going off under EBFPS.
    void Load(const char* type) {
        LoadText(fmt::format(R"({{"objects": [
            {{"name": "Switch", "components": [
                {{"type": "{}", "textO": "Text", "Sound": "Sound", "S2": "S2"}}]}},
            {{"name": "Text", "active": false}}, {{"name": "Sound"}}, {{"name": "S2"}}]}})",
                             type));
    }
    std::string States() const {
        auto f = [&](const char* p) { return Must(p).activeSelf() ? "on" : "off"; };
        return fmt::format("{} {} {}", f("Text"), f("Sound"), f("S2"));
    }
    void Down(const char* key) { eng().input().KeyDown(key); }
    void Up(const char* key) { eng().input().KeyUp(key); }
};

TEST_F(KeySwitchTest, EBFPSSetsItsStartStatesAndSwitchesOnRelease) {
    Load("EBFPS");
    Step();
    EXPECT_EQ(States(), "off on off");
    Down("f");
    // Several frames with the key held rule out a switch on the press or on the held state.
    Step(5);
    EXPECT_EQ(States(), "off on off") << "held, not yet released";
    Up("f");
    Step();
    EXPECT_EQ(States(), "on off on");
}

TEST_F(KeySwitchTest, EachReleaseSetsTheSameStatesAgain) {
    Load("EBFPS");
    Step();
    // Sound is left off after the first pass on purpose. Setting the states gives "on off on"
    // again, while a component that toggled them would turn Sound back on in the second pass.
    for (const char* key : {"joystick button 9", "f"}) {
        Must("Text").SetActive(false);
        Must("S2").SetActive(false);
        Down(key);
        Step();
        Up(key);
        Step();
        EXPECT_EQ(States(), "on off on") << key;
    }
}

TEST_F(KeySwitchTest, EBFPS2LeavesTheSceneAloneUntilARelease) {
    Load("EBFPS2");
    Step();
    EXPECT_EQ(States(), "off on on");
    // Puts Text and Sound opposite to what a release sets, so going from "on off on" to "off on
    // off" changes all three flags and none can pass by chance.
    Must("Text").SetActive(true);
    Must("Sound").SetActive(false);
    Down("f");
    Down("joystick button 9");
    Step();
    EXPECT_EQ(States(), "on off on");
    Up("f");
    Up("joystick button 9");
    Step();
    EXPECT_EQ(States(), "off on off");
}

TEST_F(KeySwitchTest, OtherKeysDoNothing) {
    Load("EBFPS");
    Step();
    for (const char* key : {"g", "joystick button 8", "space"}) {
        Down(key);
        Step();
        Up(key);
        Step();
    }
    EXPECT_EQ(States(), "off on off");
}

// ---------------------------------------------------------------- spawn placement

// A scene with `count` active spawn points at x = 10, 20, ... (each turned by as many
// degrees of yaw), an inactive one before them, and a player to place.
std::string SpawnScene(int count) {
    // If the inactive point were chosen, the player would land at x = -1, which Chosen reads as
    // index 0 (-0.1 cut to an integer), and no expected set holds 0.
    std::string objects = R"({"name": "Hidden", "tag": "Spawn", "active": false,
                              "position": [-1, 0, 0]})";
    for (int i = 1; i <= count; ++i)
        objects += fmt::format(R"(, {{"name": "S{}", "tag": "Spawn", "position": [{}, 1, 2],
                                      "rotation": [0, {}, 0]}})",
                               i, 10 * i, i);
    return fmt::format(R"({{"objects": [{}, {{"name": "Player", "position": [0, 0, -5],
        "components": [{{"type": "SpawnOnStart"}}]}}]}})",
                       objects);
}

class SpawnTest : public LevelTest {
  protected:
    // The spawn points chosen over a number of seeds (1 = the first of the list).
    std::set<int> Chosen(int count) {
        std::set<int> chosen;
        // Fixed seeds make the result repeatable. With four even candidates, forty draws miss a
        // given one with a chance of about 0.75^40, or 1 in 100,000.
        for (uint64_t seed = 1; seed <= 40; ++seed) {
            // Seeded before the load, because the spawn component draws its number once the scene
            // runs.
            engine::Random::Seed(seed);
            LoadText(SpawnScene(count));
            Step();
            engine::Transform& player = Must("Player").transform();
            // S3 lies at x = 30 with a yaw of 3 degrees, so x / 10 gives 3 and the yaw must match
            // it. That shows position and rotation came from the same point.
            int index = static_cast<int>(player.position().x / 10);
            EXPECT_NEAR(player.eulerAngles().y, index, 1e-3) << "rotation of S" << index;
            chosen.insert(index);
        }
        return chosen;
    }
};

TEST_F(SpawnTest, TheLastFiveSpawnPointsAreNeverChosen) {
    // With n points the first n - 5 can come up: two of 7, four of 9. Five points would leave
    // none, yet the first is still used.
    EXPECT_EQ(Chosen(5), std::set<int>{1});
    EXPECT_EQ(Chosen(6), std::set<int>{1});
    EXPECT_EQ(Chosen(7), (std::set<int>{1, 2}));
    EXPECT_EQ(Chosen(9), (std::set<int>{1, 2, 3, 4}));
}

TEST_F(SpawnTest, WithNoSpawnPointTheObjectStaysWhereItIs) {
    // The inactive point is still in this scene, so the test also shows that it does not serve as
    // a fallback.
    LoadText(SpawnScene(0));
    Step();
    EXPECT_EQ(Must("Player").transform().position(), engine::Vector3(0, 0, -5));
}

}  // namespace
