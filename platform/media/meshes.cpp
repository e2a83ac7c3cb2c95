// The procedural meshes of mesh renderers. Every triangle is wound clockwise as seen from
// the side its normal faces (the renderer culls the other side).
#include <array>
#include <cmath>

#include "engine/rendering.h"

namespace engine {
namespace {

// Collects a mesh whose positions, normals and texture coordinates are parallel lists under one
// index, so vertices are added only through Vertex, which grows all three together.
class MeshBuilder {
  public:
    // Never merges: a corner shared by two flat faces is added once for each, because its normals
    // differ and the edge should stay hard.
    uint32_t Vertex(Vector3 p, Vector3 n, Vector2 uv) {
        mesh_.vertices.push_back(p);
        mesh_.normals.push_back(n);
        mesh_.uvs.push_back(uv);
        return static_cast<uint32_t>(mesh_.vertices.size() - 1);
    }
    // A triangle of existing vertices, turned so that it faces `outward`.
    void Triangle(uint32_t a, uint32_t b, uint32_t c, Vector3 outward) {
        const auto& v = mesh_.vertices;
        // Callers need not care about corner order. For (0,0,0), (1,0,0), (0,0,1) facing up, the
        // cross product is (0,-1,0), which points away from `outward`, so the last two are
        // swapped.
        if (Dot(Cross(v[b] - v[a], v[c] - v[a]), outward) < 0) std::swap(b, c);
        mesh_.indices.insert(mesh_.indices.end(), {a, b, c});
    }
    // A flat polygon (convex, corners in order around it) with its own vertices, facing
    // away from `inside` (a point inside the convex shape).
    void Face(std::initializer_list<Vector3> corners, std::initializer_list<Vector2> uvs,
              Vector3 inside = {}) {
        std::vector<Vector3> p(corners);
        std::vector<Vector2> t(uvs);
        // The first three corners set the plane, so they must not lie on one line, and there must
        // be a texture coordinate for each corner.
        Vector3 n = Cross(p[1] - p[0], p[2] - p[0]).Normalized();
        Vector3 centre;
        for (Vector3 c : p)
            centre += c / static_cast<float>(p.size());
        // If the centre of the polygon equals `inside`, the product is 0 and the normal stays as
        // the corner order gives it; Plane relies on this.
        if (Dot(n, centre - inside) < 0) n = -n;
        uint32_t first = Vertex(p[0], n, t[0]);
        for (size_t i = 1; i < p.size(); ++i)
            Vertex(p[i], n, t[i]);
        // A fan round the first corner: four corners give 0, 1, 2 and 0, 2, 3. It counts on the
        // vertices above having consecutive indices.
        for (uint32_t i = 1; i + 1 < p.size(); ++i)
            Triangle(first, first + i, first + i + 1, n);
    }
    // Moves the mesh out, so it is the last call on a builder.
    Mesh Take() { return std::move(mesh_); }

  private:
    Mesh mesh_;
};

// In the order Face gets its corners: up the first side, across, and down the other.
constexpr std::initializer_list<Vector2> kQuadUv = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

}  // namespace

Mesh Mesh::Box() {
    MeshBuilder b;
    const float h = 0.5f;
    for (int axis = 0; axis < 3; ++axis)
        for (float s : {-h, h}) {
            // Corners of the face at coordinate `s` on `axis`, in order around it.
            auto at = [&](float u, float v) {
                Vector3 p;
                float* c = &p.x;
                c[axis] = s;
                // The other two axes follow in a cycle: on axis 1, u goes to z and v to x.
                c[(axis + 1) % 3] = u;
                c[(axis + 2) % 3] = v;
                return p;
            };
            // The default inside point is the centre of the box, so both faces of an axis turn
            // outward although their corners run the same way.
            b.Face({at(-h, -h), at(-h, h), at(h, h), at(h, -h)}, kQuadUv);
        }
    return b.Take();
}

Mesh Mesh::Plane() {
    MeshBuilder b;
    // The centre is the origin, which is also the default inside point, so the corner order alone
    // makes the normal (0, 1, 0). Reversing the corners would turn the plane face down.
    b.Face({{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}}, kQuadUv);
    return b.Take();
}

Mesh Mesh::Wedge() {
    MeshBuilder b;
    const float h = 0.5f;
    Vector3 bl{-h, -h, h}, br{h, -h, h};                                     // front, on the ground
    Vector3 kbl{-h, -h, -h}, kbr{h, -h, -h}, ktl{-h, h, -h}, ktr{h, h, -h};  // back
    // The origin won't do as the inside point: it lies on the slope, whose facing would then be
    // undecided.
    Vector3 inside{0, -h / 3, -h / 3};              // the centroid of the cross-section triangle
    b.Face({bl, kbl, kbr, br}, kQuadUv, inside);    // base
    b.Face({kbl, ktl, ktr, kbr}, kQuadUv, inside);  // back wall
    b.Face({bl, ktl, ktr, br}, kQuadUv, inside);    // slope
    b.Face({bl, kbl, ktl}, {{1, 0}, {0, 0}, {0, 1}}, inside);  // sides
    b.Face({br, kbr, ktr}, {{0, 0}, {1, 0}, {1, 1}}, inside);
    return b.Take();
}

Mesh Mesh::Cylinder(int segments) {
    // Fewer than three segments would enclose no volume.
    segments = std::max(3, segments);
    MeshBuilder b;
    const float r = 0.5f, h = 0.5f;
    auto rim = [&](int i) {
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        return Vector3{std::cos(a) * r, 0, std::sin(a) * r};
    };
    // Each segment has its own ten vertices, four on the side and three on each cap. The last one
    // can thus end at u = 1 instead of sharing the first one's u = 0, which would run the texture
    // backwards across it.
    for (int i = 0; i < segments; ++i) {
        Vector3 p0 = rim(i), p1 = rim(i + 1);
        float u0 = static_cast<float>(i) / segments, u1 = static_cast<float>(i + 1) / segments;
        // Normals point straight out from the axis at each edge, equal on both neighbouring
        // segments, so the side is shaded round although it is flat.
        Vector3 n0 = p0.Normalized(), n1 = p1.Normalized();
        uint32_t a = b.Vertex(p0 + Vector3{0, -h, 0}, n0, {u0, 0});
        uint32_t c = b.Vertex(p0 + Vector3{0, h, 0}, n0, {u0, 1});
        uint32_t d = b.Vertex(p1 + Vector3{0, h, 0}, n1, {u1, 1});
        uint32_t e = b.Vertex(p1 + Vector3{0, -h, 0}, n1, {u1, 0});
        Vector3 out = (p0 + p1).Normalized();
        b.Triangle(a, c, d, out);
        b.Triangle(a, d, e, out);
        for (float y : {-h, h}) {
            Vector3 n{0, y > 0 ? 1.0f : -1.0f, 0};
            uint32_t centre = b.Vertex({0, y, 0}, n, {0.5f, 0.5f});
            // With a radius of 0.5, adding 0.5 maps the rim into 0..1, so the cap shows a disc cut
            // from the texture.
            uint32_t q0 = b.Vertex(p0 + Vector3{0, y, 0}, n, {0.5f + p0.x, 0.5f + p0.z});
            uint32_t q1 = b.Vertex(p1 + Vector3{0, y, 0}, n, {0.5f + p1.x, 0.5f + p1.z});
            b.Triangle(centre, q0, q1, n);
        }
    }
    return b.Take();
}

Mesh Mesh::Sphere(int rings, int segments) {
    rings = std::max(2, rings);
    segments = std::max(3, segments);
    MeshBuilder b;
    std::vector<uint32_t> grid;
    // Both loops include their end: the last column repeats the positions of the first with u = 1,
    // and each pole is repeated for each column. Two rings and three segments give 3 x 4 = 12
    // vertices.
    for (int ring = 0; ring <= rings; ++ring) {
        float v = static_cast<float>(ring) / rings, polar = v * kPi;
        for (int seg = 0; seg <= segments; ++seg) {
            float u = static_cast<float>(seg) / segments, az = u * 2 * kPi;
            // Ring 0 is the bottom pole, at y = -1, and the rings climb to the top.
            Vector3 n{std::sin(polar) * std::cos(az), -std::cos(polar),
                      std::sin(polar) * std::sin(az)};
            grid.push_back(b.Vertex(n * 0.5f, n, {u, v}));
        }
    }
    auto at = [&](int ring, int seg) { return grid[ring * (segments + 1) + seg]; };
    for (int ring = 0; ring < rings; ++ring)
        for (int seg = 0; seg < segments; ++seg) {
            uint32_t a = at(ring, seg), c = at(ring + 1, seg), d = at(ring + 1, seg + 1),
                     e = at(ring, seg + 1);
            float mid = (static_cast<float>(ring) + 0.5f) / rings * kPi;
            float az = (static_cast<float>(seg) + 0.5f) / segments * 2 * kPi;
            Vector3 out{std::sin(mid) * std::cos(az), -std::cos(mid), std::sin(mid) * std::sin(az)};
            // At the poles one of the two triangles has no area.
            if (ring < rings - 1) b.Triangle(a, c, d, out);
            // On ring 0, a and e are both the bottom pole; on the last ring, c and d are both the
            // top one. Two rings of three segments thus give 6 triangles, not 12.
            if (ring > 0) b.Triangle(a, d, e, out);
        }
    return b.Take();
}

const Mesh& PrimitiveMeshData(PrimitiveMesh kind) {
    // Built once, at the first call, and kept until the program ends, so references to them may be
    // held. The order must match the enumerators of PrimitiveMesh, whose value is the index.
    static const std::array<Mesh, 5> meshes = {Mesh::Box(), Mesh::Cylinder(), Mesh::Wedge(),
                                               Mesh::Plane(), Mesh::Sphere()};
    return meshes[static_cast<size_t>(kind)];
}

}  // namespace engine
