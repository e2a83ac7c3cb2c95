// Meshes on the GPU (from the rendering model's meshes), and the OBJ reader.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/rendering.h"

namespace gl {

// Reads a Wavefront OBJ file (v, vn, vt, f with any polygon size) into a mesh of the
// game's left-handed world (z mirrored); false with `error` naming the file and line on
// bad input. Faces without normals get their flat normal.
bool LoadObj(const std::filesystem::path& file, engine::Mesh& out, std::string& error);
bool ParseObj(const std::string& text, const std::string& name, engine::Mesh& out,
              std::string& error);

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
