// The props kit's models, built from a few solids (prisms, boxes, a faceted ball) and
// written as OBJ text, and the prefabs that dress them in the game's pictures and colours.
#include "tools/props_kit.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>

namespace levelgen {
namespace {

constexpr double kPi = std::numbers::pi;

Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(Vec3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// How much sky a point this high above the ground sees: half at the foot, nearly all from
// a metre up. Multiplies the material's colour.
double FootShade(double y) {
    return 1 - 0.5 * std::exp(-y / 0.45);
}

// A model in the game's space (left-handed, y up, metres). Faces are given clockwise seen
// from outside, so (b - a) x (c - a) points out of the solid.
class ModelBuilder {
  public:
    // `metresPerRepeat`: how far a face runs before its picture repeats.
    explicit ModelBuilder(double metresPerRepeat = 2) : repeat_(metresPerRepeat) {}

    // A flat polygon; `shade` per corner, or the foot shade by height when empty.
    void Face(const std::vector<Vec3>& corners, std::vector<double> shade = {}) {
        Vec3 n = Cross(corners[1] - corners[0], corners[2] - corners[0]);
        double len = Length(n);
        if (len < 1e-12) return;  // a sliver (a prism closed to a point)
        n = n * (1 / len);
        Polygon p;
        p.normal = MakeNormal(n);
        for (size_t i = 0; i < corners.size(); ++i) {
            Vec3 c = corners[i];
            // The picture is laid on the face from the axis the face is most turned to.
            double u, v;
            if (std::abs(n.y) >= std::abs(n.x) && std::abs(n.y) >= std::abs(n.z)) {
                u = c.x, v = c.z;
            } else if (std::abs(n.x) >= std::abs(n.z)) {
                u = c.z, v = c.y;
            } else {
                u = c.x, v = c.y;
            }
            double s = shade.empty() ? FootShade(c.y) : shade[i];
            p.corners.push_back({MakePosition(c, s), MakeUv(u / repeat_, v / repeat_)});
        }
        polygons_.push_back(std::move(p));
    }

    // A solid of `sides` faces around the y axis from `y0` to `y1`, its radius going from
    // `r0` to `r1` (0 closes it to a point), turned by `turn` radians, centred at (x, z).
    void Prism(int sides, double y0, double y1, double r0, double r1, double turn = 0, double x = 0,
               double z = 0) {
        auto ring = [&](double y, double r) {
            std::vector<Vec3> out;
            for (int i = 0; i < sides; ++i) {
                double a = turn + 2 * kPi * i / sides;
                out.push_back({x + r * std::sin(a), y, z + r * std::cos(a)});
            }
            return out;
        };
        std::vector<Vec3> lo = ring(y0, r0), hi = ring(y1, r1);
        for (int i = 0; i < sides; ++i) {
            int j = (i + 1) % sides;
            if (r1 > 0) {
                Face({lo[i], lo[j], hi[j], hi[i]});
            } else {
                Face({lo[i], lo[j], hi[i]});
            }
        }
        Face(std::vector<Vec3>(lo.rbegin(), lo.rend()));
        if (r1 > 0) Face(hi);
    }

    // A box from `lo` to `hi`, its corners shaded by height unless `shade` is given (bottom
    // then top).
    void Box(Vec3 lo, Vec3 hi, double shadeBottom = -1, double shadeTop = -1) {
        auto s = [&](bool top) -> double {
            if (shadeBottom < 0) return -1;
            return top ? shadeTop : shadeBottom;
        };
        auto face = [&](std::vector<Vec3> c, std::vector<bool> top) {
            std::vector<double> shade;
            if (shadeBottom >= 0)
                for (bool t : top)
                    shade.push_back(s(t));
            Face(c, shade);
        };
        Vec3 a{lo.x, lo.y, lo.z}, b{hi.x, lo.y, lo.z}, c{hi.x, lo.y, hi.z}, d{lo.x, lo.y, hi.z};
        Vec3 e{lo.x, hi.y, lo.z}, f{hi.x, hi.y, lo.z}, g{hi.x, hi.y, hi.z}, h{lo.x, hi.y, hi.z};
        face({a, e, f, b}, {false, true, true, false});    // front (-z)
        face({b, f, g, c}, {false, true, true, false});    // right
        face({c, g, h, d}, {false, true, true, false});    // back
        face({d, h, e, a}, {false, true, true, false});    // left
        face({e, h, g, f}, {true, true, true, true});      // top
        face({a, b, c, d}, {false, false, false, false});  // bottom
    }

    // A profile in the xy plane (clockwise seen from -z) pulled along z from z0 to z1.
    void Extrude(const std::vector<std::pair<double, double>>& profile, double z0, double z1) {
        size_t n = profile.size();
        std::vector<Vec3> front, back;
        for (auto [x, y] : profile) {
            front.push_back({x, y, z0});
            back.push_back({x, y, z1});
        }
        for (size_t i = 0; i < n; ++i) {
            size_t j = (i + 1) % n;
            Face({front[i], back[i], back[j], front[j]});
        }
        // The ends as fans round the profile's middle: the profile need not be convex.
        Vec3 mid0{}, mid1{};
        for (size_t i = 0; i < n; ++i) {
            mid0 = mid0 + front[i] * (1.0 / static_cast<double>(n));
            mid1 = mid1 + back[i] * (1.0 / static_cast<double>(n));
        }
        for (size_t i = 0; i < n; ++i) {
            size_t j = (i + 1) % n;
            Face({mid0, front[i], front[j]});
            Face({mid1, back[j], back[i]});
        }
    }

    // A ball of flat facets: an icosahedron split once, each corner pushed in or out by
    // up to `jitter` of the radius (the same every run), squashed to `height` over `width`.
    void FacetedBall(double width, double height, double y, double jitter, uint32_t seed) {
        const double t = (1 + std::sqrt(5.0)) / 2;
        std::vector<Vec3> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                               {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                               {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
        std::vector<std::array<int, 3>> f = {
            {0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
            {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
            {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
        std::map<std::pair<int, int>, int> mid;
        auto middle = [&](int a, int b) {
            auto key = std::minmax(a, b);
            auto [it, fresh] = mid.try_emplace(key, static_cast<int>(v.size()));
            if (fresh) v.push_back((v[static_cast<size_t>(a)] + v[static_cast<size_t>(b)]) * 0.5);
            return it->second;
        };
        std::vector<std::array<int, 3>> split;
        for (auto [a, b, c] : f) {
            int ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
            split.push_back({a, ab, ca});
            split.push_back({b, bc, ab});
            split.push_back({c, ca, bc});
            split.push_back({ab, bc, ca});
        }
        uint32_t state = seed;
        for (Vec3& p : v) {
            state = state * 1664525u + 1013904223u;
            double r = 1 + jitter * ((state >> 8) / 16777216.0 * 2 - 1);
            p = p * (r / Length(p));
            p = {p.x * width / 2, y + p.y * height / 2, p.z * width / 2};
        }
        double lo = y - height / 2;
        for (auto [a, b, c] : split) {
            std::vector<Vec3> corners = {v[static_cast<size_t>(a)], v[static_cast<size_t>(b)],
                                         v[static_cast<size_t>(c)]};
            // The underside of a crown is in its own shade.
            std::vector<double> shade;
            for (const Vec3& p : corners)
                shade.push_back(0.62 + 0.38 * std::clamp((p.y - lo) / height, 0.0, 1.0));
            Face(corners, shade);
        }
    }

    // The OBJ text: positions with their shade, uvs, normals, then faces. z is mirrored
    // and every face turned round, the inverse of what the game's reader does.
    std::string Text(const std::string& title) const {
        std::string out = "# " + title + " (made by tools/props_kit.cpp)\n";
        std::map<Position, int> positions;
        std::map<Uv, int> uvs;
        std::map<Normal, int> normals;
        std::vector<std::string> faces;
        std::string vs, vts, vns;
        auto index = [](auto& table, const auto& key, std::string& lines, auto write) {
            auto [it, fresh] = table.try_emplace(key, static_cast<int>(table.size()) + 1);
            if (fresh) lines += write(key);
            return it->second;
        };
        for (const Polygon& p : polygons_) {
            int vn = index(normals, p.normal, vns, [](const Normal& n) {
                return fmt::format("vn {} {} {}\n", Num(n.x), Num(n.y), Num(-n.z));
            });
            std::string face = "f";
            for (size_t i = p.corners.size(); i-- > 0;) {
                const Corner& c = p.corners[i];
                int v = index(positions, c.position, vs, [](const Position& q) {
                    return fmt::format("v {} {} {} {} {} {}\n", Num(q.x), Num(q.y), Num(-q.z),
                                       Num(q.shade), Num(q.shade), Num(q.shade));
                });
                int vt = index(uvs, c.uv, vts, [](const Uv& t) {
                    return fmt::format("vt {} {}\n", Num(t.u), Num(t.v));
                });
                face += fmt::format(" {}/{}/{}", v, vt, vn);
            }
            faces.push_back(face + "\n");
        }
        out += vs + vts + vns;
        for (const std::string& f : faces)
            out += f;
        return out;
    }

  private:
    // Coordinates kept to a tenth of a millimetre, so the text is the same on every machine
    // and equal corners share one line.
    static long Q(double v) { return std::lround(v * 10000); }
    static std::string Num(long q) {
        if (q == 0) return "0";
        std::string s =
            fmt::format("{}{}.{:04}", q < 0 ? "-" : "", std::abs(q) / 10000, std::abs(q) % 10000);
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.') s.pop_back();
        return s;
    }
    struct Position {
        long x, y, z, shade;
        auto operator<=>(const Position&) const = default;
    };
    struct Uv {
        long u, v;
        auto operator<=>(const Uv&) const = default;
    };
    struct Normal {
        long x, y, z;
        auto operator<=>(const Normal&) const = default;
    };
    struct Corner {
        Position position;
        Uv uv;
    };
    struct Polygon {
        Normal normal;
        std::vector<Corner> corners;
    };
    static Position MakePosition(Vec3 p, double shade) {
        return {Q(p.x), Q(p.y), Q(p.z), Q(std::clamp(shade, 0.0, 1.0))};
    }
    static Uv MakeUv(double u, double v) { return {Q(u), Q(v)}; }
    static Normal MakeNormal(Vec3 n) { return {Q(n.x), Q(n.y), Q(n.z)}; }

    double repeat_;
    std::vector<Polygon> polygons_;
};

// ----- the models

std::string ArchPost() {
    ModelBuilder m;
    m.Prism(4, 0, 0.35, 0.62, 0.58, kPi / 4);    // foot
    m.Prism(4, 0.35, 4.8, 0.36, 0.33, kPi / 4);  // shaft, narrowing a little
    m.Prism(4, 4.8, 5.0, 0.42, 0.4, kPi / 4);    // cap
    return m.Text("arch post: 5 m");
}

std::string ArchBeam() {
    ModelBuilder m;
    // A bevelled bar across the road, 0.9 m high and 0.3 m deep, centred on its origin.
    const double h = 0.45, d = 0.15, b = 0.06;
    // The profile in the yz plane, round from the foot of the front face.
    std::vector<Vec3> ring = {{0, -h, -d + b}, {0, -h + b, -d}, {0, h - b, -d}, {0, h, -d + b},
                              {0, h, d - b},   {0, h - b, d},   {0, -h + b, d}, {0, -h, d - b}};
    for (size_t i = 0; i < ring.size(); ++i) {
        Vec3 a = ring[i], c = ring[(i + 1) % ring.size()];
        Vec3 a0 = a + Vec3{-0.5, 0, 0}, a1 = a + Vec3{0.5, 0, 0};
        Vec3 c0 = c + Vec3{-0.5, 0, 0}, c1 = c + Vec3{0.5, 0, 0};
        m.Face({a0, c0, c1, a1}, {1, 1, 1, 1});
    }
    std::vector<Vec3> left, right;
    for (const Vec3& p : ring) {
        left.push_back(p + Vec3{-0.5, 0, 0});
        right.push_back(p + Vec3{0.5, 0, 0});
    }
    std::vector<double> ones(ring.size(), 1.0);
    m.Face(std::vector<Vec3>(left.rbegin(), left.rend()), ones);
    m.Face(right, ones);
    return m.Text("arch beam: 1 m along x, 0.9 m high");
}

std::string LampPost() {
    ModelBuilder m;
    m.Prism(8, 0, 0.3, 0.22, 0.2, kPi / 8);               // foot
    m.Prism(8, 0.3, 4.4, 0.1, 0.07, kPi / 8);             // pole
    m.Box({-0.05, 4.3, -0.05}, {0.85, 4.4, 0.05}, 1, 1);  // arm over the shoulder (+x)
    m.Prism(6, 4.15, 4.45, 0.28, 0.16, 0, 0.85);          // shade over the bulb
    return m.Text("lamp post: 4.45 m, the arm toward +x");
}

std::string TreeTrunk() {
    ModelBuilder m(1.5);
    m.Prism(6, 0, 0.25, 0.32, 0.2, 0.3);  // root flare
    m.Prism(6, 0.25, 3.2, 0.2, 0.12, 0.3);
    return m.Text("tree trunk: 3.2 m");
}

std::string TreeCrown() {
    ModelBuilder m(3);
    m.FacetedBall(2.6, 2.8, 3.6, 0.12, 7);
    return m.Text("tree crown: 2.6 m across, centred 3.6 m up");
}

std::string PineCrown() {
    ModelBuilder m(3);
    // Three cones, each narrower and higher, their skirts in the shade of the one above.
    const double tiers[3][3] = {{1.6, 3.6, 1.3}, {2.7, 4.6, 1.0}, {3.7, 5.8, 0.7}};
    for (const auto& t : tiers)
        m.Prism(7, t[0], t[1], t[2], 0, 0.2);
    return m.Text("pine crown: three tiers up to 5.8 m");
}

std::string Barrier() {
    ModelBuilder m;
    // The sloped profile of a road barrier, 0.6 m at the foot, 0.8 m high, 3 m long.
    m.Extrude({{-0.3, 0},
               {-0.3, 0.08},
               {-0.12, 0.3},
               {-0.09, 0.8},
               {0.09, 0.8},
               {0.12, 0.3},
               {0.3, 0.08},
               {0.3, 0}},
              -1.5, 1.5);
    return m.Text("barrier: 3 m along z, 0.8 m high");
}

std::string Ramp() {
    ModelBuilder m;
    // A kicker 3 m wide rising 1.2 m over 4 m toward +z, on two sides of skirting.
    const double w = 1.5, l = 2, h = 1.2;
    m.Face({{-w, 0, -l}, {-w, h, l}, {w, h, l}, {w, 0, -l}});  // the slope
    m.Face({{w, 0, l}, {w, h, l}, {-w, h, l}, {-w, 0, l}});    // the back
    m.Face({{-w, 0, -l}, {-w, 0, l}, {-w, h, l}});             // the left side
    m.Face({{w, 0, -l}, {w, h, l}, {w, 0, l}});                // the right side
    m.Face({{-w, 0, -l}, {w, 0, -l}, {w, 0, l}, {-w, 0, l}});  // underneath
    return m.Text("ramp: 3 m wide, 4 m long, rising 1.2 m toward +z");
}

// A block one metre square of `floors` storeys (3 m each) under a low parapet; the windows
// are darker bands round each storey.
std::string Building(int floors) {
    ModelBuilder m(3);
    const double s = 0.5, storey = 3, top = floors * storey;
    for (int f = 0; f < floors; ++f) {
        double y = f * storey;
        // Wall below the windows, the window band, the lintel.
        const double bands[3][3] = {
            {y, y + 1.0, 1}, {y + 1.0, y + 2.3, 0.42}, {y + 2.3, y + storey, 1}};
        for (const auto& b : bands) {
            double lo = b[2] == 1 ? FootShade(b[0]) : b[2];
            double hi = b[2] == 1 ? FootShade(b[1]) : b[2];
            std::vector<double> shade = {lo, hi, hi, lo};
            m.Face({{-s, b[0], -s}, {-s, b[1], -s}, {s, b[1], -s}, {s, b[0], -s}}, shade);
            m.Face({{s, b[0], -s}, {s, b[1], -s}, {s, b[1], s}, {s, b[0], s}}, shade);
            m.Face({{s, b[0], s}, {s, b[1], s}, {-s, b[1], s}, {-s, b[0], s}}, shade);
            m.Face({{-s, b[0], s}, {-s, b[1], s}, {-s, b[1], -s}, {-s, b[0], -s}}, shade);
        }
    }
    // A parapet a little wider than the walls caps the roof.
    m.Box({-s - 0.02, top, -s - 0.02}, {s + 0.02, top + 0.5, s + 0.02}, 0.9, 1);
    return m.Text(fmt::format("building: {} storeys on a 1 m square", floors));
}

std::string BlobModel() {
    ModelBuilder m(8);
    // Rings out from the middle, darkest there; the edge is the ground's own colour.
    const double rings[4][2] = {{0, 0.5}, {0.2, 0.58}, {0.38, 0.82}, {0.5, 1}};
    const int segments = 16;
    const double y = 0.02;
    for (int r = 0; r + 1 < 4; ++r)
        for (int i = 0; i < segments; ++i) {
            double a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
            auto at = [&](double radius, double a) {
                return Vec3{radius * std::sin(a), y, radius * std::cos(a)};
            };
            double ri = rings[r][0], ro = rings[r + 1][0];
            double si = rings[r][1], so = rings[r + 1][1];
            if (ri == 0) {
                m.Face({at(0, 0), at(ro, a0), at(ro, a1)}, {si, so, so});
            } else {
                m.Face({at(ri, a0), at(ro, a0), at(ro, a1), at(ri, a1)}, {si, so, so, si});
            }
        }
    return m.Text("shadow blob: 1 m across, facing up");
}

// ----- the prefabs

Json Part(const std::string& name, const std::string& model, const std::string& texture,
          const std::string& color, Vec3 at = {}) {
    Json o = Object(name, at);
    Json r = Component("MeshRenderer");
    r["model"] = model;
    r["color"] = color;
    if (!texture.empty()) r["texture"] = texture;
    Add(o, r);
    return o;
}

Json BlobPart(double diameter) {
    Json o = Object("Blob", {}, {}, {diameter, 1, diameter});
    Json r = Component("MeshRenderer");
    r["model"] = kBlobModel;
    r["color"] = "#9bd06e";
    r["texture"] = "textures/grass.png";
    r["castShadows"] = false;
    Add(o, r);
    return o;
}

std::string PrefabText(Json root) {
    Json scene = {{"objects", Json::array({std::move(root)})}};
    return SceneText(scene);
}

struct BuildingKind {
    int floors;
};
constexpr BuildingKind kBuildings[] = {{2}, {4}, {8}};

}  // namespace

std::string BuildingPrefab(int floors) {
    return fmt::format("prefabs/props/building-{}.json", floors);
}

int BuildingFloors(double height) {
    int best = kBuildings[0].floors;
    for (const BuildingKind& b : kBuildings)
        if (std::abs(b.floors * 3 - height) < std::abs(best * 3 - height)) best = b.floors;
    return best;
}

Json Blob(double diameter, const std::string& groundTexture, const std::string& groundColor) {
    Json o = BlobPart(diameter);
    o["components"][0]["texture"] = groundTexture;
    o["components"][0]["color"] = groundColor;
    return o;
}

std::vector<GeneratedFile> PropsKitFiles() {
    std::vector<GeneratedFile> files = {
        {kArchPostModel, ArchPost()},
        {kArchBeamModel, ArchBeam()},
        {"models/lamp_post.obj", LampPost()},
        {"models/tree_trunk.obj", TreeTrunk()},
        {"models/tree_crown.obj", TreeCrown()},
        {"models/pine_crown.obj", PineCrown()},
        {"models/barrier.obj", Barrier()},
        {"models/ramp.obj", Ramp()},
        {kBlobModel, BlobModel()},
    };
    for (const BuildingKind& b : kBuildings)
        files.push_back({fmt::format("models/building_{}.obj", b.floors), Building(b.floors)});

    Json lamp = Object("Lamp");
    Child(lamp, BlobPart(1.6));
    Child(lamp, Part("Pole", "models/lamp_post.obj", "textures/metal.png", "#7d838c"));
    Json bulb = Shape("Bulb", "sphere", {0.85, 4.1, 0}, {}, {0.36, 0.36, 0.36}, "#fff2a8");
    bulb["components"][0]["shader"] = "Unlit";
    bulb["components"][0]["castShadows"] = false;
    Child(lamp, bulb);
    files.push_back({kLampPrefab, PrefabText(lamp)});

    auto tree = [&](const char* crown, const char* leaves) {
        Json t = Object("Tree");
        Child(t, BlobPart(3.4));
        Child(t, Part("Trunk", "models/tree_trunk.obj", "textures/wood.png", "#b08a6a"));
        Child(t, Part("Crown", crown, "textures/grass.png", leaves));
        return t;
    };
    files.push_back({kTreePrefab, PrefabText(tree("models/tree_crown.obj", "#7fc46a"))});
    files.push_back({kPinePrefab, PrefabText(tree("models/pine_crown.obj", "#5fa45a"))});

    Json barrier = Object("Barrier");
    Child(barrier, BlobPart(1.4));
    Json block = Part("Block", "models/barrier.obj", "textures/concrete.png", "#f0f0f0");
    Add(block, BoxCollider({0, 0.4, 0}, {0.6, 0.8, 3}));
    Child(barrier, block);
    files.push_back({kBarrierPrefab, PrefabText(barrier)});

    Json ramp = Object("Ramp");
    Child(ramp, Part("Deck", "models/ramp.obj", "textures/wood.png", "#e8c890"));
    files.push_back({kRampPrefab, PrefabText(ramp)});

    for (const BuildingKind& b : kBuildings) {
        Json building = Object("Building");
        Json body = Part("Block", fmt::format("models/building_{}.obj", b.floors),
                         "textures/concrete.png", "#d8d0c0");
        Add(body, BoxCollider({0, b.floors * 1.5, 0}, {1, b.floors * 3.0, 1}));
        Child(building, body);
        files.push_back({BuildingPrefab(b.floors), PrefabText(building)});
    }
    return files;
}

}  // namespace levelgen
