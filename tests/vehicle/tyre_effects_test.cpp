// Tyre smoke and skid marks on the keyboard car: they come only while a tyre slides, stop
// when it grips again and fade away; at 60 and 120 frames a second; none at the lowest
// quality level.
#include <gtest/gtest.h>

#include "engine/effects.h"
#include "engine/rendering.h"
#include "engine/scenes.h"
#include "tests/vehicle/keyboard_car_fixture.h"
#include "vehicle/TyreEffects.h"

namespace testing_support {
namespace {

class TyreEffectsTest : public KeyboardCarTest {
  protected:
    engine::ParticleSystem& smoke() {
        return *engine::Find("Car/Tyre Smoke")->GetComponent<engine::ParticleSystem>();
    }
    engine::SkidMarks& marks() {
        return *engine::Find("Car/Skid Marks")->GetComponent<engine::SkidMarks>();
    }
    // Up to speed in a straight line, then off the throttle: rolling, no slide.
    void Cruise(float dt) {
        Down("up");
        Run(3, dt);
        Up("up");
        Run(1, dt);
    }
    // The hand brake pulled with full lock at speed: the rear steps out.
    void HandBrakeTurn(float dt) {
        Down("space");
        Down("left");
        Run(1.2f, dt);
        Up("space");
        Up("left");
    }
};

TEST_F(TyreEffectsTest, SmokeAndMarksComeOnlyWhileTyresSlideThenStopAndFade) {
    for (float dt : {1.0f / 60, 1.0f / 120}) {
        SCOPED_TRACE(dt);
        engine::QualitySettings::SetQualityLevel(2);
        LoadCar();
        Cruise(dt);
        int quads = marks().visibleCount();
        EXPECT_EQ(quads, 0) << "pulling away hard in a straight line lays no marks";
        Run(1, dt);
        EXPECT_EQ(smoke().aliveCount(), 0) << "rolling straight makes no smoke";
        EXPECT_EQ(marks().visibleCount(), quads) << "... and lays no marks";

        HandBrakeTurn(dt);
        EXPECT_GT(smoke().aliveCount(), 5);
        EXPECT_GT(marks().visibleCount(), quads + 5);
        EXPECT_GT(media.renderer.frame().particles, 0);
        EXPECT_GT(media.renderer.frame().marks, 0);

        // Hands off: the car gathers itself and rolls on; the smoke clears, then the
        // marks fade.
        Run(3, dt);
        int laid = marks().visibleCount();
        Run(1, dt);
        EXPECT_EQ(smoke().aliveCount(), 0) << Kmh() << " km/h";
        EXPECT_LE(marks().visibleCount(), laid) << "no new marks once stopped";
        Run(marks().holdSeconds + marks().fadeSeconds, dt);
        EXPECT_EQ(marks().visibleCount(), 0);
        EXPECT_EQ(media.renderer.frame().marks, 0);
    }
}

TEST_F(TyreEffectsTest, NothingAtTheLowestQualityLevel) {
    for (float dt : {1.0f / 60, 1.0f / 120}) {
        SCOPED_TRACE(dt);
        engine::QualitySettings::SetQualityLevel(0);
        LoadCar();
        Cruise(dt);
        HandBrakeTurn(dt);
        EXPECT_EQ(smoke().aliveCount(), 0);
        EXPECT_EQ(marks().visibleCount(), 0);
        EXPECT_EQ(media.renderer.frame().particles, 0);
        EXPECT_EQ(media.renderer.frame().marks, 0);
    }
}

TEST(TyreSlide, IsTheTreadsSpeedOverTheGround) {
    struct Case {
        float forwardSlip, sidewaysSlip, groundSpeed, slide;
    } cases[] = {
        {0, 0, 20, 0},        // rolling
        {0, 0.5f, 20, 10},    // sliding sideways at half the rolling speed
        {-1, 0, 15, 15},      // locked
        {3, 0, 0, 3},         // spinning at a standstill: floored at 1 m/s
        {0.3f, 0.4f, 10, 5},  // both
    };
    for (const Case& c : cases) {
        engine::WheelHit hit;
        hit.forwardDir = {0, 0, 1};
        hit.forwardSlip = c.forwardSlip;
        hit.sidewaysSlip = c.sidewaysSlip;
        EXPECT_NEAR(TyreEffects::SlideSpeed(hit, {0.3f, 0, c.groundSpeed}), c.slide, 1e-4f);
    }
}

}  // namespace
}  // namespace testing_support
