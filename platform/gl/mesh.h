// Meshes: vertex data on the CPU (procedural primitives, OBJ files) and its GL buffers.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/math.h"

namespace gl {

struct Vertex {
    engine::Vector3 position;  // metres, object space
    engine::Vector3 normal;
    engine::Vector2 uv;
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;  // triangles, clockwise seen from outside (left-handed)
    engine::Vector3 boundsMin, boundsMax;
    void ComputeBounds();
};

// Primitives for the game's own content, all centred on the origin with size 1 unless said.
MeshData Box();                            // unit cube
MeshData Cylinder(int segments);           // axis y, radius 0.5, height 1
MeshData Wedge();                          // a ramp: full height at -z, zero at +z, unit footprint
MeshData Plane(int cells);                 // 10 x 10 m in x and z, facing +y (a ground)
MeshData Quad();                           // 1 x 1 in x and y, facing -z (toward a default camera)
MeshData Sphere(int rings, int segments);  // radius 0.5

// The procedural mesh of a name ("box", "cube", "cylinder", "wedge", "plane", "quad",
// "sphere"); false for any other name.
bool BuiltinMesh(const std::string& name, MeshData& out);

// Reads a Wavefront OBJ file (v, vn, vt, f with any polygon size); false with `error`
// naming the file and line on bad input.
bool LoadObj(const std::filesystem::path& file, MeshData& out, std::string& error);
bool ParseObj(const std::string& text, const std::string& name, MeshData& out, std::string& error);

// The GL side of a mesh: one vertex array with position, normal and uv at slots 0, 1, 2.
class GpuMesh {
  public:
    explicit GpuMesh(const MeshData& data);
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
