// Meshes on the GPU (from the rendering model's meshes).
#pragma once

#include <epoxy/gl.h>

#include "engine/rendering.h"

namespace gl {

// The GL side of a mesh: one vertex array with position, normal and uv at slots 0, 1, 2.
class GpuMesh {
  public:
    explicit GpuMesh(const engine::Mesh& mesh);
    ~GpuMesh();
    GpuMesh(const GpuMesh&) = delete;
    GpuMesh& operator=(const GpuMesh&) = delete;

    void Draw() const;
    engine::Vector3 boundsMin() const { return min_; }
    engine::Vector3 boundsMax() const { return max_; }

  private:
    GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
    GLsizei count_ = 0;
    engine::Vector3 min_, max_;
};

}  // namespace gl
