// Shader compilation with one source for GL 3.3 core and GLES 3.0.
#include "platform/gl/shader.h"

#include <cstring>

#include "platform/gl/call_counts.h"

namespace gl {

// Turns one pair of shader texts into a linked GL program and sets its uniforms by name. Build
// puts the version header and the defines ahead of both texts, compiles them, links them with
// fixed attribute slots, and only then swaps the result in for the old program. It also empties
// the location cache and records each uniform's type, which SetAny reads to pick the right call.
// The Set calls write to whichever program is current, so Use comes before them.
bool IsGles() {
    return !epoxy_is_desktop_gl();
}

namespace {

// GLSL wants the version line before anything else, so shader texts and defines must not bring
// their own.
std::string Header() {
    return IsGles() ? "#version 300 es\nprecision highp float;\nprecision highp sampler2D;\n"
                    : "#version 330 core\n";
}

// The caller owns the returned shader. On failure the result is 0, nothing is left to delete, and
// `error` says which stage failed.
GLuint Compile(GLenum kind, const std::string& source, std::string& error) {
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = std::string(kind == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + log;
    glDeleteShader(shader);
    return 0;
}

}  // namespace

ShaderProgram::~ShaderProgram() {
    if (program_) glDeleteProgram(program_);
}

// Until the link has succeeded, program_ is untouched, so a failed rebuild leaves the previous
// program and its uniform tables usable.
bool ShaderProgram::Build(std::string_view vertex, std::string_view fragment, std::string& error,
                          std::string_view defines) {
    std::string head = Header() + std::string(defines);
    GLuint vs = Compile(GL_VERTEX_SHADER, head + std::string(vertex), error);
    if (!vs) return false;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, head + std::string(fragment), error);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Attribute slots are fixed so every mesh's vertex layout fits every program.
    glBindAttribLocation(program, 0, "aPosition");
    glBindAttribLocation(program, 1, "aNormal");
    glBindAttribLocation(program, 2, "aUv");
    glBindAttribLocation(program, 3, "aColor");
    // A copy's own values in instanced draws (mesh.h): a mat4 takes four slots, a mat3 three.
    glBindAttribLocation(program, 4, "aModel");
    // aModel starts at 4 and fills 4 to 7, so this starts at 8 and fills 8 to 10, which makes 11
    // the next free slot.
    glBindAttribLocation(program, 8, "aNormalMatrix");
    glBindAttribLocation(program, 11, "aTint");
    glBindAttribLocation(program, 12, "aParams");
    // Slot bindings take effect only at a link, so they must all be made before this call.
    glLinkProgram(program);
    // Attached shaders are only marked here; GL frees them together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = std::string("link: ") + log;
        glDeleteProgram(program);
        return false;
    }
    if (program_) glDeleteProgram(program_);
    program_ = program;
    blendAlpha_ = fragment.find("#pragma blend alpha") != std::string_view::npos;
    // Locations belong to one linked program, so those cached for the old one could point at other
    // uniforms now.
    locations_.clear();
    types_.clear();
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    // GL reports an array uniform under its first element, as "name[0]", and SetAny finds it only
    // by that spelling.
    for (GLint i = 0; i < count; ++i) {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type,
                           name);
        types_[name] = type;
    }
    return true;
}

// The binding is stored in the program object, so it has to be made again after each successful
// Build.
void ShaderProgram::BindUniformBlock(const char* name, GLuint binding) {
    const GLuint index = glGetUniformBlockIndex(program_, name);
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(program_, index, binding);
}

void ShaderProgram::Use() const {
    ++Calls().programBinds;
    glUseProgram(program_);
}

// A missing name is cached as -1 too, so it costs one driver query; GL ignores writes to location
// -1.
GLint ShaderProgram::Location(const std::string& name) {
    auto it = locations_.find(name);
    if (it != locations_.end()) return it->second;
    GLint loc = glGetUniformLocation(program_, name.c_str());
    locations_.emplace(name, loc);
    return loc;
}

// Samplers are set through this overload as well, with the texture unit's number.
void ShaderProgram::Set(const std::string& name, int v) {
    ++Calls().uniformCalls;
    glUniform1i(Location(name), v);
}
void ShaderProgram::Set(const std::string& name, float v) {
    ++Calls().uniformCalls;
    glUniform1f(Location(name), v);
}
void ShaderProgram::Set(const std::string& name, engine::Vector2 v) {
    ++Calls().uniformCalls;
    glUniform2f(Location(name), v.x, v.y);
}
void ShaderProgram::Set(const std::string& name, engine::Vector3 v) {
    ++Calls().uniformCalls;
    glUniform3f(Location(name), v.x, v.y, v.z);
}
void ShaderProgram::Set(const std::string& name, engine::Vector4 v) {
    ++Calls().uniformCalls;
    glUniform4f(Location(name), v.x, v.y, v.z, v.w);
}
void ShaderProgram::Set(const std::string& name, engine::Color c) {
    ++Calls().uniformCalls;
    glUniform4f(Location(name), c.r, c.g, c.b, c.a);
}
void ShaderProgram::SetAny(const std::string& name, engine::Vector4 v) {
    auto it = types_.find(name);
    if (it == types_.end()) return;
    ++Calls().uniformCalls;
    switch (it->second) {
        case GL_FLOAT:
            glUniform1f(Location(name), v.x);
            break;
        case GL_FLOAT_VEC2:
            glUniform2f(Location(name), v.x, v.y);
            break;
        case GL_FLOAT_VEC3:
            glUniform3f(Location(name), v.x, v.y, v.z);
            break;
        case GL_FLOAT_VEC4:
            glUniform4f(Location(name), v.x, v.y, v.z, v.w);
            break;
        // Integers, samplers and matrices keep their value.
        default:
            break;
    }
}

void ShaderProgram::Set(const std::string& name, const engine::Matrix4& m) {
    ++Calls().uniformCalls;
    // GL takes the floats in stored order, the first four as the first column.
    glUniformMatrix4fv(Location(name), 1, GL_FALSE, &m.m[0][0]);
}

}  // namespace gl
