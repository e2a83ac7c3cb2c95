// The touch pedals light up while the car holds them and go back to their own colour when
// let go.
#include <map>
#include <string>

#include "engine/ui.h"
#include "tests/vehicle/car_fixture.h"
#include "vehicle/PedalLights.h"

using engine::Color;
using engine::TouchPhase;
using nlohmann::json;
using testing_support::CarTest;

namespace {

// Drives a PedalLights component with a scripted finger and compares pedal colours before, during
// and after a press. SetUp points the component at the loaded car and lets one frame pass before
// it stores the untouched colours in made. Hold and Lift both use finger 0, so a pedal has to be
// lifted before the next one is held.
class PedalLightsTest : public CarTest {
  protected:
    void SetUp() override {
        CarTest::SetUp();
        LoadCar(json::array({{{"type", "CarControlCS"}, {"mobileInput", true}}}));
        engine::SceneObject& o = engine::CreateObject("Lights");
        lights = &o.AddComponent<PedalLights>();
        lights->car = &car();
        Steps(1);
        for (const char* p : kPedals)
            made[p] = pedal(p).color;
    }
    void Hold(const char* p) {
        Touch(0, TouchPhase::Began, Centre(p));
        Steps(1);
        Touch(0, TouchPhase::Stationary, Centre(p));
        Steps(2);
    }
    void Lift(const char* p) {
        Touch(0, TouchPhase::Ended, Centre(p));
        Steps(2);
    }
    static constexpr const char* kPedals[] = {"GasPedal", "BrakePedal", "LeftPedal", "RightPedal"};
    PedalLights* lights = nullptr;
    std::map<std::string, Color> made;
};

TEST_F(PedalLightsTest, AHeldPedalIsBrighterAndTheOthersKeepTheirColour) {
    for (const char* held : kPedals) {
        Hold(held);
        for (const char* p : kPedals) {
            Color c = pedal(p).color;
            // Compared as strings, since two pointers to equal names need not be equal.
            if (std::string(p) == held) {
                EXPECT_EQ(c.a, lights->litAlpha) << held;
                // The colour sum may stay level, so a pedal that gains only alpha passes here; the
                // check below still demands some change.
                EXPECT_GE(c.r + c.g + c.b, made[p].r + made[p].g + made[p].b) << held;
                EXPECT_NE(c, made[p]) << held;
            } else {
                EXPECT_EQ(c, made[p]) << p << " while " << held << " is held";
            }
        }
        Lift(held);
        EXPECT_EQ(pedal(held).color, made[held]) << held << " let go";
    }
}

}  // namespace
