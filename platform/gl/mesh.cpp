// GL mesh buffers and the OBJ reader.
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

Vector3 Normalised(Vector3 v) {
    float len = std::sqrt(engine::Dot(v, v));
    return len > 0 ? v * (1.0f / len) : v;
}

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

bool ParseObj(const std::string& text, const std::string& name, engine::Mesh& out,
              std::string& error) {
    std::vector<Vector3> positions, normals;
    std::vector<Vector2> uvs;
    std::map<std::tuple<int, int, int>, uint32_t> corners;
    std::vector<bool> hasNormal;
    engine::Mesh m;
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
                if (added) {
                    m.vertices.push_back(positions[static_cast<size_t>(c[0] - 1)]);
                    m.normals.push_back(c[2] ? normals[static_cast<size_t>(c[2] - 1)] : Vector3{});
                    m.uvs.push_back(c[1] ? uvs[static_cast<size_t>(c[1] - 1)] : Vector2{});
                    hasNormal.push_back(c[2] != 0);
                }
                face.push_back(it->second);
            }
            if (face.size() < 3) return fail("a face needs three corners");
            // A file's faces are counter-clockwise seen from the front; ours clockwise. Mirroring
            // z leaves the picture as seen, so the order turns round here.
            for (size_t i = 1; i + 1 < face.size(); ++i)
                m.indices.insert(m.indices.end(), {face[0], face[i + 1], face[i]});
        }
    }
    if (m.indices.empty()) {
        error = name + ": no faces";
        return false;
    }
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        const uint32_t* t = &m.indices[i];
        Vector3 n = Normalised(engine::Cross(m.vertices[t[1]] - m.vertices[t[0]],
                                             m.vertices[t[2]] - m.vertices[t[0]]));
        for (int k = 0; k < 3; ++k)
            if (!hasNormal[t[k]]) m.normals[t[k]] = n;
    }
    out = std::move(m);
    return true;
}

bool LoadObj(const std::filesystem::path& file, engine::Mesh& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseObj(text.str(), file.string(), out, error);
}

namespace {
// Interleaved for the GPU: position, normal, uv.
struct Vertex {
    Vector3 position, normal;
    Vector2 uv;
};
}  // namespace

GpuMesh::GpuMesh(const engine::Mesh& mesh) : count_(static_cast<GLsizei>(mesh.indices.size())) {
    std::vector<Vertex> vertices(mesh.vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = {mesh.vertices[i], i < mesh.normals.size() ? mesh.normals[i] : Vector3{},
                       i < mesh.uvs.size() ? mesh.uvs[i] : Vector2{}};
    if (!vertices.empty()) min_ = max_ = vertices[0].position;
    for (const Vertex& v : vertices) {
        min_ = {std::min(min_.x, v.position.x), std::min(min_.y, v.position.y),
                std::min(min_.z, v.position.z)};
        max_ = {std::max(max_.x, v.position.x), std::max(max_.y, v.position.y),
                std::max(max_.z, v.position.z)};
    }
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                 vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &ibo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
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
