// The vehicle models: committed files that match the maker, solids that are closed and face
// outward as the game reads them, and vehicles that fit their colliders and wheels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/rendering.h"
#include "platform/media/obj_reader.h"
#include "tools/model_synth.h"

namespace {

namespace fs = std::filesystem;
const fs::path kFolder = fs::path(THROTTLE_CONTENT_DIR) / "models";

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The OBJ text as the game reads it (z mirrored back, corners in the game's order).
engine::Mesh Parsed(const modelgen::Recipe& r) {
    engine::Mesh mesh;
    std::string error;
    EXPECT_TRUE(engine::ParseObj(modelgen::ToObj(r.make(), r.title), r.file, mesh, error)) << error;
    return mesh;
}

struct Bounds {
    engine::Vector3 min{1e9f, 1e9f, 1e9f}, max{-1e9f, -1e9f, -1e9f};
};
Bounds BoundsOf(const engine::Mesh& m) {
    Bounds b;
    for (const engine::Vector3& v : m.vertices) {
        b.min = {std::min(b.min.x, v.x), std::min(b.min.y, v.y), std::min(b.min.z, v.z)};
        b.max = {std::max(b.max.x, v.x), std::max(b.max.y, v.y), std::max(b.max.z, v.z)};
    }
    return b;
}

TEST(Models, CommittedFilesAreWhatTheMakerBuilds) {
    for (const modelgen::Recipe& r : modelgen::Recipes()) {
        SCOPED_TRACE(r.file);
        // Numbers may differ in the last printed digit where a platform's sine rounds the
        // other way, so the files are compared word by word, numbers to a thousandth.
        std::istringstream committed(Read(kFolder / r.file)),
            made(modelgen::ToObj(r.make(), r.title));
        std::string a, b;
        int words = 0;
        while (true) {
            bool more = static_cast<bool>(committed >> a), also = static_cast<bool>(made >> b);
            ASSERT_EQ(more, also) << "the files differ in length (run the models target)";
            if (!more) break;
            ++words;
            char* end = nullptr;
            double x = std::strtod(a.c_str(), &end);
            if (*end == 0 && !a.empty() && a.find('/') == std::string::npos)
                ASSERT_NEAR(x, std::strtod(b.c_str(), nullptr), 1e-3) << "word " << words;
            else
                ASSERT_EQ(a, b) << "word " << words << " (run the models target)";
        }
        EXPECT_GT(words, 100);
    }
}

TEST(Models, SolidsAreClosedAndFaceOutwardAsTheGameReadsThem) {
    for (const modelgen::Recipe& r : modelgen::Recipes()) {
        SCOPED_TRACE(r.file);
        const engine::Mesh m = Parsed(r);
        ASSERT_FALSE(m.indices.empty());
        // Each triangle's winding (the side the renderer draws) agrees with its normal; over
        // closed solids the faces' area vectors cancel, and the enclosed volume is positive
        // only when they all point out.
        engine::Vector3 area;
        double volume = 0;
        for (size_t i = 0; i < m.indices.size(); i += 3) {
            const uint32_t* t = &m.indices[i];
            const engine::Vector3 a = m.vertices[t[0]], b = m.vertices[t[1]], c = m.vertices[t[2]];
            const engine::Vector3 n = engine::Cross(b - a, c - a);
            EXPECT_GT(engine::Dot(n, m.normals[t[0]]), -1e-6f) << "triangle " << i / 3;
            area += n;
            volume += engine::Dot(a, engine::Cross(b, c)) / 6.0;
        }
        EXPECT_NEAR(area.x, 0, 2e-3f);
        EXPECT_NEAR(area.y, 0, 2e-3f);
        EXPECT_NEAR(area.z, 0, 2e-3f);
        EXPECT_GT(volume, 0);
        // Every corner has a colour, and each triangle one colour: faces are flat paint.
        ASSERT_EQ(m.colors.size(), m.vertices.size());
        for (size_t i = 0; i < m.indices.size(); i += 3) {
            const engine::Color a = m.colors[m.indices[i]];
            for (int k = 1; k < 3; ++k) {
                const engine::Color b = m.colors[m.indices[i + k]];
                EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << "triangle " << i / 3;
            }
        }
    }
}

TEST(Models, VehiclesFitTheirCollidersAndWheelsAreTheSameFromEitherSide) {
    struct Fit {
        const char* file;
        float halfWidth, length, top;  // the largest the prefab's collider and camera allow
    } fits[] = {
        {"pedal_car.obj", 0.95f, 4.1f, 1.5f},
        {"keyboard_car.obj", 0.95f, 4.6f, 1.3f},
        {"motorbike.obj", 0.4f, 1.9f, 1.8f},
    };
    for (const modelgen::Recipe& r : modelgen::Recipes()) {
        SCOPED_TRACE(r.file);
        const engine::Mesh mesh = Parsed(r);
        const Bounds b = BoundsOf(mesh);
        // Centred across, so the model sits on the body's middle.
        EXPECT_NEAR(b.min.x, -b.max.x, 1e-3f);
        const std::string file = r.file;
        if (file.find("wheel") != std::string::npos) {
            // Diameter 1 about the x axis, and the same mirrored: a left wheel is a right one.
            EXPECT_NEAR(b.max.y - b.min.y, 1, 1e-3f);
            EXPECT_NEAR(b.max.z - b.min.z, 1, 2e-2f);
            EXPECT_NEAR(b.min.y, -b.max.y, 1e-3f);
            EXPECT_LT(b.max.x, 0.25f);
            continue;
        }
        bool known = false;
        for (const Fit& f : fits) {
            if (file != f.file) continue;
            known = true;
            EXPECT_LE(b.max.x, f.halfWidth);
            EXPECT_LE(b.max.z - b.min.z, f.length);
            EXPECT_GT(b.max.z - b.min.z, f.length * 0.6f);
            EXPECT_LE(b.max.y, f.top);
            EXPECT_GT(b.min.y, 0.25f);  // clear of the road under the wheels
        }
        // Headlights at the front (+z, where the vehicle drives), rear lights at the back: a
        // model read back to front would show here.
        auto meanZ = [&](modelgen::Paint paint) {
            const modelgen::V3 c = modelgen::Colour(paint);
            float sum = 0;
            int n = 0;
            for (size_t i = 0; i < mesh.vertices.size(); ++i) {
                const engine::Color& v = mesh.colors[i];
                if (std::fabs(v.r - c.x) + std::fabs(v.g - c.y) + std::fabs(v.b - c.z) < 1e-3f)
                    sum += mesh.vertices[i].z, ++n;
            }
            EXPECT_GT(n, 0);
            return n ? sum / static_cast<float>(n) : 0.0f;
        };
        EXPECT_GT(meanZ(modelgen::Paint::Lamp), 0.4f);
        EXPECT_LT(meanZ(modelgen::Paint::Tail), -0.4f);
        EXPECT_TRUE(known);
    }
}

}  // namespace
