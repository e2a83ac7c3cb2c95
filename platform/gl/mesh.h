// Meshes on the GPU (from the rendering model's meshes), drawn in instances.
#pragma once

#include <epoxy/gl.h>

#include "engine/rendering.h"

namespace gl {

// What each copy of a mesh in one instanced draw gets, at the vertex attribute slots after
// the mesh's own: `model` (slots 4..7) places it (for the shadow map: the light's
// view-projection times its model), `normal` (8..10, the first three of each column's four
// floats) turns its normals, `tint` (11) is its colour and `params` (12) its texture
// tiling (x, y), unlit (z: 1 or 0) and receive-shadows (w: 1 or 0).
struct InstanceRecord {
    float model[16];
    float normal[12];
    float tint[4];
    float params[4];
};

// The GL side of a mesh: one vertex array with position, normal, uv and colour at slots
// 0..3, and the instance slots 4..12 read from an instance buffer, one record per copy.
class GpuMesh {
  public:
    explicit GpuMesh(const engine::Mesh& mesh);
    ~GpuMesh();
    GpuMesh(const GpuMesh&) = delete;
    GpuMesh& operator=(const GpuMesh&) = delete;

    // Draws `count` copies in one call, with records `first`.. of `instances` (a buffer of
    // InstanceRecord).
    void DrawInstances(GLuint instances, size_t first, int count) const;
    // Orders meshes in a sorted draw list the same way in every run (a GL name).
    GLuint id() const { return vao_; }
    engine::Vector3 boundsMin() const { return min_; }
    engine::Vector3 boundsMax() const { return max_; }

  private:
    GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
    GLsizei count_ = 0;
    engine::Vector3 min_, max_;
};

}  // namespace gl
