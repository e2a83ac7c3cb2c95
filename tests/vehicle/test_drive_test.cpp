// Test drives of the car prefab through the headless runner: scripted keys and touches on
// flat ground, judged from the final dump (speed, distance, heading, standing upright).
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/runner.h"
#include "engine/math.h"
#include "engine/reflect.h"
#include "game/RegisterTypes.h"
#include "vehicle/CarControlCS.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Drive {
    const char* input;  // under tests/vehicle/drives
    bool touch;         // mobileInput
    int frames;         // at 1/60 s
    // What the final dump must show.
    float minMph, maxMph;
    float minDistance, maxDistance;  // metres from the start, on the ground plane
    int direction;                   // +1 moving forwards, -1 backwards, 0 either
};

void PrintTo(const Drive& d, std::ostream* os) {
    *os << d.input;
}

struct CarState {
    float mph = 0, forward = 0, distance = 0, upY = 0;
    std::string speedReadout, gearReadout;  // the GUI's boxes in the last frame
};

class TestDrive : public ::testing::TestWithParam<Drive> {
  protected:
    void SetUp() override {
        RegisterAllTypes(engine::Registry::Get());
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("throttle-drive-" + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Flat ground, the car prefab at the origin facing +z, and the pedals.
    fs::path WriteScene(bool touch) const {
        json scene = {{"objects",
                       {{{"name", "Ground"}, {"components", {{{"type", "PlaneCollider"}}}}},
                        {{"name", "Car"},
                         {"prefab", "prefabs/car.json"},
                         {"position", {0, 0.1, 0}},
                         {"overrides", {{{"type", "CarControlCS"}, {"mobileInput", touch}}}}},
                        {{"name", "Pedals"}, {"prefab", "prefabs/pedals.json"}}}}};
        fs::path file = dir_ / "flat.json";
        std::ofstream(file) << scene.dump();
        return file;
    }

    CarState Run(const Drive& d) {
        throttle::RunOptions options;
        options.contentDir = THROTTLE_CONTENT_DIR;
        options.settingsFile = dir_ / "settings.json";
        options.sceneFile = WriteScene(d.touch);
        options.input = fs::path(THROTTLE_TEST_DRIVES) / d.input;
        options.frames = d.frames;
        options.dump = (dir_ / "dump.json").string();
        EXPECT_EQ(throttle::RunHeadless(options), 0);
        json dump = json::parse(std::ifstream(options.dump));
        CarState s;
        for (const json& o : dump["objects"])
            if (o["path"] == "Car") s = StateOf(o);
        for (const json& g : dump["gui"]) {
            if (g["object"] != "Car" || g["control"] != "box") continue;
            std::string text = g["text"];
            (text.rfind("MPH: ", 0) == 0 ? s.speedReadout : s.gearReadout) = text;
        }
        return s;
    }

    static CarState StateOf(const json& car) {
        CarState s;
        json p = car["position"], q = car["rotation"];
        engine::Quaternion rotation{q[0], q[1], q[2], q[3]};
        s.distance = std::hypot(p[0].get<float>(), p[2].get<float>());
        s.upY = (rotation * engine::Vector3::Up()).y;
        for (const json& c : car["components"]) {
            if (c["type"] != "Rigidbody") continue;
            json v = c["velocity"];
            engine::Vector3 velocity{v[0], v[1], v[2]};
            s.mph = velocity.Length() * CarControlCS::kMph;
            s.forward = engine::Dot(velocity, rotation * engine::Vector3::Forward());
        }
        return s;
    }

  private:
    fs::path dir_;
};

TEST_P(TestDrive, EndsAtASensibleSpeedAndPlaceOnItsWheels) {
    const Drive& d = GetParam();
    CarState s = Run(d);
    EXPECT_GT(s.upY, 0.95f) << "the car is not upright";
    EXPECT_EQ(s.speedReadout, fmt::format("MPH: {}", engine::RoundHalfEvenToInt(s.mph)));
    EXPECT_EQ(s.gearReadout.rfind("Gear: ", 0), 0u) << s.gearReadout;
    if (d.direction < 0) {
        EXPECT_EQ(s.gearReadout, "Gear: R");
    }
    EXPECT_GE(s.mph, d.minMph);
    EXPECT_LE(s.mph, d.maxMph);
    EXPECT_GE(s.distance, d.minDistance);
    EXPECT_LE(s.distance, d.maxDistance);
    if (d.direction != 0) {
        EXPECT_GT(s.forward * static_cast<float>(d.direction), 0.1f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drives, TestDrive,
    ::testing::Values(
        // Eight seconds of throttle: well under way, under the prefab's 75 mph cap.
        Drive{"accelerate.jsonl", false, 480, 40, 76, 80, 250, +1},
        // The hand brake stops the car from speed within four seconds.
        Drive{"handbrake.jsonl", false, 540, 0, 1, 20, 120, 0},
        // Reverse torque brakes the car and two seconds later backs it up.
        Drive{"reverse_brake.jsonl", false, 540, 0.5f, 25, 10, 120, -1},
        // Full lock for ten seconds keeps the car on a circle near its start, upright.
        Drive{"circle.jsonl", false, 600, 10, 60, 0, 45, +1},
        // A finger on the gas pedal drives like the arrow key.
        Drive{"pedal_gas.jsonl", true, 480, 40, 76, 80, 250, +1},
        // Then the brake pedal: reverse torque, never a brake, so the car ends up backing.
        Drive{"pedal_reverse.jsonl", true, 600, 0.5f, 25, 10, 120, -1}),
    [](const auto& info) {
        std::string name = info.param.input;
        return name.substr(0, name.find('.'));
    });

}  // namespace
