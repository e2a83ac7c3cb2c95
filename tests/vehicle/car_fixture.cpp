/*
 * Builds car test scenes as JSON text, loads them into an engine running on the game's content,
 * and reads the results back. SetUp replaces the base fixture's engine and physics world, so a
 * scene can be loaded only after it has run. The accessors look objects up by name on each call
 * and keep no pointers, so they follow the scene that is loaded at the time. TurnPeaks stands
 * apart: it is fed body and transform frame by frame and keeps running extremes.
 */
#include "tests/vehicle/car_fixture.h"

#include <algorithm>
#include <cmath>

#include "engine/math.h"
#include "engine/scene.h"
#include "platform/core/draw_list.h"

namespace testing_support {

using Json = nlohmann::json;

TurnPeaks::TurnPeaks(const engine::Rigidbody& body) : before_(body.velocity()) {}

void TurnPeaks::Sample(const engine::Rigidbody& body, const engine::Transform& vehicle, int frame,
                       int hz) {
    using engine::Vector3;
    const Vector3 v = body.velocity();
    yawRate = std::max(yawRate, std::abs(body.angularVelocity().y) * engine::kRad2Deg);
    // At 60 Hz this passes on frames 6, 12, 18 and so on; a change of 0.5 m/s since the last pass,
    // times 10, gives 5 m/s². The rate must be at least 10, or the divisor becomes zero.
    if (frame % (hz / 10) == 0) {
        lateral = std::max(lateral, std::abs(engine::Dot((v - before_) * 10, vehicle.right())));
        before_ = v;
    }
    // Dropping y from both vectors keeps climbing, falling or pitching from counting as slip.
    Vector3 path = Vector3{v.x, 0, v.z}.Normalized();
    Vector3 heading = Vector3{vehicle.forward().x, 0, vehicle.forward().z}.Normalized();
    // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN.
    float cosine = std::clamp(engine::Dot(path, heading), -1.0f, 1.0f);
    slip = std::max(slip, std::acos(cosine) * engine::kRad2Deg);
    lean =
        std::max(lean, std::abs(std::atan2(-vehicle.right().y, vehicle.up().y)) * engine::kRad2Deg);
    up = std::min(up, vehicle.up().y);
}

void CarTest::SetUp() {
    EngineTest::SetUp();
    // The same engine and physics, on the game's content rather than the test scenes.
    engine_.reset();
    physics_.reset();
    engine::EngineConfig config;
    config.contentDir = THROTTLE_CONTENT_DIR;
    config.settingsFile = tempDir / "settings.json";
    engine_ = std::make_unique<engine::Engine>(config);
    InstallMedia();
    physics_ = std::make_unique<engine::bullet::PhysicsWorld>();
}

void CarTest::LoadCar(Json overrides, bool ground, engine::Vector3 position) {
    Json objects = Json::array();
    if (ground)
        objects.push_back({{"name", "Ground"}, {"components", {{{"type", "PlaneCollider"}}}}});
    objects.push_back({{"name", "Car"},
                       {"prefab", "prefabs/car.json"},
                       {"position", {position.x, position.y, position.z}},
                       {"overrides", overrides}});
    objects.push_back({{"name", "Pedals"}, {"prefab", "prefabs/pedals.json"}});
    LoadText(Json{{"objects", objects}}.dump());
}

void CarTest::LoadFloatingCar(Json overrides) {
    // Appended after the caller's entries, so overrides must be a JSON array.
    overrides.push_back({{"type", "Rigidbody"}, {"useGravity", false}, {"drag", 0}});
    LoadCar(overrides, false, {0, 10, 0});
}

CarControlCS& CarTest::car() const {
    engine::SceneObject* o = engine::Find("Car");
    EXPECT_NE(o, nullptr);
    return *o->GetComponent<CarControlCS>();
}

engine::Rigidbody& CarTest::body() const {
    return *engine::Find("Car")->GetComponent<engine::Rigidbody>();
}

engine::WheelCollider& CarTest::wheel(int i) const {
    // The order fixes the meaning of the index, which must stay within 0 to 3.
    static const char* kNames[] = {"Car/Wheel FL", "Car/Wheel FR", "Car/Wheel RL", "Car/Wheel RR"};
    return *engine::Find(kNames[i])->GetComponent<engine::WheelCollider>();
}

engine::ScreenTexture& CarTest::pedal(const std::string& name) const {
    // Through the canvas, which stays active: hidden pedals are not found by name.
    engine::Transform* t = engine::Find("Pedals")->transform().Find(name);
    EXPECT_NE(t, nullptr) << name;
    return *t->object().GetComponent<engine::ScreenTexture>();
}

engine::Vector2 CarTest::Centre(const std::string& pedalName) const {
    return pedal(pedalName).screenRect().center();
}

void CarTest::Touch(int finger, engine::TouchPhase phase, engine::Vector2 position) {
    eng().input().TouchEvent(finger, phase, position);
}

float CarTest::ForwardSpeed() const {
    const engine::Transform& t = engine::Find("Car")->transform();
    // Sideways sliding adds nothing here, and the result is negative when the car rolls backwards.
    return t.InverseTransformDirection(body().velocity()).z;
}

bool CarTest::Upright() const {
    // 0.866 is the cosine of 30 degrees; a car on its side gives about 0.
    return engine::Find("Car")->transform().up().y > 0.866f;
}

std::vector<GuiBox> CarTest::Boxes() const {
    // The boxes of the last paint pass, in GUI pixels (as the controller asks for them).
    std::vector<GuiBox> out;
    for (const engine::GuiRecord& r : engine_->ui().gui().painted())
        if (std::string_view(r.control) == "box") out.push_back({r.rect, r.text});
    return out;
}

std::string CarTest::BoxTextAt(const engine::Rect& r) const {
    // The first match in paint order wins, and a box with empty text looks the same as no box.
    for (const GuiBox& b : Boxes())
        if (b.rect == r) return b.text;
    return "";
}

}  // namespace testing_support
