// A linked GL program built from one source for both desktop GL 3.3 core and GLES 3.0: the
// version line (and the default precision GLES needs) is put in front here.
#pragma once

#include <epoxy/gl.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/math.h"

namespace gl {

// True when the current context is OpenGL ES (phones); decides the shader version line.
bool IsGles();

class ShaderProgram {
  public:
    ShaderProgram() = default;
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Compiles and links; false with `error` holding the driver's log. `defines` is put
    // after the version line ("#define SHADOWS\n").
    bool Build(std::string_view vertex, std::string_view fragment, std::string& error,
               std::string_view defines = {});
    bool valid() const { return program_ != 0; }
    // A full-screen fragment shader with the line "#pragma blend alpha" is drawn over what
    // its target holds, mixed by its alpha, instead of replacing it (an accumulation image).
    bool blendAlpha() const { return blendAlpha_; }
    void Use() const;
    // Reads the uniform block `name` (std140) from the buffer bound at `binding`
    // (glBindBufferBase); nothing when the program has no such block.
    void BindUniformBlock(const char* name, GLuint binding);

    // Uniforms by name; unknown names are ignored (the driver may drop unused ones).
    GLint Location(const std::string& name);
    void Set(const std::string& name, int v);
    void Set(const std::string& name, float v);
    void Set(const std::string& name, engine::Vector2 v);
    void Set(const std::string& name, engine::Vector3 v);
    void Set(const std::string& name, engine::Vector4 v);
    void Set(const std::string& name, engine::Color c);
    void Set(const std::string& name, const engine::Matrix4& m);
    // A value for a uniform of whichever float type the shader declares (float, vec2, vec3,
    // vec4): the leading components of `v`. Material properties and shader globals come
    // this way, since their kind does not say the shader's type.
    void SetAny(const std::string& name, engine::Vector4 v);

  private:
    GLuint program_ = 0;
    bool blendAlpha_ = false;
    std::unordered_map<std::string, GLint> locations_;
    std::unordered_map<std::string, GLenum> types_;  // of the active uniforms
};

}  // namespace gl
