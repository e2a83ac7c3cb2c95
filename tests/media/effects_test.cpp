// Particles and skid marks: they live, move and fade in game time whatever the frame rate,
// keep to their rings, reach the renderer within the quality level's budget and are off
// at the lowest level.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/effects.h"
#include "engine/rendering.h"
#include "engine/scenes.h"
#include "platform/core/content_file.h"
#include "platform/media/media.h"
#include "tests/engine/fixture.h"

namespace {
using engine::Vector3;

class EffectsTest : public testing_support::EngineTest {
  protected:
    // The level is set before the scene loads, since at level 0 neither particles nor marks would
    // be made.
    void SetUp() override {
        EngineTest::SetUp();
        // The test content's levels: 0 "Low" has no effects, 1 "Medium" the defaults.
        engine::QualitySettings::SetQualityLevel(1);
        Load();
    }
    // A fresh scene: a camera, a smoke ring of 16 and a ring of 8 marks.
    void Load() {
        // Spread and drag are 0, so a particle's path follows from its speed and gravity alone and
        // the tests can work it out by hand.
        LoadText(R"({"objects": [
            {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera"}]},
            {"name": "Smoke", "components": [{"type": "ParticleSystem", "maxParticles": 16,
                "lifetime": 1, "startSize": 0.5, "endSize": 1.5, "color": [1, 1, 1, 0.8],
                "spread": 0, "drag": 0, "gravity": [0, -10, 0]}]},
            {"name": "Marks", "components": [{"type": "SkidMarks", "maxQuads": 8,
                "minSpacing": 0.5, "maxGap": 2, "holdSeconds": 1, "fadeSeconds": 2}]}]})");
    }
    // Looked up on each call, because Load builds new objects and a reference kept from before it
    // would no longer be valid.
    engine::ParticleSystem& smoke() {
        return *engine::Find("Smoke")->GetComponent<engine::ParticleSystem>();
    }
    engine::SkidMarks& marks() { return *engine::Find("Marks")->GetComponent<engine::SkidMarks>(); }
    // The last frame recorded, so new particles and marks appear in it only after a Step.
    const engine::RecordingRenderer::Frame& Drawn() { return media.renderer.frame(); }
    // Rounds to the nearest step count: 0.5 s at 1/60 may divide to just under 30, and cutting it
    // off would lose a frame.
    void Run(float seconds, float dt) { Step(static_cast<int>(std::lround(seconds / dt)), dt); }
    // A straight strip of marks along +z, one point every `step` metres.
    void LayStrip(int strip, int points, float step, float x = 0) {
        // The first point makes no quad, so n points give n - 1, as long as the step lies between
        // minSpacing and maxGap.
        for (int i = 0; i < points; ++i)
            marks().AddPoint(strip, {x, 0, step * static_cast<float>(i)}, Vector3::Up());
    }
};

// Particles fall and grow and fade over their life, the same at 60 and 120 frames a second.
TEST_F(EffectsTest, ParticlesMoveGrowAndFadeInGameTimeAtEveryFrameRate) {
    for (float dt : {1.0f / 60, 1.0f / 120}) {
        SCOPED_TRACE(dt);
        Load();
        smoke().Emit({0, 10, 0}, {2, 0, 0}, 4);
        EXPECT_EQ(smoke().aliveCount(), 4);
        Run(0.5f, dt);
        ASSERT_EQ(smoke().aliveCount(), 4) << "lives are 0.8 to 1 s";
        const engine::ParticleSystem::Particle& p = smoke().particles()[0];
        EXPECT_NEAR(p.position.x, 1.0f, 0.02f);
        // 10 - 0.5 * 10 * 0.5 * 0.5 = 8.75. The tolerance leaves room for gravity being added
        // frame by frame.
        EXPECT_NEAR(p.position.y, 10 - 0.5f * 10 * 0.25f, 0.1f) << "falls under gravity";
        EXPECT_GT(smoke().SizeOf(p), 0.5f);
        EXPECT_LT(smoke().ColorOf(p).a, 0.8f);
        EXPECT_EQ(Drawn().particles, 4);
        // This brings the total to 1.1 s, past the longest life of 1 s.
        Run(0.6f, dt);
        EXPECT_EQ(smoke().aliveCount(), 0) << "all gone after their life";
        EXPECT_EQ(Drawn().particles, 0);
    }
}

TEST_F(EffectsTest, AFullRingReplacesItsOldestParticleAndNeverGrows) {
    smoke().Emit({0, 0, 0}, {}, 10);
    Step(10);
    // The ring has 6 free places, so the last 4 of these overwrite the oldest of the first ten.
    // All ten new ones remain, next to 6 old ones.
    smoke().Emit({5, 0, 0}, {}, 10);
    EXPECT_EQ(smoke().particles().size(), 16u);
    EXPECT_EQ(smoke().aliveCount(), 16);
    int fresh = 0;
    // Gravity pulls along y only and the speed is zero, so x still tells which batch a particle
    // came from.
    for (const auto& p : smoke().particles())
        fresh += p.position.x == 5 ? 1 : 0;
    EXPECT_EQ(fresh, 10);
}

TEST_F(EffectsTest, PausedGameHoldsParticlesAndMarks) {
    smoke().Emit({0, 0, 0}, {}, 3);
    LayStrip(0, 3, 1);
    engine::Time::SetTimeScale(0);
    // Five seconds is longer than a particle's 1 s life and a mark's 1 + 2 s, so with game time
    // running both would be gone.
    Run(5, 1.0f / 60);
    EXPECT_EQ(smoke().aliveCount(), 3);
    EXPECT_EQ(marks().visibleCount(), 2);
    engine::Time::SetTimeScale(1);
}

TEST_F(EffectsTest, AStripJoinsItsPointsAndSkipsPointsCloserThanTheSpacing) {
    marks().AddPoint(0, {0, 0, 0}, Vector3::Up());
    EXPECT_EQ(marks().visibleCount(), 0) << "one point is no mark yet";
    marks().AddPoint(0, {0, 0, 0.2f}, Vector3::Up());
    EXPECT_EQ(marks().visibleCount(), 0) << "closer than minSpacing";
    marks().AddPoint(0, {0, 0, 1}, Vector3::Up());
    marks().AddPoint(0, {0, 0, 2}, Vector3::Up());
    ASSERT_EQ(marks().visibleCount(), 2);
    // Consecutive quads share their edge, and the mark is `width` across, level.
    const auto& q = marks().quads();
    // Corners 1 and 2 are a quad's far edge, 0 and 3 its near edge. Equal corners mean there is no
    // gap or overlap along the trail.
    EXPECT_EQ(q[0].corners[1], q[1].corners[0]);
    EXPECT_EQ(q[0].corners[2], q[1].corners[3]);
    EXPECT_NEAR(engine::Distance(q[1].corners[1], q[1].corners[2]), marks().width, 1e-5f);
    EXPECT_FLOAT_EQ(q[1].corners[1].y, 0);
}

TEST_F(EffectsTest, EndingAStripOrJumpingFarStartsANewTrail) {
    struct Case {
        const char* what;
        bool end;
        Vector3 next;
    } cases[] = {
        {"ended", true, {0, 0, 3}},
        {"a respawn's jump", false, {40, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load();
        LayStrip(0, 3, 1);
        // The next point is only 1 m on, well within maxGap, so it is the call to EndStrip that
        // keeps it from joining. In the other case the 40 m jump does so by itself.
        if (c.end) marks().EndStrip(0);
        marks().AddPoint(0, c.next, Vector3::Up());
        EXPECT_EQ(marks().visibleCount(), 2) << "no quad bridges the gap";
        // The point after the break made no quad but began a new trail, so one more a metre on
        // gives the third quad.
        marks().AddPoint(0, c.next + Vector3{0, 0, 1}, Vector3::Up());
        EXPECT_EQ(marks().visibleCount(), 3) << "the new trail goes on";
    }
}

TEST_F(EffectsTest, StripsOfDifferentWheelsAreSeparate) {
    // The points of both strips alternate, so a last point shared between them would draw quads
    // sideways from x 0 to x 2.
    for (int i = 0; i < 3; ++i) {
        marks().AddPoint(0, {0, 0, static_cast<float>(i)}, Vector3::Up());
        marks().AddPoint(1, {2, 0, static_cast<float>(i)}, Vector3::Up());
    }
    EXPECT_EQ(marks().visibleCount(), 4);
    // The ring has 8 places and only 4 are filled; the unused ones hold no mark to check.
    for (const auto& q : marks().quads())
        if (q.used) {
            EXPECT_LT(std::fabs(q.corners[0].x - q.corners[1].x), 0.01f);
        }
}

TEST_F(EffectsTest, MarksHoldThenFadeAwayAtEveryFrameRate) {
    for (float dt : {1.0f / 60, 1.0f / 120}) {
        SCOPED_TRACE(dt);
        Load();
        LayStrip(0, 4, 1);
        // Still inside the hold of 1 s. markAlpha adds up the alpha of all marks drawn, hence
        // three times the colour's.
        Run(0.9f, dt);
        ASSERT_EQ(Drawn().marks, 3);
        float full = Drawn().markAlpha;
        EXPECT_NEAR(full, 3 * marks().color.a, 1e-4f) << "held at full strength";
        // At 2 s the marks are 1 s into a fade of 2 s, so half the strength is left. The next 1.1
        // s passes the end at 3 s.
        Run(1.1f, dt);  // half way through the fade
        EXPECT_NEAR(Drawn().markAlpha, full * 0.5f, full * 0.05f);
        Run(1.1f, dt);
        EXPECT_EQ(marks().visibleCount(), 0);
        EXPECT_EQ(Drawn().marks, 0);
    }
}

TEST_F(EffectsTest, AFullRingOfMarksDropsItsOldest) {
    // Twenty points make 19 quads for 8 places. The quads starting at z 0 to 10 are overwritten,
    // and corner 0 lies on the starting edge, so the nearest left is 11.
    LayStrip(0, 20, 1);
    EXPECT_EQ(marks().quads().size(), 8u);
    EXPECT_EQ(marks().visibleCount(), 8);
    float nearest = 1e9f;
    for (const auto& q : marks().quads())
        nearest = std::min(nearest, q.corners[0].z);
    EXPECT_FLOAT_EQ(nearest, 11) << "the last eight quads, from z 11 to 19";
}

TEST_F(EffectsTest, TheLowestQualityLevelMakesAndDrawsNoEffects) {
    smoke().Emit({0, 0, 0}, {}, 5);
    LayStrip(0, 3, 1);
    Step(1);
    EXPECT_EQ(Drawn().particles, 5);
    EXPECT_EQ(Drawn().marks, 2);
    // The effects made at level 1 still exist after the switch; the level holds them back from the
    // frame.
    engine::QualitySettings::SetQualityLevel(0);
    Step(1);
    EXPECT_EQ(Drawn().particles, 0) << "what was made is not drawn";
    EXPECT_EQ(Drawn().marks, 0);
    // A fresh scene at level 0 tests the other half: Emit and AddPoint themselves must add
    // nothing.
    Load();
    smoke().Emit({0, 0, 0}, {}, 5);
    LayStrip(0, 3, 1);
    EXPECT_EQ(smoke().aliveCount(), 0) << "nor is anything made";
    EXPECT_EQ(marks().visibleCount(), 0);
}

TEST_F(EffectsTest, TheFrameKeepsWithinTheLevelsBudget) {
    // A reference to the levels in use, so the lower budgets apply to the active level 1 from the
    // next frame.
    auto& levels = engine::MediaSystem::Get().quality().levels;
    ASSERT_GE(levels.size(), 2u);
    levels[1].particles = 6;
    levels[1].skidMarks = 3;
    smoke().Emit({0, 0, 0}, {}, 10);
    // Seven quads against a budget of 3, and ten particles against 6, so both limits have to cut
    // something.
    LayStrip(0, 8, 1);
    Step(1);
    EXPECT_EQ(Drawn().particles, 6);
    EXPECT_EQ(Drawn().marks, 3);
}

TEST_F(EffectsTest, TheGamesLowestQualityLevelHasNoEffectsAndEachHigherOneMore) {
    // Reads the game's own quality.json as plain data, because the engine in these tests runs on
    // the test content's levels.
    engine::ParsedFile f =
        engine::ReadJsonFile(std::filesystem::path(THROTTLE_CONTENT_DIR) / "quality.json");
    ASSERT_TRUE(f.error.empty()) << f.error;
    const auto& levels = f.doc["levels"];
    EXPECT_EQ(levels[0]["particles"], 0);
    EXPECT_EQ(levels[0]["skidMarks"], 0);
    // Each level must beat the one before it in both budgets, so adding a level with an equal
    // number fails here.
    for (size_t i = 1; i < levels.size(); ++i) {
        EXPECT_GT(levels[i]["particles"].get<int>(), levels[i - 1]["particles"].get<int>());
        EXPECT_GT(levels[i]["skidMarks"].get<int>(), levels[i - 1]["skidMarks"].get<int>());
    }
}

}  // namespace
