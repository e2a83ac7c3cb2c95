// The engine's own quality level from measured frame times: down when frames stay slow,
// up with clear headroom, never back to a level left for being slow, and not at all once
// a player has chosen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/rendering.h"
#include "platform/media/media.h"
#include "platform/media/quality_governor.h"
#include "tests/engine/fixture.h"

namespace {

using engine::QualityGovernor;

// A scripted stretch of play: `seconds` of frames that each take `frame` seconds.
struct Stretch {
    double seconds;
    float frame;
};

// Feeds the stretches one frame at a time; returns the level after each stretch.
std::vector<int> Play(QualityGovernor& g, const std::vector<Stretch>& script) {
    std::vector<int> levels;
    for (const Stretch& s : script) {
        for (double t = 0; t < s.seconds; t += s.frame)
            g.Frame(s.frame);
        levels.push_back(g.level());
    }
    return levels;
}

constexpr float k60Hz = 1.0f / 60, k120Hz = 1.0f / 120;
constexpr float kSlow = 0.025f;  // 40 frames a second

struct ScriptCase {
    const char* name;
    std::vector<Stretch> script;
    std::vector<int> levels;  // after each stretch, starting from level 2 of 4
};

void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

class GovernorScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(GovernorScriptTest, FollowsTheFrameTimes) {
    QualityGovernor g(2, 4);
    EXPECT_EQ(Play(g, GetParam().script), GetParam().levels);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, GovernorScriptTest,
    ::testing::Values(
        // A display that keeps 60 Hz has no headroom to show and nothing to give up.
        ScriptCase{"SteadySixty", {{60, k60Hz}}, {2}},
        // Frames a hair over the budget (vsync jitter) are not slow.
        ScriptCase{"JitterAtTheBudget", {{30, 0.0175f}}, {2}},
        // Slow: one level down after three seconds, not before.
        ScriptCase{"SlowThreeSeconds", {{2.5, kSlow}, {1, kSlow}}, {2, 1}},
        // Still slow after each step: down one at a time, with a settling second between,
        // to the lowest, and no further.
        ScriptCase{"SlowThroughout", {{3.2, kSlow}, {4.1, kSlow}, {30, kSlow}}, {1, 0, 0}},
        // Clear headroom (120 Hz) for five seconds: one level up, which is the top.
        ScriptCase{"FastClimbs", {{5.1, k120Hz}, {6.1, k120Hz}, {30, k120Hz}}, {3, 3, 3}},
        // Slow at the start, then fast for a minute: never back to the level it left.
        ScriptCase{"NoWayBackUp", {{3.2, kSlow}, {60, k120Hz}}, {1, 1}},
        // Climbed, then too slow there: back down, and it stays.
        ScriptCase{"ClimbThenSettle", {{5.1, k120Hz}, {4.2, kSlow}, {60, k120Hz}}, {3, 2, 2}},
        // Load that comes and goes never makes it swing: each level is left once at most.
        ScriptCase{"NoOscillation",
                   {{4, kSlow}, {8, k120Hz}, {4, kSlow}, {8, k120Hz}, {4, kSlow}, {8, k120Hz}},
                   {1, 1, 0, 0, 0, 0}},
        // Stalls (a scene load) are not the cost of drawing.
        ScriptCase{"StallsAreLeftOut", {{10, 0.5f}, {2, k60Hz}, {10, 0.5f}}, {2, 2, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QualityGovernor, ASlowSecondBetweenGoodOnesMovesNothing) {
    QualityGovernor g(2, 4);
    for (int i = 0; i < 10; ++i)
        Play(g, {{2, k60Hz}, {1, kSlow}});
    EXPECT_EQ(g.level(), 2);
    EXPECT_EQ(g.ceiling(), 3);
}

// ------------------------------------------------------------------ in the engine

class EngineQualityTest : public testing_support::EngineTest {
  protected:
    void Report(double seconds, float frame) {
        for (double t = 0; t < seconds; t += frame)
            engine::MediaSystem::Get().ReportFrameTime(frame);
    }
};

TEST_F(EngineQualityTest, TheEnginesLevelFollowsFramesUntilAPlayerChooses) {
    // The test content's default is level 1 of 3.
    ASSERT_EQ(engine::QualitySettings::GetQualityLevel(), 1);
    Report(3.2, kSlow);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "quality level 0 \"Low\": frames took 25.0 ms");
    EXPECT_FALSE(engine::QualitySettings::chosen());

    engine::QualitySettings::SetQualityLevel(2);
    EXPECT_TRUE(engine::QualitySettings::chosen());
    Report(30, kSlow);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2) << "the player's choice holds";
}

TEST_F(EngineQualityTest, AChoiceBeforeAnyFrameKeepsTheEngineOff) {
    engine::QualitySettings::SetQualityLevel(2);
    Report(30, k120Hz);
    Report(30, kSlow);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
    EXPECT_TRUE(infos.empty());
}

}  // namespace
