// The vehicles' visual wheels: each is its wheel model, turns as fast as its wheel collider
// spins and steers by the collider's angle, at the frame rates players have.
#include <cmath>
#include <string>
#include <vector>

#include "engine/rendering.h"
#include "tests/vehicle/car_fixture.h"

namespace {

using engine::Quaternion;
using engine::Vector3;
using testing_support::CarTest;

constexpr float kDegrees = 180 / 3.14159265f;

// Steer and spin (degrees) of a wheel's rotation seen from its vehicle: steering turns the
// axle (the right axis) about the vehicle's up axis; spin then turns the wheel about it.
struct WheelAngles {
    float steer, spin;
};
WheelAngles AnglesOf(const engine::Transform& vehicle, Quaternion world) {
    const Quaternion q = vehicle.rotation().Inverse() * world;
    const Vector3 right = q * Vector3::Right();
    const float steer = std::atan2(-right.z, right.x) * kDegrees;
    const Vector3 up = Quaternion::Euler(0, steer, 0).Inverse() * q * Vector3::Up();
    return {steer, std::atan2(up.z, up.y) * kDegrees};
}

float Wrapped(float degrees) {
    return std::remainder(degrees, 360.0f);
}

struct Vehicle {
    const char* prefab;
    const char* root;
    std::vector<std::string> wheels, tires;
    int steered;  // the first `steered` wheels steer
};

class WheelVisualsTest : public CarTest {
  protected:
    void Load(const Vehicle& v) {
        nlohmann::json objects = nlohmann::json::array();
        objects.push_back({{"name", "Ground"}, {"components", {{{"type", "PlaneCollider"}}}}});
        objects.push_back({{"name", v.root}, {"prefab", v.prefab}, {"position", {0, 0.1, 0}}});
        LoadText(nlohmann::json{{"objects", objects}}.dump());
    }
};

TEST_F(WheelVisualsTest, WheelModelsSpinAndSteerWithTheirColliders) {
    const Vehicle vehicles[] = {
        {"prefabs/car.json",
         "Car",
         {"Car/Wheel FL", "Car/Wheel FR", "Car/Wheel RL", "Car/Wheel RR"},
         {"Car/Tire FL", "Car/Tire FR", "Car/Tire RL", "Car/Tire RR"},
         2},
        {"prefabs/keyboardCar.json",
         "Car",
         {"Car/Wheel FL", "Car/Wheel FR", "Car/Wheel RL", "Car/Wheel RR"},
         {"Car/Model/Tire FL", "Car/Model/Tire FR", "Car/Model/Tire RL", "Car/Model/Tire RR"},
         2},
        {"prefabs/motorbike.json",
         "Bike",
         {"Bike/Wheel F", "Bike/Wheel R"},
         {"Bike/Tire F", "Bike/Tire R"},
         1},
    };
    for (const Vehicle& v : vehicles)
        for (float dt : {1.0f / 60, 1.0f / 120}) {
            SCOPED_TRACE(std::string(v.prefab) + " at " + std::to_string(std::lround(1 / dt)) +
                         " fps");
            Load(v);
            const engine::Transform& vehicle = engine::Find(v.root)->transform();
            std::vector<engine::WheelCollider*> wheels;
            std::vector<const engine::Transform*> tires;
            for (size_t i = 0; i < v.wheels.size(); ++i) {
                wheels.push_back(engine::Find(v.wheels[i])->GetComponent<engine::WheelCollider>());
                tires.push_back(&engine::Find(v.tires[i])->transform());
                auto* renderer = tires.back()->object().GetComponent<engine::MeshRenderer>();
                ASSERT_NE(renderer, nullptr);
                ASSERT_NE(renderer->model, nullptr) << "the tyre is not a wheel model";
                EXPECT_NE(renderer->model->sourcePath().find("wheel"), std::string::npos);
            }
            eng().input().KeyDown("up");
            eng().input().KeyDown("right");
            Step(static_cast<int>(std::lround(1.0f / dt)), dt);  // a second to get rolling

            // Half a second more: the visual's turn, added up frame by frame, against the
            // collider's; the visual may be placed a physics step behind its collider.
            std::vector<float> visual(wheels.size()), collider(wheels.size());
            std::vector<WheelAngles> lastVisual, lastCollider;
            auto poses = [&](std::vector<WheelAngles>& seen,
                             std::vector<WheelAngles>& fromCollider) {
                seen.clear(), fromCollider.clear();
                for (size_t i = 0; i < wheels.size(); ++i) {
                    Vector3 position;
                    Quaternion rotation;
                    wheels[i]->GetWorldPose(position, rotation);
                    seen.push_back(AnglesOf(vehicle, tires[i]->rotation()));
                    fromCollider.push_back(AnglesOf(vehicle, rotation));
                }
            };
            poses(lastVisual, lastCollider);
            const int frames = static_cast<int>(std::lround(0.5f / dt));
            for (int f = 0; f < frames; ++f) {
                Step(1, dt);
                std::vector<WheelAngles> nowVisual, nowCollider;
                poses(nowVisual, nowCollider);
                for (size_t i = 0; i < wheels.size(); ++i) {
                    visual[i] += Wrapped(nowVisual[i].spin - lastVisual[i].spin);
                    collider[i] += Wrapped(nowCollider[i].spin - lastCollider[i].spin);
                    // Steering: the collider's angle, within what one step can change it by.
                    EXPECT_NEAR(nowVisual[i].steer, wheels[i]->steerAngle, 1.0f) << v.tires[i];
                }
                lastVisual = nowVisual, lastCollider = nowCollider;
            }
            for (size_t i = 0; i < wheels.size(); ++i) {
                SCOPED_TRACE(v.tires[i]);
                const float step = std::fabs(wheels[i]->rpm()) * 6 * 0.02f;  // degrees a step
                EXPECT_GT(std::fabs(collider[i]), 180) << "the wheel hardly turned";
                EXPECT_NEAR(visual[i], collider[i], step + 1);
                if (static_cast<int>(i) < v.steered)
                    EXPECT_GT(wheels[i]->steerAngle, 1) << "the front wheel does not steer";
                else
                    EXPECT_EQ(wheels[i]->steerAngle, 0);
            }
            eng().input().KeyUp("up");
            eng().input().KeyUp("right");
        }
}

}  // namespace
