// What a level shows over the road at its start, through the runner: the goal and control
// hint lies clear of the car it talks about, on phones, tablets and windows.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/runner.h"
#include "engine/math.h"
#include "tests/engine/run_fixture.h"

namespace {

using engine::Matrix4;
using engine::Quaternion;
using engine::Vector3;
using nlohmann::json;

class LevelHudTest : public testing_support::RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        options.contentDir = THROTTLE_CONTENT_DIR;
        options.frames = 3;
    }
    static Vector3 Vec(const json& v) { return {v[0], v[1], v[2]}; }
    static Quaternion Rot(const json& q) { return {q[0], q[1], q[2], q[3]}; }
};

// The car's collider box (prefabs/car.json) as the level's camera sees it, and the hint's
// panel: the panel's lower edge stays above the car's roof, with a margin of 2 % of the
// screen height.
TEST_F(LevelHudTest, TheGoalHintLiesClearOfTheCarOnEveryScreen) {
    const json build = json::parse(Read(options.contentDir / "build.json"));
    int checked = 0;
    for (const std::string level : {"1", "7", "10", "13"}) {
        int index = 0;
        for (const json& s : build["scenes"]) {
            if (s == "scenes/" + level + ".json") break;
            ++index;
        }
        for (auto [w, h] : {std::pair{2400, 1080}, std::pair{1280, 720}, std::pair{2048, 1536}}) {
            SCOPED_TRACE(fmt::format("level {} at {}x{}", level, w, h));
            options.scene = std::to_string(index);
            options.width = w, options.height = h;
            ASSERT_EQ(throttle::RunHeadless(options), 0);
            const json dump = Dump();
            const json car = Object(dump, "Car"), camera = Object(dump, "Follow Camera");
            const json hint = ComponentOf(Object(dump, "HUD/Goal Hint"), "Image");
            ASSERT_NE(hint, nullptr);
            ASSERT_NE(camera, nullptr);
            const float fov = ComponentOf(camera, "Camera")["fields"]["fieldOfView"];
            const Matrix4 view =
                Matrix4::TRS(Vec(camera["position"]), Rot(camera["rotation"]), {1, 1, 1}).Inverse();
            const Matrix4 project =
                Matrix4::Perspective(fov, static_cast<float>(w) / h, 0.3f, 1000) * view;
            const Matrix4 body =
                Matrix4::TRS(Vec(car["position"]), Rot(car["rotation"]), {1, 1, 1});
            double roof = 0;  // the highest point of the car on the screen, pixels from the bottom
            for (float x : {-0.8f, 0.8f})
                for (float y : {0.35f, 1.09f})
                    for (float z : {-2.0f, 1.9f}) {
                        const Vector3 ndc = project.MultiplyPoint(body.MultiplyPoint({x, y, z}));
                        roof = std::max<double>(roof, (ndc.y + 1) / 2 * h);
                    }
            const double hintBottom = hint["rect"][1];
            EXPECT_GT(hintBottom, roof + 0.02 * h) << "the hint lies on the car";
            EXPECT_LT(hintBottom + hint["rect"][3].get<double>(), h) << "the hint is on the screen";
            ++checked;
        }
    }
    EXPECT_EQ(checked, 12);
}

}  // namespace
