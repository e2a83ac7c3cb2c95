// The engine's own quality level from measured frame times: it measures from the lowest
// level up and settles at the highest that holds 60 frames a second within a few seconds,
// steps down on long frames however long, leaves out stalls by their cause, never goes back
// to a level it left for being slow, and stays off once a player has chosen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/rendering.h"
#include "platform/media/media.h"
#include "platform/media/quality_governor.h"
#include "tests/engine/fixture.h"

namespace {

using engine::QualityGovernor;

// ------------------------------------------------------------------ a scene in the loop

// What a frame costs at each level (ms), drawn on a display of `refreshHz` with vsync: while
// the governor measures it sees the drawing time (the window driver finishes the frame
// before presenting), otherwise the frame as shown, a whole number of refreshes.
struct LoopCase {
    const char* name;
    std::vector<float> costMs;
    float refreshHz;
    int settlesAt;
};

void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.name;
}

struct LoopRun {
    std::vector<int> levels;  // each level it was at, in order
    double settledAt = -1;    // play time when it last stopped measuring
};

LoopRun PlayLoop(QualityGovernor& g, const LoopCase& c, double seconds) {
    LoopRun run;
    run.levels.push_back(g.level());
    double t = 0;
    for (int i = 0; t < seconds; ++i) {
        // Frames vary by up to 8 % around the level's cost.
        const float cost =
            c.costMs[static_cast<size_t>(g.level())] / 1000 * (1 + 0.08f * std::sin(i * 1.7f));
        const float refresh = 1 / c.refreshHz;
        const float shown = std::ceil(cost / refresh - 1e-4f) * refresh;
        const bool measuring = g.measuring();
        t += shown;
        g.Frame(measuring ? cost : shown);
        if (g.level() != run.levels.back()) run.levels.push_back(g.level());
        if (measuring && !g.measuring()) run.settledAt = t;
    }
    return run;
}

class GovernorLoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(GovernorLoopTest, SettlesAtTheHighestLevelThatHoldsWithinFiveSeconds) {
    const LoopCase& c = GetParam();
    QualityGovernor g(static_cast<int>(c.costMs.size()));
    EXPECT_EQ(g.level(), 0) << "measuring starts at the lowest level";
    const LoopRun run = PlayLoop(g, c, 120);
    EXPECT_EQ(g.level(), c.settlesAt);
    EXPECT_FALSE(g.measuring());
    EXPECT_GE(run.settledAt, 0);
    EXPECT_LE(run.settledAt, 5.0) << "seconds of play before it settled";
    // Up one level at a time to the first that does not hold, then back one: never more.
    std::vector<int> path;
    for (int l = 0; l <= c.settlesAt; ++l)
        path.push_back(l);
    if (c.settlesAt + 1 < static_cast<int>(c.costMs.size())) {
        path.push_back(c.settlesAt + 1);
        path.push_back(c.settlesAt);
    }
    if (c.settlesAt == 0 && c.costMs[0] > 15) path = {0};  // nothing holds: it stays lowest
    EXPECT_EQ(run.levels, path);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, GovernorLoopTest,
    ::testing::Values(
        // Level "1" on this machine's software rasteriser, roughly.
        LoopCase{"LowAndMediumHold", {5.4f, 12, 40, 60}, 60, 1},
        LoopCase{"LowAndMediumHoldAt120Hz", {5.4f, 12, 40, 60}, 120, 1},
        LoopCase{"EveryLevelHolds", {2, 3, 4, 5}, 60, 3},
        LoopCase{"OnlyLowHolds", {9, 17, 30, 50}, 60, 0},
        // Under the margin below the budget (0.9 × 16.7 ms) holds; over it does not.
        LoopCase{"JustUnderTheMargin", {5, 14.5f, 30, 50}, 60, 1},
        LoopCase{"NoneHolds", {25, 40, 80, 100}, 60, 0},
        // A level whose frames take seconds is left after one of them (the first at a
        // level makes its images and is left out).
        LoopCase{"SecondLongFramesAtHigh", {5, 10, 1000, 48000}, 60, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A menu and a dear level in turns, each load measured again: the level falls to what the
// dear scene holds and stays there; the light scene never pulls it back up.
TEST(QualityGovernor, ScenesInTurnsNeverMakeItSwing) {
    const LoopCase menu{"menu", {2, 3, 4, 5}, 60, 3}, level{"level", {5, 12, 40, 60}, 60, 1};
    QualityGovernor g(4);
    std::vector<int> settled;
    bool fell = false;
    for (int round = 0; round < 4; ++round) {
        for (const LoopCase* scene : {&menu, &level}) {
            g.Remeasure();
            const LoopRun run = PlayLoop(g, *scene, 30);
            EXPECT_LE(run.settledAt, 5.0) << scene->name << " in round " << round;
            for (size_t i = 1; i < run.levels.size(); ++i) {
                if (fell) {
                    EXPECT_LT(run.levels[i], run.levels[i - 1]) << "climbed after a fall";
                }
                fell = fell || run.levels[i] < run.levels[i - 1];
            }
            settled.push_back(g.level());
        }
    }
    EXPECT_EQ(settled, (std::vector<int>{3, 1, 1, 1, 1, 1, 1, 1}));
}

// ------------------------------------------------------------------ scripted frame times

// A scripted stretch of play: `seconds` of frames that each take `frame` seconds (at least
// one frame), marked as stalls or not.
struct Stretch {
    double seconds;
    float frame;
    bool stall = false;
};

// Feeds the stretches one frame at a time; returns the level after each stretch.
std::vector<int> Play(QualityGovernor& g, const std::vector<Stretch>& script) {
    std::vector<int> levels;
    for (const Stretch& s : script) {
        double t = 0;
        do {
            g.Frame(s.frame, s.stall);
            t += s.frame;
        } while (t < s.seconds - 1e-6);
        levels.push_back(g.level());
    }
    return levels;
}

constexpr float kFast = 0.005f;  // every level holds
constexpr float kSlow = 0.025f;  // 40 frames a second

struct ScriptCase {
    const char* name;
    std::vector<Stretch> script;
    std::vector<int> levels;  // after each stretch, from a governor of 4 levels
};

void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

class GovernorScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(GovernorScriptTest, FollowsTheFrameTimes) {
    QualityGovernor g(4);
    EXPECT_EQ(Play(g, GetParam().script), GetParam().levels);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, GovernorScriptTest,
    ::testing::Values(
        // Up a level each half second (or 30 frames, and the first frame at each), to the top.
        ScriptCase{"ClimbsWhileLevelsHold", {{0.15, kFast}, {0.155, kFast}, {1, kFast}}, {1, 2, 3}},
        ScriptCase{"ClimbsWhileSlowerLevelsHold", {{0.5, 0.0125f}, {0.5125, 0.0125f}}, {1, 2}},
        // One 48 s frame at a settled level is 48 s of slow play: one level down at once,
        // and the frames there say whether it holds.
        // One 48 s frame at a settled level is 48 s of slow play: one level down at once,
        // and the frames there say whether it holds.
        ScriptCase{"AFortyEightSecondFrame", {{3, kFast}, {48, 48}, {3, kFast}}, {3, 2, 2}},
        ScriptCase{"FortyEightSecondFramesThroughout",
                   {{3, kFast}, {48, 48}, {96, 48}, {96, 48}, {480, 48}},
                   {3, 2, 1, 0, 0}},
        // Frames of a second: down once three seconds of them are seen (the first may share
        // its window with fast frames before it).
        ScriptCase{"OneSecondFrames", {{3, kFast}, {2, 1}, {2, 1}}, {3, 3, 2}},
        // One hitch of a second among good frames is not a slow level.
        ScriptCase{"AOneSecondHitch",
                   {{3, kFast}, {1, 1}, {2, kFast}, {1, 1}, {30, kFast}},
                   {3, 3, 3, 3, 3}},
        // Stalls are told by their cause, whatever their length: a load, the app coming back.
        ScriptCase{"StallsAreLeftOut",
                   {{3, kFast}, {48, 48, true}, {10, 1, true}, {0.5, 0.3f, true}, {30, kFast}},
                   {3, 3, 3, 3, 3}},
        // Slow for good after settling: down and measured down to the lowest, and never back
        // up to a level left for being slow, however fast frames get.
        ScriptCase{"SlowAfterSettling", {{3, kFast}, {5.5, kSlow}, {60, kFast}}, {3, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QualityGovernor, ANewSceneIsMeasuredAgainBelowTheCeiling) {
    QualityGovernor g(4);
    // A heavy first scene: the lowest does not hold, nothing cheaper, it stays.
    Play(g, {{2, kSlow}});
    ASSERT_EQ(g.level(), 0);
    EXPECT_FALSE(g.measuring());
    EXPECT_EQ(g.ceiling(), 3) << "no level was left for being slow";
    // A light one: up again, to the top.
    g.Remeasure();
    EXPECT_TRUE(g.measuring());
    Play(g, {{3, kFast}});
    EXPECT_EQ(g.level(), 3);
    // A scene too dear at the top: measured down, and the ceiling with it.
    g.Remeasure();
    Play(g, {{1.5, 0.012f}});  // holds from level 2 down: the script does not know levels
    EXPECT_EQ(g.level(), 3);
    g.Remeasure();
    Play(g, {{0.6, kSlow}, {0.6, 0.012f}});
    EXPECT_EQ(g.level(), 2);
    EXPECT_EQ(g.ceiling(), 2);
    EXPECT_FALSE(g.measuring());
    // And a light scene after it climbs no higher than the ceiling.
    g.Remeasure();
    Play(g, {{3, kFast}});
    EXPECT_EQ(g.level(), 2);
}

TEST(QualityGovernor, FramesWithNoTimeAreIgnored) {
    QualityGovernor g(4);
    for (float bad : {0.0f, -1.0f, std::nanf("")})
        for (int i = 0; i < 1000; ++i)
            EXPECT_FALSE(g.Frame(bad));
    EXPECT_EQ(g.level(), 0);
    EXPECT_TRUE(g.measuring());
}

TEST(QualityGovernor, OneLevelHasNothingToMeasure) {
    QualityGovernor g(1);
    EXPECT_FALSE(g.measuring());
    Play(g, {{10, 48}});
    EXPECT_EQ(g.level(), 0);
}

// ------------------------------------------------------------------ in the engine

class EngineQualityTest : public testing_support::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        eng().TakeStall();  // the fixture's own start
    }
    void Report(int frames, float frame) {
        for (int i = 0; i < frames; ++i)
            engine::MediaSystem::Get().ReportFrameTime(frame);
    }
};

TEST_F(EngineQualityTest, TheEnginesLevelFollowsFramesUntilAPlayerChooses) {
    // The test content's default is level 1 of 3; measuring starts at the lowest.
    ASSERT_EQ(engine::QualitySettings::GetQualityLevel(), 1);
    engine::MediaSystem::Get().StartQualityGovernor();
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0);
    EXPECT_TRUE(engine::MediaSystem::Get().QualityMeasuring());
    Report(30, 0.010f);  // 30 frames measure a level
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 1);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "quality level 1 \"Medium\": frames took 10.0 ms");
    Report(1, 1);       // the first frame at a level makes its images: left out
    Report(20, kSlow);  // half a second
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0);
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos[1], "quality level 0 \"Low\": frames took 25.0 ms");
    EXPECT_EQ(infos[2], "quality level 0 \"Low\" settled after 1.8 s of frames");
    EXPECT_FALSE(engine::MediaSystem::Get().QualityMeasuring());
    EXPECT_FALSE(engine::QualitySettings::chosen());

    engine::QualitySettings::SetQualityLevel(2);
    EXPECT_TRUE(engine::QualitySettings::chosen());
    EXPECT_FALSE(engine::MediaSystem::Get().QualityMeasuring());
    Report(60, 0.5f);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2) << "the player's choice holds";
}

TEST_F(EngineQualityTest, AChoiceBeforeTheStartKeepsTheEngineOff) {
    engine::QualitySettings::SetQualityLevel(2);
    engine::MediaSystem::Get().StartQualityGovernor();
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
    Report(600, kFast);
    Report(600, kSlow);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
    EXPECT_TRUE(infos.empty());
}

TEST_F(EngineQualityTest, ALoadIsAStallAndTheNewSceneIsMeasured) {
    engine::MediaSystem::Get().StartQualityGovernor();
    Report(200, kFast);  // to the top, settled
    ASSERT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
    ASSERT_FALSE(engine::MediaSystem::Get().QualityMeasuring());
    // The frame that loads a scene takes long and says nothing of the level.
    LoadText(R"({"objects": [{"name": "a"}]})");
    EXPECT_TRUE(engine::MediaSystem::Get().QualityMeasuring());
    engine::MediaSystem::Get().ReportFrameTime(48);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
    // The app back from the background: the same.
    eng().EnterBackground();
    eng().EnterForeground();
    engine::MediaSystem::Get().ReportFrameTime(48);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
    // Without a cause, the same frame is the cost of drawing.
    engine::MediaSystem::Get().ReportFrameTime(48);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 1);
}

}  // namespace
