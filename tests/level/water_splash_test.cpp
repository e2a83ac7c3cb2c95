// The splash where something falls into water: one per body, from the surface over where
// it went in, at 60 and 120 frames a second; none at the lowest quality level. And in the
// harbour level, a car driven off the pier splashes where it went in, before it is taken
// back to its start.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/effects.h"
#include "engine/input.h"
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

// Level 4 as it ships, the car put on the pier 4 m from its right edge and turned to face
// it, driven off with the throttle held.
class PierSplashTest : public testing_support::EngineTest {
  protected:
    std::filesystem::path ContentDir() const override { return THROTTLE_CONTENT_DIR; }
    void Load() {
        std::ifstream in(std::filesystem::path(THROTTLE_CONTENT_DIR) / "scenes" / "4.json");
        std::stringstream text;
        text << in.rdbuf();
        nlohmann::json scene = nlohmann::json::parse(text.str());
        for (nlohmann::json& o : scene["objects"])
            if (o["name"] == "Car") {
                o["position"] = {3, 0.6, 20};
                o["rotation"] = {0, 90, 0};
            }
        LoadText(scene.dump(), "4");
    }
};

TEST_F(PierSplashTest, ACarDrivenOffThePierSplashesBeforeItIsTakenBack) {
    for (float dt : {1.0f / 60, 1.0f / 120}) {
        SCOPED_TRACE(dt);
        engine::QualitySettings::SetQualityLevel(1);
        Load();
        const engine::Transform& car = engine::Find("Car")->transform();
        const engine::SceneObject* surface = engine::Find("Water Surface/Splash");
        ASSERT_NE(surface, nullptr) << "no splash at the water's surface";
        const engine::ParticleSystem& spray = *surface->GetComponent<engine::ParticleSystem>();
        const engine::Vector3 start = car.position();
        eng().input().KeyDown("up");
        const int limit = static_cast<int>(std::lround(6 / dt));
        int splashed = -1, back = -1;
        engine::Vector3 wentIn;
        for (int f = 0; f < limit && back < 0; ++f) {
            Step(1, dt);
            const bool home = (car.position() - start).Length() < 1;
            if (splashed < 0 && spray.aliveCount() > 0) {
                splashed = f, wentIn = car.position();
                EXPECT_FALSE(home) << "the car was taken back in the step it splashed";
            }
            if (f > 0 && home && splashed >= 0) back = f;
        }
        eng().input().KeyUp("up");
        ASSERT_GE(splashed, 0) << "no splash";
        ASSERT_GT(back, splashed) << "the car was never taken back after its splash";
        // It went in off the pier's right side, and the spray rose from the water there.
        EXPECT_GT(wentIn.x, 7);
        EXPECT_LT(wentIn.y, -4);
        for (const auto& p : spray.particles()) {
            if (p.age >= p.life) continue;
            EXPECT_NEAR(p.position.x, wentIn.x, 4);
            EXPECT_NEAR(p.position.z, wentIn.z, 4);
            EXPECT_GT(p.position.y, -7);
        }
    }
}

}  // namespace
