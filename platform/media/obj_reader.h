// The Wavefront OBJ reader behind engine::Model.
#pragma once

#include <string>

#include "engine/rendering.h"

namespace engine {

// Reads OBJ text (v, vn, vt, f with any polygon size) into a mesh of the game's left-handed
// world (z mirrored); false with `error` naming `name` and the line on bad input. Faces
// without normals get their flat normal.
bool ParseObj(const std::string& text, const std::string& name, Mesh& out, std::string& error);

}  // namespace engine
