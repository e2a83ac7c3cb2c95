// Procedural primitives, the OBJ reader and GL mesh buffers.
#include "platform/gl/mesh.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

namespace gl {
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr float kPi = 3.14159265358979f;

Vector3 Normalised(Vector3 v) {
    float len = std::sqrt(engine::Dot(v, v));
    return len > 0 ? v * (1.0f / len) : v;
}

// Adds a triangle wound clockwise as seen from the side `outward` points to.
void AddTriangle(MeshData& m, uint32_t a, uint32_t b, uint32_t c, Vector3 outward) {
    const Vector3 pa = m.vertices[a].position, pb = m.vertices[b].position,
                  pc = m.vertices[c].position;
    if (engine::Dot(engine::Cross(pb - pa, pc - pa), outward) < 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}

// A flat face around `centre` spanned by the half-edges `u` and `v`; uv 0..1 over it.
void AddFace(MeshData& m, Vector3 centre, Vector3 u, Vector3 v) {
    Vector3 n = Normalised(engine::Cross(u, v));
    auto base = static_cast<uint32_t>(m.vertices.size());
    m.vertices.push_back({centre - u - v, n, {0, 0}});
    m.vertices.push_back({centre + u - v, n, {1, 0}});
    m.vertices.push_back({centre + u + v, n, {1, 1}});
    m.vertices.push_back({centre - u + v, n, {0, 1}});
    AddTriangle(m, base, base + 1, base + 2, n);
    AddTriangle(m, base, base + 2, base + 3, n);
}

void AddFlatTriangle(MeshData& m, Vector3 a, Vector3 b, Vector3 c, Vector3 outward) {
    auto base = static_cast<uint32_t>(m.vertices.size());
    Vector3 n = Normalised(outward);
    m.vertices.push_back({a, n, {0, 0}});
    m.vertices.push_back({b, n, {1, 0}});
    m.vertices.push_back({c, n, {0, 1}});
    AddTriangle(m, base, base + 1, base + 2, n);
}

MeshData Finished(MeshData m) {
    m.ComputeBounds();
    return m;
}

}  // namespace

void MeshData::ComputeBounds() {
    if (vertices.empty()) {
        boundsMin = boundsMax = {};
        return;
    }
    boundsMin = boundsMax = vertices[0].position;
    for (const Vertex& v : vertices) {
        boundsMin = {std::min(boundsMin.x, v.position.x), std::min(boundsMin.y, v.position.y),
                     std::min(boundsMin.z, v.position.z)};
        boundsMax = {std::max(boundsMax.x, v.position.x), std::max(boundsMax.y, v.position.y),
                     std::max(boundsMax.z, v.position.z)};
    }
}

MeshData Box() {
    MeshData m;
    const float h = 0.5f;
    AddFace(m, {h, 0, 0}, {0, h, 0}, {0, 0, h});
    AddFace(m, {-h, 0, 0}, {0, 0, h}, {0, h, 0});
    AddFace(m, {0, h, 0}, {0, 0, h}, {h, 0, 0});
    AddFace(m, {0, -h, 0}, {h, 0, 0}, {0, 0, h});
    AddFace(m, {0, 0, h}, {h, 0, 0}, {0, h, 0});
    AddFace(m, {0, 0, -h}, {0, h, 0}, {h, 0, 0});
    return Finished(std::move(m));
}

MeshData Cylinder(int segments) {
    MeshData m;
    segments = std::max(segments, 3);
    for (int i = 0; i <= segments; ++i) {
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        Vector3 n{std::cos(a), 0, std::sin(a)};
        float u = static_cast<float>(i) / static_cast<float>(segments);
        m.vertices.push_back({{n.x * 0.5f, -0.5f, n.z * 0.5f}, n, {u, 0}});
        m.vertices.push_back({{n.x * 0.5f, 0.5f, n.z * 0.5f}, n, {u, 1}});
    }
    for (int i = 0; i < segments; ++i) {
        auto b = static_cast<uint32_t>(2 * i);
        Vector3 out = m.vertices[b].normal;
        AddTriangle(m, b, b + 1, b + 3, out);
        AddTriangle(m, b, b + 3, b + 2, out);
    }
    for (float y : {-0.5f, 0.5f}) {
        Vector3 n{0, y * 2, 0};
        auto centre = static_cast<uint32_t>(m.vertices.size());
        m.vertices.push_back({{0, y, 0}, n, {0.5f, 0.5f}});
        for (int i = 0; i <= segments; ++i) {
            float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
            m.vertices.push_back({{std::cos(a) * 0.5f, y, std::sin(a) * 0.5f},
                                  n,
                                  {0.5f + std::cos(a) * 0.5f, 0.5f + std::sin(a) * 0.5f}});
        }
        for (int i = 0; i < segments; ++i)
            AddTriangle(m, centre, centre + 1 + i, centre + 2 + i, n);
    }
    return Finished(std::move(m));
}

MeshData Wedge() {
    MeshData m;
    const float h = 0.5f;
    AddFace(m, {0, -h, 0}, {h, 0, 0}, {0, 0, h});  // bottom
    AddFace(m, {0, 0, -h}, {0, h, 0}, {h, 0, 0});  // the tall back
    // The slope from the top of the back down to the front edge.
    AddFace(m, {0, 0, 0}, {h, 0, 0}, {0, h, -h});
    AddFlatTriangle(m, {h, -h, -h}, {h, h, -h}, {h, -h, h}, {1, 0, 0});
    AddFlatTriangle(m, {-h, -h, -h}, {-h, h, -h}, {-h, -h, h}, {-1, 0, 0});
    return Finished(std::move(m));
}

MeshData Plane(int cells) {
    MeshData m;
    cells = std::max(cells, 1);
    const float size = 10, step = size / static_cast<float>(cells);
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            m.vertices.push_back({{-size / 2 + step * static_cast<float>(x), 0,
                                   -size / 2 + step * static_cast<float>(z)},
                                  {0, 1, 0},
                                  {static_cast<float>(x) / static_cast<float>(cells),
                                   static_cast<float>(z) / static_cast<float>(cells)}});
    auto row = static_cast<uint32_t>(cells + 1);
    for (uint32_t z = 0; z < static_cast<uint32_t>(cells); ++z)
        for (uint32_t x = 0; x < static_cast<uint32_t>(cells); ++x) {
            uint32_t a = z * row + x;
            AddTriangle(m, a, a + 1, a + row + 1, {0, 1, 0});
            AddTriangle(m, a, a + row + 1, a + row, {0, 1, 0});
        }
    return Finished(std::move(m));
}

MeshData Quad() {
    MeshData m;
    AddFace(m, {0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0});
    // AddFace points a face along u x v (+z here); the quad looks back at the camera.
    for (Vertex& v : m.vertices)
        v.normal = {0, 0, -1};
    for (size_t i = 0; i < m.indices.size(); i += 3)
        std::swap(m.indices[i + 1], m.indices[i + 2]);
    return Finished(std::move(m));
}

MeshData Sphere(int rings, int segments) {
    MeshData m;
    rings = std::max(rings, 2);
    segments = std::max(segments, 3);
    for (int r = 0; r <= rings; ++r) {
        float polar = kPi * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s) {
            float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
            Vector3 n{std::sin(polar) * std::cos(a), std::cos(polar),
                      std::sin(polar) * std::sin(a)};
            m.vertices.push_back({n * 0.5f,
                                  n,
                                  {static_cast<float>(s) / static_cast<float>(segments),
                                   1 - static_cast<float>(r) / static_cast<float>(rings)}});
        }
    }
    auto row = static_cast<uint32_t>(segments + 1);
    for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r)
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            uint32_t a = r * row + s;
            Vector3 out = m.vertices[a + row + 1].normal + m.vertices[a].normal;
            if (r != 0) AddTriangle(m, a, a + 1, a + row + 1, out);
            if (r + 1 != static_cast<uint32_t>(rings)) AddTriangle(m, a, a + row + 1, a + row, out);
        }
    return Finished(std::move(m));
}

bool BuiltinMesh(const std::string& name, MeshData& out) {
    if (name == "box" || name == "cube")
        out = Box();
    else if (name == "cylinder")
        out = Cylinder(32);
    else if (name == "wedge")
        out = Wedge();
    else if (name == "plane")
        out = Plane(10);
    else if (name == "quad")
        out = Quad();
    else if (name == "sphere")
        out = Sphere(16, 32);
    else
        return false;
    return true;
}

namespace {

// One "v/vt/vn" corner of an OBJ face; indices are 1-based, negative from the end, 0 absent.
bool ReadCorner(const std::string& token, int counts[3], int out[3]) {
    out[0] = out[1] = out[2] = 0;
    std::istringstream in(token);
    for (int k = 0; k < 3; ++k) {
        std::string part;
        if (!std::getline(in, part, '/')) break;
        if (part.empty()) continue;
        char* end = nullptr;
        long v = std::strtol(part.c_str(), &end, 10);
        if (*end != 0 || v == 0) return false;
        int index = v > 0 ? static_cast<int>(v) : counts[k] + static_cast<int>(v) + 1;
        if (index < 1 || index > counts[k]) return false;
        out[k] = index;
    }
    return out[0] != 0;
}

}  // namespace

bool ParseObj(const std::string& text, const std::string& name, MeshData& out, std::string& error) {
    std::vector<Vector3> positions, normals;
    std::vector<Vector2> uvs;
    std::map<std::tuple<int, int, int>, uint32_t> corners;
    MeshData m;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        auto fail = [&](const char* what) {
            error = name + ":" + std::to_string(number) + ": " + what;
            return false;
        };
        if (kind == "v" || kind == "vn") {
            Vector3 p;
            if (!(in >> p.x >> p.y >> p.z)) return fail("expected three numbers");
            p.z = -p.z;  // OBJ files are right-handed; the game's world is left-handed
            (kind == "v" ? positions : normals).push_back(p);
        } else if (kind == "vt") {
            Vector2 t;
            if (!(in >> t.x >> t.y)) return fail("expected two numbers");
            uvs.push_back(t);
        } else if (kind == "f") {
            int counts[3] = {static_cast<int>(positions.size()), static_cast<int>(uvs.size()),
                             static_cast<int>(normals.size())};
            std::vector<uint32_t> face;
            std::string token;
            while (in >> token) {
                int c[3];
                if (!ReadCorner(token, counts, c)) return fail("bad face corner");
                auto [it, added] = corners.try_emplace({c[0], c[1], c[2]},
                                                       static_cast<uint32_t>(m.vertices.size()));
                if (added)
                    m.vertices.push_back({positions[c[0] - 1], c[2] ? normals[c[2] - 1] : Vector3{},
                                          c[1] ? uvs[c[1] - 1] : Vector2{}});
                face.push_back(it->second);
            }
            if (face.size() < 3) return fail("a face needs three corners");
            // Mirroring z turned the file's counter-clockwise faces clockwise, as ours are.
            for (size_t i = 1; i + 1 < face.size(); ++i)
                m.indices.insert(m.indices.end(), {face[0], face[i], face[i + 1]});
        }
    }
    if (m.indices.empty()) {
        error = name + ": no faces";
        return false;
    }
    // Faces without normals get the flat normal of their triangles.
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        Vertex* v[3] = {&m.vertices[m.indices[i]], &m.vertices[m.indices[i + 1]],
                        &m.vertices[m.indices[i + 2]]};
        Vector3 n = Normalised(
            engine::Cross(v[1]->position - v[0]->position, v[2]->position - v[0]->position));
        for (Vertex* p : v)
            if (p->normal == Vector3{}) p->normal = n;
    }
    out = Finished(std::move(m));
    return true;
}

bool LoadObj(const std::filesystem::path& file, MeshData& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseObj(text.str(), file.string(), out, error);
}

GpuMesh::GpuMesh(const MeshData& data)
    : count_(static_cast<GLsizei>(data.indices.size())),
      min_(data.boundsMin),
      max_(data.boundsMax) {
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &ibo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glBindVertexArray(0);
}

GpuMesh::~GpuMesh() {
    glDeleteBuffers(1, &ibo_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
}

void GpuMesh::Draw() const {
    glBindVertexArray(vao_);
    glDrawElements(GL_TRIANGLES, count_, GL_UNSIGNED_INT, nullptr);
}

}  // namespace gl
