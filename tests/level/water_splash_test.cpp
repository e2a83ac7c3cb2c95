// The splash where something falls into water: one per body, from the surface over where
// it went in, at 60 and 120 frames a second; none at the lowest quality level.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/effects.h"
#include "engine/rendering.h"
#include "engine/scenes.h"
#include "tests/engine/fixture.h"

namespace {

class WaterSplashTest : public testing_support::EngineTest {
  protected:
    // Water at y = 0 over a death zone from -5 to -1; a crate of two colliders dropped from
    // 3 m at (4, 3, 7).
    void Load() {
        LoadText(R"({"objects": [
            {"name": "Death Zone", "position": [0, -3, 0], "scale": [100, 4, 100],
             "components": [{"type": "BoxCollider", "isTrigger": true},
                {"type": "WaterSplash", "spray": "Death Zone/Splash", "surfaceHeight": 0,
                 "drops": 30}],
             "children": [{"name": "Splash", "components": [{"type": "ParticleSystem",
                "maxParticles": 80, "lifetime": 1, "gravity": [0, -9.8, 0], "spread": 1}]}]},
            {"name": "Crate", "position": [4, 3, 7], "components": [
                {"type": "Rigidbody", "mass": 100}, {"type": "BoxCollider"}],
             "children": [{"name": "Lid", "position": [0, 0.6, 0],
                "components": [{"type": "SphereCollider", "radius": 0.3}]}]}]})");
    }
    engine::ParticleSystem& spray() {
        return *engine::Find("Death Zone/Splash")->GetComponent<engine::ParticleSystem>();
    }
};

TEST_F(WaterSplashTest, ABodyFallingInSplashesOnceFromTheSurfaceThenItSettles) {
    for (float dt : {1.0f / 60, 1.0f / 120}) {
        SCOPED_TRACE(dt);
        engine::QualitySettings::SetQualityLevel(1);
        Load();
        Step(static_cast<int>(std::lround(0.5f / dt)), dt);
        EXPECT_EQ(spray().aliveCount(), 0) << "still in the air";
        Step(static_cast<int>(std::lround(0.6f / dt)), dt);
        ASSERT_EQ(spray().aliveCount(), 30) << "one splash for both colliders";
        for (const auto& p : spray().particles()) {
            if (p.age >= p.life) continue;
            // Thrown up from the surface near where the crate went in.
            EXPECT_NEAR(p.position.x, 4, 1.5f);
            EXPECT_NEAR(p.position.z, 7, 1.5f);
            EXPECT_GT(p.position.y, -0.5f);
        }
        EXPECT_EQ(media.renderer.frame().particles, 30);
        Step(static_cast<int>(std::lround(1.2f / dt)), dt);
        EXPECT_EQ(spray().aliveCount(), 0) << "the spray falls back and is gone";
    }
}

TEST_F(WaterSplashTest, NoSplashAtTheLowestQualityLevel) {
    engine::QualitySettings::SetQualityLevel(0);
    Load();
    Step(70);
    EXPECT_EQ(spray().aliveCount(), 0);
    EXPECT_EQ(media.renderer.frame().particles, 0);
}

}  // namespace
