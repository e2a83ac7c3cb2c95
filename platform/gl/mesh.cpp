// GL mesh buffers.
#include "platform/gl/mesh.h"

#include <algorithm>
#include <cstddef>

namespace gl {
using engine::Vector2;
using engine::Vector3;

namespace {
// Slots 0..3 hold the mesh's own attributes, and the end slot is one past the last. The nine slots
// between take four model columns, three normal columns, tint and params.
constexpr GLuint kFirstInstanceSlot = 4, kEndInstanceSlot = 13;
// Records go to the GPU as they lie in memory: 16 + 12 + 4 + 4 = 36 floats, with no padding
// between them.
static_assert(sizeof(InstanceRecord) == 36 * sizeof(float), "records are packed floats");

// Interleaved for the GPU: position, normal, uv, colour.
struct Vertex {
    Vector3 position, normal;
    Vector2 uv;
    float r, g, b, a;
};
}  // namespace

// Missing attributes are filled in for each vertex: white for colours, so that multiplying by them
// keeps tint and texture as they are, and default values for normals and uvs. The bounds are in
// the mesh's own space.
GpuMesh::GpuMesh(const engine::Mesh& mesh) : count_(static_cast<GLsizei>(mesh.indices.size())) {
    std::vector<Vertex> vertices(mesh.vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        engine::Color c = i < mesh.colors.size() ? mesh.colors[i] : engine::Color{1, 1, 1, 1};
        vertices[i] = {mesh.vertices[i],
                       i < mesh.normals.size() ? mesh.normals[i] : Vector3{},
                       i < mesh.uvs.size() ? mesh.uvs[i] : Vector2{},
                       c.r,
                       c.g,
                       c.b,
                       c.a};
    }
    // Starts the box at a real vertex; starting from a default value could stretch it to a point
    // the mesh doesn't reach. An empty mesh keeps the members' defaults.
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
    // The vertex array remembers this binding, so it must be made while vao_ is bound;
    // DrawInstances then gets its indices by binding vao_ alone.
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
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, r)));
    // The instance slots advance once a copy; DrawInstances points them at the records.
    for (GLuint slot = kFirstInstanceSlot; slot < kEndInstanceSlot; ++slot) {
        glEnableVertexAttribArray(slot);
        glVertexAttribDivisor(slot, 1);
    }
    // Unbound so that a later index buffer binding can't end up in this mesh's vertex array.
    glBindVertexArray(0);
}

GpuMesh::~GpuMesh() {
    glDeleteBuffers(1, &ibo_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
}

// GL 3.3 and GLES 3.0 draws have no first-instance argument, so the start goes into the attribute
// pointers: first = 10 begins 10 x 144 = 1440 bytes into the buffer.
void GpuMesh::DrawInstances(GLuint instances, size_t first, int count) const {
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    const auto stride = static_cast<GLsizei>(sizeof(InstanceRecord));
    const size_t base = first * sizeof(InstanceRecord);
    auto point = [&](GLuint slot, GLint size, size_t offset) {
        glVertexAttribPointer(slot, size, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(base + offset));
    };
    for (GLuint c = 0; c < 4; ++c)
        point(kFirstInstanceSlot + c, 4, offsetof(InstanceRecord, model) + c * 4 * sizeof(float));
    // The columns are four floats apart but three are read from each, which makes the shader's
    // mat3.
    for (GLuint c = 0; c < 3; ++c)
        point(kFirstInstanceSlot + 4 + c, 3,
              offsetof(InstanceRecord, normal) + c * 4 * sizeof(float));
    point(kFirstInstanceSlot + 7, 4, offsetof(InstanceRecord, tint));
    point(kFirstInstanceSlot + 8, 4, offsetof(InstanceRecord, params));
    glDrawElementsInstanced(GL_TRIANGLES, count_, GL_UNSIGNED_INT, nullptr, count);
}

}  // namespace gl
