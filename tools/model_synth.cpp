// The vehicle models: lofted bodies, boxes and beams, wheels turned on a lathe.
#include "tools/model_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace modelgen {
namespace {

constexpr float kPi = 3.14159265358979f;

V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, float k) {
    return {a.x * k, a.y * k, a.z * k};
}
float Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
V3 Normalised(V3 v) {
    float len = std::sqrt(Dot(v, v));
    return len > 0 ? v * (1 / len) : v;
}
bool Same(V3 a, V3 b) {
    V3 d = a - b;
    return Dot(d, d) < 1e-10f;
}

// The polygon's normal by Newell's sum (sound for any corner order around a flat polygon).
V3 Normal(const std::vector<V3>& p) {
    V3 n;
    for (size_t i = 0; i < p.size(); ++i) {
        V3 a = p[i], b = p[(i + 1) % p.size()];
        n = n + Cross(a, b);
    }
    return n;
}

V3 Centre(const std::vector<V3>& p) {
    V3 c;
    for (V3 v : p)
        c = c + v * (1.0f / static_cast<float>(p.size()));
    return c;
}

class Builder {
  public:
    // A convex polygon facing away from `inside`; repeated corners fall away, and a polygon
    // left with no area is dropped.
    void Face(std::vector<V3> corners, Paint paint, V3 inside) {
        V3 centre = Centre(corners);
        Facing(std::move(corners), paint, centre - inside);
    }
    // The same, facing along `outward` rather than away from a point.
    void Facing(std::vector<V3> corners, Paint paint, V3 outward) {
        std::vector<V3> p;
        for (V3 c : corners)
            if (p.empty() || !Same(c, p.back())) p.push_back(c);
        while (p.size() > 1 && Same(p.front(), p.back()))
            p.pop_back();
        if (p.size() < 3) return;
        V3 n = Normal(p);
        if (Dot(n, n) < 1e-10f) return;
        if (Dot(n, outward) < 0) std::reverse(p.begin(), p.end());
        model_.faces.push_back({std::move(p), paint});
    }

    // Rings of corners (same count, each flat and convex) joined side by side; the end rings
    // are capped. `paint(segment, side)` colours the band between ring `segment` and the next
    // on the side from corner `side` to the next; `cap` colours both ends.
    template <class PaintOf>
    void Loft(const std::vector<std::vector<V3>>& rings, PaintOf paint, Paint cap) {
        for (size_t r = 0; r + 1 < rings.size(); ++r) {
            const auto &a = rings[r], &b = rings[r + 1];
            V3 inside = (Centre(a) + Centre(b)) * 0.5f;
            for (size_t i = 0; i < a.size(); ++i) {
                size_t j = (i + 1) % a.size();
                Face({a[i], a[j], b[j], b[i]}, paint(r, i), inside);
            }
        }
        Face(rings.front(), cap, Centre(rings[1]));
        Face(rings.back(), cap, Centre(rings[rings.size() - 2]));
    }

    void Box(V3 lo, V3 hi, Paint paint) {
        auto ring = [&](float z) {
            return std::vector<V3>{
                {lo.x, lo.y, z}, {lo.x, hi.y, z}, {hi.x, hi.y, z}, {hi.x, lo.y, z}};
        };
        Loft(
            {ring(lo.z), ring(hi.z)}, [&](size_t, size_t) { return paint; }, paint);
    }

    // A square bar `thickness` across from `a` to `b`.
    void Beam(V3 a, V3 b, float thickness, Paint paint) {
        V3 along = Normalised(b - a);
        V3 side = Normalised(Cross(along, std::fabs(along.y) > 0.9f ? V3{1, 0, 0} : V3{0, 1, 0}));
        V3 up = Cross(side, along);
        float h = thickness / 2;
        auto ring = [&](V3 c) {
            return std::vector<V3>{c + (side + up) * h, c + (side - up) * h, c - (side + up) * h,
                                   c - (side - up) * h};
        };
        Loft(
            {ring(a), ring(b)}, [&](size_t, size_t) { return paint; }, paint);
    }

    // A ball of `rings` bands from pole to pole and `segments` around.
    void Ball(V3 centre, V3 radii, int rings, int segments, Paint paint) {
        std::vector<std::vector<V3>> loft;
        for (int r = 0; r <= rings; ++r) {
            float t = kPi * static_cast<float>(r) / static_cast<float>(rings);
            std::vector<V3> ring;
            for (int s = 0; s < segments; ++s) {
                float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
                ring.push_back(centre + V3{radii.x * std::sin(t) * std::cos(a),
                                           -radii.y * std::cos(t),
                                           radii.z * std::sin(t) * std::sin(a)});
            }
            loft.push_back(ring);
        }
        // The pole rings are single points: their bands are triangles, and their caps vanish.
        for (int r = 0; r < rings; ++r) {
            V3 inside = centre;
            for (int s = 0; s < segments; ++s) {
                int t = (s + 1) % segments;
                Face({loft[r][s], loft[r][t], loft[r + 1][t], loft[r + 1][s]}, paint, inside);
            }
        }
    }

    Model Take() { return std::move(model_); }

  private:
    Model model_;
};

// ------------------------------------------------------------------ cars

// One cut across a car's lower body at `z`: the bottom (raised over the wheels), the widest
// point at mid height and the shoulder under the windows; `stripes` are the x of the lines
// that split the top (half widths, inner first) so a stripe can be painted along it.
struct Station {
    float z, bottom, top, bottomHalf, midHalf, topHalf;
};

std::vector<V3> Section(const Station& s, const std::vector<float>& stripes) {
    const float mid = s.bottom + (s.top - s.bottom) * 0.55f;
    std::vector<V3> p{
        {-s.bottomHalf, s.bottom, s.z}, {-s.midHalf, mid, s.z}, {-s.topHalf, s.top, s.z}};
    for (auto it = stripes.rbegin(); it != stripes.rend(); ++it)
        p.push_back({-*it, s.top, s.z});
    for (float x : stripes)
        p.push_back({x, s.top, s.z});
    p.insert(p.end(),
             {{s.topHalf, s.top, s.z}, {s.midHalf, mid, s.z}, {s.bottomHalf, s.bottom, s.z}});
    return p;
}

struct CarShape {
    Paint body;
    std::vector<Station> stations;  // front to back
    explicit CarShape(std::vector<Station> s) : stations(std::move(s)) {}
    float wheelZ[2];  // front and rear axles
    float hubY, archRadius;
    std::vector<float> stripes;  // half widths splitting the top
    float stripeFrom, stripeTo;  // z range of the painted stripes (front > back)
    // The greenhouse: its foot on the body and its roof, each from front z to back z.
    float footY, footFront, footBack, footHalf;
    float roofY, roofFront, roofBack, roofHalf;
};

// Stations with the bottom arched over the wheels: extra cuts where an arch begins, ends and
// in between, so the side shows a round wheel opening.
std::vector<Station> Arched(const CarShape& c) {
    std::vector<float> zs;
    for (const Station& s : c.stations)
        zs.push_back(s.z);
    for (float w : c.wheelZ)
        for (float k : {-1.0f, -0.8f, -0.5f, 0.0f, 0.5f, 0.8f, 1.0f})
            zs.push_back(w + k * c.archRadius);
    std::sort(zs.begin(), zs.end(), [](float a, float b) { return a > b; });
    zs.erase(std::unique(zs.begin(), zs.end(),
                         [](float a, float b) { return std::fabs(a - b) < 1e-4f; }),
             zs.end());
    std::vector<Station> out;
    for (float z : zs) {
        if (z > c.stations.front().z || z < c.stations.back().z) continue;
        // The cut between the two given stations around z.
        size_t i = 0;
        while (i + 2 < c.stations.size() && c.stations[i + 1].z > z)
            ++i;
        const Station &a = c.stations[i], &b = c.stations[i + 1];
        float t = (a.z - z) / (a.z - b.z);
        auto lerp = [&](float Station::*f) { return a.*f + (b.*f - a.*f) * t; };
        Station s{z,
                  lerp(&Station::bottom),
                  lerp(&Station::top),
                  lerp(&Station::bottomHalf),
                  lerp(&Station::midHalf),
                  lerp(&Station::topHalf)};
        for (float w : c.wheelZ) {
            float d = std::fabs(z - w);
            if (d < c.archRadius)
                s.bottom =
                    std::max(s.bottom, c.hubY + std::sqrt(c.archRadius * c.archRadius - d * d));
        }
        s.bottom = std::min(s.bottom, s.top - 0.08f);
        out.push_back(s);
    }
    return out;
}

void CarBody(Builder& b, const CarShape& c) {
    const std::vector<Station> stations = Arched(c);
    std::vector<std::vector<V3>> rings;
    for (const Station& s : stations)
        rings.push_back(Section(s, c.stripes));
    const size_t sides = rings[0].size();
    const size_t top = 2, bottom = sides - 1;  // the sides from the left shoulder, and the floor
    b.Loft(
        rings,
        [&](size_t segment, size_t side) {
            if (side == bottom) return Paint::Trim;
            const float z = (stations[segment].z + stations[segment + 1].z) / 2;
            // The stripes: every other band across the top, inside the z range.
            if (side > top && side + 1 < sides - 3 && (side - top) % 2 == 1 && z <= c.stripeFrom &&
                z >= c.stripeTo)
                return Paint::White;
            return c.body;
        },
        c.body);

    // The greenhouse: glass all round, a roof of the body's colour.
    const float y0 = c.footY, y1 = c.roofY;
    std::vector<V3> foot{{-c.footHalf, y0, c.footFront},
                         {c.footHalf, y0, c.footFront},
                         {c.footHalf, y0, c.footBack},
                         {-c.footHalf, y0, c.footBack}};
    std::vector<V3> roof{{-c.roofHalf, y1, c.roofFront},
                         {c.roofHalf, y1, c.roofFront},
                         {c.roofHalf, y1, c.roofBack},
                         {-c.roofHalf, y1, c.roofBack}};
    V3 inside = (Centre(foot) + Centre(roof)) * 0.5f;
    for (size_t i = 0; i < 4; ++i) {
        size_t j = (i + 1) % 4;
        b.Face({foot[i], foot[j], roof[j], roof[i]}, Paint::Glass, inside);
    }
    b.Face(roof, c.body, inside);
    b.Face(foot, c.body, inside);  // hidden in the body; it closes the solid
    // A roof panel a little proud of the glass, and the pillars between the panes.
    b.Box({-c.roofHalf - 0.02f, y1 - 0.005f, c.roofBack - 0.03f},
          {c.roofHalf + 0.02f, y1 + 0.04f, c.roofFront + 0.03f}, c.body);
    for (float x : {-1.0f, 1.0f}) {
        b.Beam({x * c.footHalf, y0, c.footFront}, {x * c.roofHalf, y1, c.roofFront}, 0.06f, c.body);
        b.Beam({x * c.footHalf, y0, c.footBack}, {x * c.roofHalf, y1, c.roofBack}, 0.07f, c.body);
        const float midFoot = (c.footFront + c.footBack) / 2,
                    midRoof = (c.roofFront + c.roofBack) / 2;
        b.Beam({x * (c.footHalf + 0.01f), y0, midFoot}, {x * (c.roofHalf + 0.01f), y1, midRoof},
               0.05f, c.body);
    }
}

// Pairs of boxes mirrored across the car's middle.
void Pair(Builder& b, V3 lo, V3 hi, Paint paint) {
    b.Box(lo, hi, paint);
    b.Box({-hi.x, lo.y, lo.z}, {-lo.x, hi.y, hi.z}, paint);
}

}  // namespace

Model PedalCar() {
    Builder b;
    //       z      bottom top    bottom mid   top half widths
    CarShape c({{1.97f, 0.36f, 0.72f, 0.66f, 0.72f, 0.64f},
                {1.85f, 0.34f, 0.80f, 0.74f, 0.80f, 0.72f},
                {0.75f, 0.34f, 0.91f, 0.77f, 0.82f, 0.74f},
                {-1.55f, 0.34f, 0.92f, 0.77f, 0.82f, 0.74f},
                {-1.85f, 0.34f, 0.90f, 0.74f, 0.80f, 0.72f},
                {-1.97f, 0.38f, 0.86f, 0.68f, 0.74f, 0.66f}});
    c.body = Paint::Red;
    c.wheelZ[0] = 1.3f, c.wheelZ[1] = -1.25f;
    c.hubY = 0.35f, c.archRadius = 0.42f;
    c.stripes = {0.12f};
    c.stripeFrom = 1.97f, c.stripeTo = 0.75f;
    c.footY = 0.9f, c.footFront = 0.75f, c.footBack = -1.5f, c.footHalf = 0.72f;
    c.roofY = 1.36f, c.roofFront = 0.02f, c.roofBack = -1.2f, c.roofHalf = 0.6f;
    CarBody(b, c);
    b.Box({-0.82f, 0.34f, 1.9f}, {0.82f, 0.52f, 2.02f}, Paint::Trim);     // front bumper
    b.Box({-0.82f, 0.36f, -2.02f}, {0.82f, 0.54f, -1.9f}, Paint::Trim);   // rear bumper
    b.Box({-0.36f, 0.54f, 1.9f}, {0.36f, 0.68f, 1.985f}, Paint::Chrome);  // grille
    Pair(b, {0.42f, 0.56f, 1.88f}, {0.66f, 0.68f, 1.99f}, Paint::Lamp);
    Pair(b, {0.46f, 0.64f, -1.99f}, {0.68f, 0.78f, -1.9f}, Paint::Tail);
    Pair(b, {0.74f, 0.94f, 0.5f}, {0.9f, 1.04f, 0.6f}, Paint::Red);     // mirrors
    Pair(b, {0.76f, 0.34f, 0.9f}, {0.8f, 0.42f, -0.85f}, Paint::Trim);  // sills
    return b.Take();
}

Model KeyboardCar() {
    Builder b;
    CarShape c({{2.15f, 0.36f, 0.62f, 0.74f, 0.8f, 0.7f},
                {2.0f, 0.33f, 0.72f, 0.82f, 0.88f, 0.8f},
                {0.62f, 0.33f, 0.82f, 0.84f, 0.89f, 0.78f},
                {-1.6f, 0.33f, 0.84f, 0.84f, 0.89f, 0.78f},
                {-2.0f, 0.33f, 0.84f, 0.82f, 0.87f, 0.78f},
                {-2.15f, 0.38f, 0.8f, 0.76f, 0.8f, 0.72f}});
    c.body = Paint::Blue;
    c.wheelZ[0] = 1.35f, c.wheelZ[1] = -1.3f;
    c.hubY = 0.35f, c.archRadius = 0.41f;
    c.stripes = {0.12f, 0.26f};
    c.stripeFrom = 2.15f, c.stripeTo = -2.15f;
    c.footY = 0.8f, c.footFront = 0.62f, c.footBack = -1.85f, c.footHalf = 0.74f;
    c.roofY = 1.18f, c.roofFront = -0.1f, c.roofBack = -0.95f, c.roofHalf = 0.6f;
    CarBody(b, c);
    b.Box({-0.85f, 0.3f, 2.02f}, {0.85f, 0.36f, 2.24f}, Paint::Trim);     // splitter
    b.Box({-0.5f, 0.42f, 2.05f}, {0.5f, 0.56f, 2.17f}, Paint::Trim);      // intake
    b.Box({-0.86f, 0.36f, -2.2f}, {0.86f, 0.56f, -2.08f}, Paint::Trim);   // rear bumper
    b.Box({-0.82f, 0.98f, -2.16f}, {0.82f, 1.03f, -1.84f}, Paint::Trim);  // wing
    Pair(b, {0.52f, 0.8f, -2.06f}, {0.58f, 0.99f, -1.94f}, Paint::Trim);  // wing posts
    Pair(b, {0.8f, 0.98f, -2.16f}, {0.84f, 1.12f, -1.84f}, Paint::Blue);  // wing ends
    Pair(b, {0.44f, 0.61f, 2.0f}, {0.78f, 0.7f, 2.12f}, Paint::Lamp);
    Pair(b, {0.52f, 0.38f, 2.1f}, {0.68f, 0.46f, 2.18f}, Paint::Amber);  // fog lights
    Pair(b, {0.42f, 0.62f, -2.19f}, {0.8f, 0.72f, -2.1f}, Paint::Tail);
    Pair(b, {0.28f, 0.38f, -2.28f}, {0.42f, 0.48f, -2.1f}, Paint::Chrome);  // exhausts
    Pair(b, {0.84f, 0.3f, 0.9f}, {0.9f, 0.42f, -0.86f}, Paint::Trim);       // side skirts
    Pair(b, {0.74f, 0.84f, 0.36f}, {0.9f, 0.93f, 0.46f}, Paint::Blue);      // mirrors
    return b.Take();
}

Model Motorbike() {
    Builder b;
    // The bike: frame, engine, tank, seat and tail, forks and bars.
    b.Box({-0.15f, 0.36f, -0.22f}, {0.15f, 0.64f, 0.22f}, Paint::Metal);  // engine
    b.Box({-0.17f, 0.6f, -0.02f}, {0.17f, 0.74f, 0.2f}, Paint::Chrome);   // cylinder head
    b.Beam({0, 0.98f, 0.5f}, {0, 0.58f, -0.2f}, 0.07f, Paint::Metal);     // down tube
    b.Beam({0, 0.98f, 0.5f}, {0, 0.86f, -0.62f}, 0.06f, Paint::Metal);    // top tube
    b.Beam({0, 0.42f, -0.15f}, {0, 0.32f, -0.72f}, 0.08f, Paint::Metal);  // swing arm
    auto tank = [](float z, float half, float lo, float hi) {
        return std::vector<V3>{
            {-half, lo, z},       {-half * 1.1f, (lo + hi) / 2, z}, {-half * 0.7f, hi, z},
            {half * 0.7f, hi, z}, {half * 1.1f, (lo + hi) / 2, z},  {half, lo, z}};
    };
    b.Loft(
        {tank(0.5f, 0.1f, 0.84f, 0.96f), tank(0.32f, 0.17f, 0.76f, 1.02f),
         tank(0.02f, 0.14f, 0.78f, 0.96f)},
        [](size_t, size_t side) { return side == 2 ? Paint::White : Paint::Red; }, Paint::Red);
    b.Box({-0.13f, 0.84f, -0.56f}, {0.13f, 0.93f, 0.04f}, Paint::Black);  // seat
    b.Loft(
        {tank(-0.5f, 0.12f, 0.84f, 0.98f), tank(-0.86f, 0.06f, 0.9f, 0.98f)},
        [](size_t, size_t) { return Paint::Red; }, Paint::Red);  // tail
    b.Box({-0.06f, 0.89f, -0.88f}, {0.06f, 0.95f, -0.85f}, Paint::Tail);
    for (float x : {-0.08f, 0.08f})
        b.Beam({x, 0.3f, 0.73f}, {x, 1.0f, 0.53f}, 0.05f, Paint::Chrome);        // fork legs
    b.Box({-0.08f, 0.62f, 0.5f}, {0.08f, 0.67f, 0.92f}, Paint::Red);             // mudguard
    b.Beam({-0.36f, 1.03f, 0.48f}, {0.36f, 1.03f, 0.48f}, 0.04f, Paint::Black);  // bars
    b.Box({-0.11f, 0.82f, 0.58f}, {0.11f, 1.0f, 0.64f}, Paint::Metal);           // lamp housing
    b.Box({-0.08f, 0.85f, 0.63f}, {0.08f, 0.97f, 0.67f}, Paint::Lamp);
    b.Beam({0.16f, 0.42f, 0.12f}, {0.18f, 0.52f, -0.78f}, 0.07f, Paint::Chrome);  // exhaust
    // The rider, leaning onto the bars.
    b.Beam({0, 0.98f, -0.3f}, {0, 1.42f, -0.06f}, 0.3f, Paint::Suit);      // body
    b.Box({-0.2f, 1.3f, -0.16f}, {0.2f, 1.46f, 0.04f}, Paint::Suit);       // shoulders
    b.Ball({0, 1.62f, 0.02f}, {0.15f, 0.15f, 0.16f}, 5, 8, Paint::White);  // helmet
    b.Box({-0.1f, 1.57f, 0.12f}, {0.1f, 1.66f, 0.18f}, Paint::Black);      // visor
    for (float x : {-1.0f, 1.0f}) {
        b.Beam({x * 0.2f, 1.38f, -0.06f}, {x * 0.3f, 1.05f, 0.44f}, 0.09f, Paint::Suit);  // arm
        b.Beam({x * 0.13f, 0.98f, -0.26f}, {x * 0.17f, 0.88f, 0.16f}, 0.13f,
               Paint::Black);                                                              // thigh
        b.Beam({x * 0.17f, 0.88f, 0.16f}, {x * 0.18f, 0.5f, 0.02f}, 0.11f, Paint::Black);  // shin
    }
    return b.Take();
}

namespace {

// A wheel turned about x: the tyre's tread and shoulders, its walls, and a rim set in on each
// side whose spokes are the sectors `spoke(i)` says, dark gaps between them.
template <class Spoke>
Model Wheel(int segments, float width, float rimRadius, Paint rim, Spoke spoke, float hub) {
    Builder b;
    const float r = 0.5f, shoulder = 0.46f, w = width / 2, inset = std::min(0.06f, width * 0.2f);
    auto at = [&](float x, float radius, int i) {
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        return V3{x, radius * std::cos(a), radius * std::sin(a)};
    };
    const V3 middle{0, 0, 0};
    for (int i = 0; i < segments; ++i) {
        int j = i + 1;
        // The tyre, across from the left wall to the right.
        const float profile[][2] = {{-w, rimRadius}, {-w, shoulder}, {-w * 0.7f, r},
                                    {w * 0.7f, r},   {w, shoulder},  {w, rimRadius}};
        for (int k = 0; k + 1 < 6; ++k)
            b.Face(
                {at(profile[k][0], profile[k][1], i), at(profile[k + 1][0], profile[k + 1][1], i),
                 at(profile[k + 1][0], profile[k + 1][1], j), at(profile[k][0], profile[k][1], j)},
                Paint::Tyre, middle);
        for (float side : {-1.0f, 1.0f}) {
            const float face = side * (w - inset);
            // The rim's lip from the tyre's wall down to the face, then the face.
            b.Facing({at(side * w, rimRadius, i), at(face, rimRadius * 0.96f, i),
                      at(face, rimRadius * 0.96f, j), at(side * w, rimRadius, j)},
                     rim, {side, 0, 0});
            b.Face({at(face, rimRadius * 0.96f, i), at(face, hub, i), at(face, hub, j),
                    at(face, rimRadius * 0.96f, j)},
                   spoke(i) ? rim : Paint::Hub, middle);
        }
    }
    for (float side : {-1.0f, 1.0f}) {
        std::vector<V3> centre;
        for (int i = 0; i < segments; ++i)
            centre.push_back(at(side * (w - inset * 0.5f), hub, i));
        b.Face(centre, rim, middle);
        // The hub stands out of the rim's face: its sides.
        for (int i = 0; i < segments; ++i)
            b.Face({at(side * (w - inset), hub, i), at(side * (w - inset * 0.5f), hub, i),
                    at(side * (w - inset * 0.5f), hub, i + 1), at(side * (w - inset), hub, i + 1)},
                   rim, middle);
    }
    return b.Take();
}

}  // namespace

Model CarWheel() {
    return Wheel(
        20, 0.41f, 0.33f, Paint::Silver, [](int i) { return i % 4 < 2; }, 0.1f);
}

Model SportWheel() {
    return Wheel(
        16, 0.39f, 0.34f, Paint::Gold, [](int i) { return i % 4 == 0; }, 0.09f);
}

Model BikeWheel() {
    return Wheel(
        24, 0.22f, 0.4f, Paint::Silver, [](int i) { return i % 4 == 0; }, 0.08f);
}

// ------------------------------------------------------------------ files

namespace {
struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kPalette[kPaints] = {
    {0xd8, 0x32, 0x2a},  // red
    {0x1f, 0x4f, 0xa8},  // blue
    {0x2b, 0x2b, 0x2e},  // trim
    {0x2c, 0x41, 0x56},  // glass
    {0xff, 0xf6, 0xd0},  // lamp
    {0xff, 0x2a, 0x1a},  // tail
    {0xc9, 0xcc, 0xd1},  // chrome
    {0x26, 0x26, 0x28},  // tyre
    {0xb8, 0xbc, 0xc4},  // silver
    {0xd9, 0xb4, 0x3a},  // gold
    {0xf4, 0xf4, 0xf4},  // white
    {0xff, 0xd2, 0x3a},  // amber
    {0x2b, 0x5f, 0xa8},  // suit
    {0x1c, 0x1c, 0x1e},  // black
    {0x4a, 0x4f, 0x57},  // metal
    {0x3a, 0x3c, 0x40},  // hub
};
// Numbers as the files hold them: four decimals, and never "-0".
std::string Number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(v));
    std::string s = text;
    if (s == "-0.0000") s = "0.0000";
    return s;
}
}  // namespace

V3 Colour(Paint paint) {
    const Rgb& c = kPalette[static_cast<int>(paint)];
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
}

std::string ToObj(const Model& model, const std::string& title) {
    std::string out =
        "# " + title + "\n# Made by tools/gen_models: each corner carries its face's colour.\n";
    std::map<std::string, int> positions, normals;
    std::string body;
    // Right-handed in the file: z mirrored (the reader mirrors it back).
    auto text = [](V3 v) { return Number(v.x) + " " + Number(v.y) + " " + Number(-v.z); };
    auto index = [&](std::map<std::string, int>& seen, const char* kind, const std::string& key) {
        auto [it, added] = seen.try_emplace(key, static_cast<int>(seen.size()) + 1);
        if (added) out += std::string(kind) + " " + key + "\n";
        return it->second;
    };
    for (const Face& f : model.faces) {
        const int n = index(normals, "vn", text(Normalised(Normal(f.corners))));
        const V3 c = Colour(f.paint);
        const std::string colour = " " + Number(c.x) + " " + Number(c.y) + " " + Number(c.z);
        std::string line = "f";
        // Mirroring turns the corners' order round; reversed, they are counter-clockwise again.
        for (auto it = f.corners.rbegin(); it != f.corners.rend(); ++it)
            line += " " + std::to_string(index(positions, "v", text(*it) + colour)) + "//" +
                    std::to_string(n);
        body += line + "\n";
    }
    return out + body;
}

const std::vector<Recipe>& Recipes() {
    static const std::vector<Recipe> recipes = {
        {"pedal_car.obj", PedalCar, "The pedal car: a red hatchback"},
        {"keyboard_car.obj", KeyboardCar, "The keyboard car: a blue coupe with a wing"},
        {"motorbike.obj", Motorbike, "The motorbike and its rider"},
        {"car_wheel.obj", CarWheel, "A car wheel with silver five-spoke rims, diameter 1"},
        {"sport_wheel.obj", SportWheel, "A wheel with gold cross-spoke rims, diameter 1"},
        {"bike_wheel.obj", BikeWheel, "A narrow motorbike wheel, diameter 1"},
    };
    return recipes;
}

}  // namespace modelgen
