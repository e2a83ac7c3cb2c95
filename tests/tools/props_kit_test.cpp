// The props kit: the committed models and prefabs are what the kit makes, every model is a
// solid facing out that stands on its origin with its foot in shade, and no prop of any
// generated level floats, stands in water or on the lane.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "platform/media/obj_reader.h"
#include "tools/level_gen.h"
#include "tools/level_track.h"
#include "tools/props_kit.h"

namespace {

namespace fs = std::filesystem;
using engine::Vector3;

const fs::path kContent = THROTTLE_CONTENT_DIR;

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool IsModel(const levelgen::GeneratedFile& f) {
    return f.path.ends_with(".obj");
}

engine::Mesh Parse(const levelgen::GeneratedFile& f) {
    engine::Mesh m;
    std::string error;
    EXPECT_TRUE(engine::ParseObj(f.text, f.path, m, error)) << error;
    return m;
}

TEST(PropsKit, CommittedFilesAreWhatTheKitMakes) {
    for (const levelgen::GeneratedFile& f : levelgen::PropsKitFiles()) {
        fs::path committed = kContent / f.path;
        ASSERT_TRUE(fs::exists(committed)) << committed << ": run the \"props\" target";
        EXPECT_TRUE(Read(committed) == f.text)
            << committed << " differs from what the kit makes: run the \"props\" target";
    }
}

// As the game reads them: closed solids whose faces look outward (a positive volume by
// the divergence theorem, and each face's normal on the side its winding says), the
// lowest point on the ground (y = 0), darker at the foot than up high.
TEST(PropsKit, ModelsAreSolidsStandingOnTheirOriginShadedAtTheFoot) {
    for (const levelgen::GeneratedFile& f : levelgen::PropsKitFiles()) {
        if (!IsModel(f) || f.path == levelgen::kBlobModel) continue;
        SCOPED_TRACE(f.path);
        engine::Mesh m = Parse(f);
        ASSERT_FALSE(m.indices.empty());
        ASSERT_EQ(m.colors.size(), m.vertices.size());
        double volume = 0;
        float lowest = 1e9f;
        for (size_t i = 0; i < m.indices.size(); i += 3) {
            const Vector3 a = m.vertices[m.indices[i]], b = m.vertices[m.indices[i + 1]],
                          c = m.vertices[m.indices[i + 2]];
            volume += engine::Dot(a, engine::Cross(b, c)) / 6;
            Vector3 facing = engine::Cross(b - a, c - a);
            EXPECT_GT(engine::Dot(facing, m.normals[m.indices[i]]), 0) << "triangle " << i / 3;
        }
        for (const Vector3& v : m.vertices)
            lowest = std::min(lowest, v.y);
        EXPECT_GT(volume, 0);
        // The arch beam hangs on the posts and the crowns sit on their trunks; the rest stand.
        bool stands = f.path != levelgen::kArchBeamModel && !f.path.ends_with("_crown.obj");
        if (stands) {
            EXPECT_NEAR(lowest, 0, 1e-4);
            float top = 0;
            for (const Vector3& v : m.vertices)
                top = std::max(top, v.y);
            float foot = 1, high = 0;
            for (size_t i = 0; i < m.vertices.size(); ++i) {
                if (m.vertices[i].y < 0.05f) foot = std::min(foot, m.colors[i].r);
                if (m.vertices[i].y > 0.75f * top) high = std::max(high, m.colors[i].r);
            }
            EXPECT_LT(foot, 0.7f);
            EXPECT_GT(high, 0.9f);
        }
    }
}

TEST(PropsKit, TheBlobFacesUpDarkestInTheMiddleAndFadesToTheGround) {
    for (const levelgen::GeneratedFile& f : levelgen::PropsKitFiles()) {
        if (f.path != levelgen::kBlobModel) continue;
        engine::Mesh m = Parse(f);
        for (const Vector3& n : m.normals)
            EXPECT_NEAR(n.y, 1, 1e-4);
        for (size_t i = 0; i < m.vertices.size(); ++i) {
            float r = std::hypot(m.vertices[i].x, m.vertices[i].z);
            if (r < 1e-3f) {
                EXPECT_LT(m.colors[i].r, 0.6f);
            } else if (r > 0.499f) {
                EXPECT_FLOAT_EQ(m.colors[i].r, 1);
            }
        }
        return;
    }
    FAIL() << "no blob in the kit";
}

// ----- placement in the generated levels

struct Island {
    double x, z, radius, top;
};

// What a prop may stand on in a level: the ground plane, an island's top, the road deck.
struct Ground {
    bool land = false;
    double level = 0;
    double halfDeck = 7;
    std::vector<Island> islands;
    std::vector<levelgen::LinePoint> line;

    // The height of what is under (x, z), or NaN over water or the void.
    double Under(double x, double z, bool* onRoad) const {
        const levelgen::LinePoint* nearest = nullptr;
        double best = halfDeck;
        for (const levelgen::LinePoint& lp : line) {
            double d = std::hypot(lp.pose.p.x - x, lp.pose.p.z - z);
            if (!lp.gap && d < best) best = d, nearest = &lp;
        }
        *onRoad = nearest != nullptr;
        if (nearest) return nearest->pose.p.y;
        for (const Island& i : islands)
            if (std::hypot(i.x - x, i.z - z) < i.radius) return i.top;
        return land ? level : std::nan("");
    }
};

Ground GroundOf(const levelgen::Json& scene, const levelgen::Json& description) {
    Ground g;
    g.line = levelgen::CentreLine(description);
    g.halfDeck = (description.value("width", 12.0) + 2) / 2;
    for (const auto& o : scene["objects"]) {
        std::string name = o["name"];
        if (name == "Ground") {
            g.land = true;
            g.level = o["position"][1];
        } else if (name.starts_with("Island ")) {
            g.islands.push_back({o["position"][0], o["position"][2],
                                 o["scale"][0].get<double>() / 2,
                                 o["position"][1].get<double>() + o["scale"][1].get<double>() / 2});
        }
    }
    return g;
}

TEST(PropsKit, NoPropOfAnyLevelFloatsStandsInWaterOrOnTheLane) {
    levelgen::Descriptions all =
        levelgen::ReadDescriptions(kContent.parent_path() / "tools" / "levels");
    int checked = 0;
    for (auto& [name, d] : all) {
        if (!d.contains("track")) continue;
        SCOPED_TRACE(name);
        levelgen::Json scene;
        for (const levelgen::GeneratedFile& f : levelgen::Generate(name, all, kContent))
            if (f.path == "scenes/" + name + ".json") scene = levelgen::Json::parse(f.text);
        ASSERT_FALSE(scene.is_null());
        Ground ground = GroundOf(scene, d);
        double lane = d.value("width", 12.0) / 2;
        for (const auto& group : scene["objects"]) {
            if (group["name"] != "Scenery" && group["name"] != "Lamps") continue;
            for (const auto& prop : group.value("children", levelgen::Json::array())) {
                SCOPED_TRACE(prop["name"].get<std::string>());
                double x = prop["position"][0], y = prop["position"][1], z = prop["position"][2];
                bool onRoad = false;
                double under = ground.Under(x, z, &onRoad);
                ASSERT_FALSE(std::isnan(under))
                    << "stands over water or the void at " << x << ", " << z;
                EXPECT_NEAR(y, under, 0.05) << "floats or sinks";
                // On the deck only on its shoulders, outside the kerbs.
                if (onRoad) {
                    double nearest = 1e9;
                    for (const levelgen::LinePoint& lp : ground.line)
                        nearest = std::min(nearest, std::hypot(lp.pose.p.x - x, lp.pose.p.z - z));
                    EXPECT_GT(nearest, lane + 0.2) << "stands on the lane";
                }
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 100);  // the levels have their props
}

// ----- the showroom

// Every content path a scene object or its prefab names: prefabs, models and pictures.
void CollectPaths(const nlohmann::json& j, std::set<std::string>& out) {
    if (j.is_object()) {
        for (const char* key : {"prefab", "model", "texture"}) {
            if (!j.contains(key) || !j[key].is_string()) continue;
            std::string path = j[key];
            if (out.insert(path).second && std::string_view(key) == "prefab")
                CollectPaths(nlohmann::json::parse(Read(kContent / path)), out);
        }
    }
    if (j.is_object() || j.is_array())
        for (const auto& item : j)
            CollectPaths(item, out);
}

TEST(PropsKit, TheShowroomShowsEveryModelPropAndPicture) {
    std::set<std::string> shown;
    CollectPaths(nlohmann::json::parse(Read(kContent / "scenes" / "Showroom.json")), shown);
    for (const levelgen::GeneratedFile& f : levelgen::PropsKitFiles())
        EXPECT_TRUE(shown.count(f.path))
            << f.path << " is not in the showroom: add it to content/scenes/Showroom.json";
    for (const char* folder : {"textures", "models"})
        for (const auto& e : fs::directory_iterator(kContent / folder)) {
            std::string path = std::string(folder) + "/" + e.path().filename().string();
            EXPECT_TRUE(shown.count(path))
                << path << " is not in the showroom: add it to content/scenes/Showroom.json";
        }
}

}  // namespace
