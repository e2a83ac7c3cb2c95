// The town map through the runner: its trucks keep to the streets (round the roundabouts,
// never over a park) and each one's label floats off it in the map's view.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/runner.h"
#include "engine/math.h"
#include "tests/engine/run_fixture.h"

namespace {

using engine::Matrix4;
using engine::Quaternion;
using engine::Vector3;
using nlohmann::json;

Vector3 Vec(const json& v) {
    return {v[0], v[1], v[2]};
}
// The four numbers go to the constructor in the order the dump lists them, so both must agree on
// which one comes last.
Quaternion Rot(const json& q) {
    return {q[0], q[1], q[2], q[3]};
}

class MapSceneTest : public testing_support::RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        options.contentDir = THROTTLE_CONTENT_DIR;
        options.scene = "Map";
    }
};

TEST_F(MapSceneTest, TrucksKeepToTheStreetsWithTheirLabelsOffThem) {
    // Each count is a separate run from the scene's start, so the four dumps catch the trucks at
    // different points of their routes.
    for (int frames : {30, 250, 500, 750}) {
        SCOPED_TRACE(fmt::format("after {} frames", frames));
        options.frames = frames;
        ASSERT_EQ(throttle::RunHeadless(options), 0);
        const json dump = Dump();
        const json camera = Object(dump, "Main Camera");
        const float fov = ComponentOf(camera, "Camera")["fields"]["fieldOfView"];
        // World to camera to screen, with x and y from -1 to 1 across the picture. The aspect must
        // match the size the run is laid out for; the near and far planes change only the depth,
        // which is not used here.
        const Matrix4 project =
            Matrix4::Perspective(fov, 1280.0f / 720, 0.3f, 1000) *
            Matrix4::TRS(Vec(camera["position"]), Rot(camera["rotation"]), {1, 1, 1}).Inverse();
        int trucks = 0;
        for (const json& o : dump["objects"]) {
            const std::string path = o["path"];
            // The ending leaves out a truck's children, such as its label, which lie deeper in the
            // path.
            if (!path.starts_with("Trucks/") || !path.ends_with("/Truck")) continue;
            ++trucks;
            const Vector3 at = Vec(o["position"]);
            // No part of its footprint (corners and the middles of its sides) on a park.
            const Matrix4 body = Matrix4::TRS(at, Rot(o["rotation"]), {1, 1, 1});
            for (const json& p : dump["objects"]) {
                const std::string park = p["path"];
                if (!park.starts_with("Parks/")) continue;
                const Vector3 c = Vec(p["position"]), s = Vec(p["scale"]);
                // Offsets in the truck's own frame, turned with it by `body`. Corners alone would
                // miss a park poking in between them.
                for (float x : {-0.9f, 0.0f, 0.9f})
                    for (float z : {-2.1f, 0.0f, 2.1f}) {
                        const Vector3 q = body.MultiplyPoint({x, 0, z});
                        // A park counts as an unrotated box with its scale as full size: centred
                        // at x 20 with scale 10, it covers 15 to 25, and a point exactly on the
                        // edge passes.
                        EXPECT_FALSE(std::abs(q.x - c.x) < s.x / 2 && std::abs(q.z - c.z) < s.z / 2)
                            << path << " drives over " << park;
                    }
            }
            // On the screen, the middle of its label lies off the truck's picture.
            double left = 1e9, right = -1e9, low = 1e9, high = -1e9;
            // The rectangle round all eight projected corners is at least as large as the box's
            // outline, so the label check errs on the strict side.
            for (float x : {-0.9f, 0.9f})
                for (float y : {0.0f, 1.4f})
                    for (float z : {-2.1f, 2.1f}) {
                        const Vector3 q = project.MultiplyPoint(body.MultiplyPoint({x, y, z}));
                        left = std::min<double>(left, q.x), right = std::max<double>(right, q.x);
                        low = std::min<double>(low, q.y), high = std::max<double>(high, q.y);
                    }
            const json label = Object(dump, path + "/Label/Text");
            ASSERT_NE(label, nullptr) << path;
            const Vector3 middle = project.MultiplyPoint(Vec(label["position"]));
            // Being outside on one axis is enough.
            EXPECT_FALSE(middle.x > left && middle.x < right && middle.y > low && middle.y < high)
                << path << "'s label lies on it";
        }
        // Without this count, a dump with no matching paths would pass unchecked.
        EXPECT_EQ(trucks, 4);
    }
}

}  // namespace
