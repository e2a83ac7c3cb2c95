// The grass beside the road: a car coasting on it loses speed far faster than on the road,
// the road itself costs nothing, and the same at 60 and 120 frames a second.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "engine/scene.h"
#include "tests/vehicle/car_fixture.h"
#include "vehicle/GrassDrag.h"

namespace {

using Json = nlohmann::json;

class GrassDragTest : public testing_support::CarTest {
  protected:
    // The car rolling at 20 m/s over a ground on `layer`, with or without GrassDrag, left
    // to coast for a second of frames of `dt`: its speed then (m/s).
    float Coast(const std::string& layer, bool drag, float dt) {
        Json objects = Json::array();
        objects.push_back(
            {{"name", "Ground"}, {"layer", layer}, {"components", {{{"type", "PlaneCollider"}}}}});
        objects.push_back(
            {{"name", "Car"}, {"prefab", "prefabs/car.json"}, {"position", {0, 0.1, 0}}});
        objects.push_back({{"name", "Pedals"}, {"prefab", "prefabs/pedals.json"}});
        LoadText(Json{{"objects", objects}}.dump());
        if (drag) engine::Find("Car")->AddComponent<GrassDrag>();
        Step(30, 0.02f);  // settle on the springs
        body().SetVelocity({0, 0, 20});
        Step(static_cast<int>(std::lround(1 / dt)), dt);
        return ForwardSpeed();
    }
};

TEST_F(GrassDragTest, TheGrassSlowsTheCarAndTheRoadDoesNot) {
    for (float dt : {1.0f / 60, 1.0f / 120}) {
        SCOPED_TRACE(dt);
        const float free = Coast("Default", false, dt);
        const float grass = Coast("Default", true, dt);
        const float road = Coast("Track", true, dt);
        EXPECT_GT(free, 17) << "a car rolls on";
        EXPECT_LT(grass, free * 0.7f) << "on the grass it loses far more";
        EXPECT_GT(grass, 5) << "but it is slowed, not stopped dead";
        EXPECT_NEAR(road, free, 1e-4f) << "the road costs nothing";
    }
    EXPECT_NEAR(Coast("Default", true, 1.0f / 60), Coast("Default", true, 1.0f / 120), 0.2f)
        << "the same at 60 and 120 frames a second";
}

}  // namespace
