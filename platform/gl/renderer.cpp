// The OpenGL renderer.
#include "platform/gl/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gl {
using engine::Color;
using engine::Matrix4;
using engine::Quaternion;
using engine::Vector3;
using engine::Vector4;

namespace {

// The uniform buffer binding of the Frame block.
constexpr GLuint kFrameBinding = 0;

// ------------------------------------------------------------------ shaders
// One source for GL 3.3 core and GLES 3.0 (shader.cpp puts the version line in front).

// What every draw of a camera shares, set once a camera (FrameUniforms below, std140): the
// camera, the light and its shadow map, ambient, fog, the sky and game time.
constexpr const char* kFrameBlock = R"(
layout(std140) uniform Frame {
    mat4 uViewProj;
    mat4 uInvViewProj;
    mat4 uLightViewProj;
    vec4 uCameraPos;   // xyz
    vec4 uToLight;     // xyz: toward the light
    vec4 uLightColor;  // rgb, times the intensity (black without a light)
    vec4 uAmbient;     // rgb
    vec4 uFogColor;    // rgb
    vec4 uFog;         // start, end (metres), 1 with fog (0 without)
    vec4 uSkyColor;    // rgb: what the water reflects
    vec4 uShadow;      // PCF taps, a texel of the map (uv), strength
    vec4 uZenith;      // rgb: the sky overhead
    vec4 uHorizon;     // rgb
    vec4 uSunColor;    // rgb: the sun in the sky
    float uTime;       // game time (seconds): the water's waves
};
)";

// Lit meshes in instances: each copy brings its place, colour, tiling and flags (mesh.h).
constexpr const char* kLitVertex = R"(
in vec3 aPosition;
in vec3 aNormal;
in vec2 aUv;
in vec4 aColor;
in mat4 aModel;
in mat3 aNormalMatrix;
in vec4 aTint;
in vec4 aParams;  // tiling x, y; unlit; receives shadows
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vShadow;
out vec4 vColor;
flat out vec4 vTint;
flat out vec2 vFlags;  // unlit; receives shadows
void main() {
    vec4 world = aModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = aNormalMatrix * aNormal;
    vUv = aUv * aParams.xy;
    vColor = aColor;
    vTint = aTint;
    vFlags = aParams.zw;
    vShadow = uLightViewProj * world;
    gl_Position = uViewProj * world;
}
)";

// One source for the six lit programs. Unlit copies skip the lighting but still get fog. A point
// counts as fully lit when its copy takes no shadows or it falls outside the map. The bias grows
// as the surface turns from the light: 0.0005 facing it, 0.001 where the dot product is 0.5. Fog
// keeps a share f of the colour: start 50, end 150 and distance 100 give 0.5.
constexpr const char* kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vShadow;
in vec4 vColor;
flat in vec4 vTint;
flat in vec2 vFlags;
uniform sampler2D uTexture;
#ifdef SHADOWS
uniform highp sampler2DShadow uShadowMap;
float Lit(vec3 n) {
    vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    if (vFlags.y == 0.0 || p.z >= 1.0 || p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0)
        return 1.0;
    float bias = max(0.002 * (1.0 - dot(n, uToLight.xyz)), 0.0005);
#ifdef SOFT_SHADOWS
    // Four filtered taps half a texel apart. A build of its own: a software rasteriser
    // would read the map five times a pixel for a branch between the two.
    float sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec2 o = (vec2(float(i % 2), float(i / 2)) - 0.5) * uShadow.y;
        sum += texture(uShadowMap, vec3(p.xy + o, p.z - bias));
    }
    sum *= 0.25;
#else
    float sum = texture(uShadowMap, vec3(p.xy, p.z - bias));
#endif
    return mix(1.0, sum, uShadow.z);
}
#else
float Lit(vec3 n) { return 1.0; }
#endif
out vec4 fragColor;
void main() {
    vec4 base = vTint * vColor * texture(uTexture, vUv);
    vec3 c = base.rgb;
    if (vFlags.x == 0.0) {
        vec3 toLight = uToLight.xyz;
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
#ifdef WATER
        vec3 toEye = normalize(uCameraPos.xyz - vWorld);
        {
            // Three trains of waves running across the surface: their slopes tilt the normal.
            vec2 p = vWorld.xz;
            vec2 d0 = vec2(0.8, 0.6), d1 = vec2(-0.5, 0.86), d2 = vec2(0.2, -0.98);
            vec2 g = d0 * cos(dot(p, d0) * 0.35 + uTime * 1.3) * 0.12 +
                     d1 * cos(dot(p, d1) * 0.9 + uTime * 2.1) * 0.08 +
                     d2 * cos(dot(p, d2) * 2.3 + uTime * 3.1) * 0.05;
            n = normalize(vec3(-g.x, 1.0, -g.y));
        }
#endif
        float diffuse = max(dot(n, toLight), 0.0);
        float lit = diffuse > 0.0 ? Lit(n) : 1.0;
        c = base.rgb * (uAmbient.rgb + uLightColor.rgb * diffuse * lit);
#ifdef WATER
        {
            // The sky in the water at a glancing look, and the sun's glitter.
            float fresnel = pow(1.0 - max(dot(n, toEye), 0.0), 4.0);
            c = mix(c, uSkyColor.rgb, 0.15 + 0.6 * fresnel);
            float glint = pow(max(dot(reflect(-toLight, n), toEye), 0.0), 90.0);
            c += uLightColor.rgb * glint * 1.5 * lit;
        }
#endif
    }
    if (uFog.z != 0.0) {
        float d = length(vWorld - uCameraPos.xyz);
        float f = clamp((uFog.y - d) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
        c = mix(uFogColor.rgb, c, f);
    }
    fragColor = vec4(c, base.a);
}
)";

// A patch of light (the "Light" shader): its colour is what the surface beneath gains, so
// the blend (destination x (1 + source), drawn kLightPasses times) brightens the road's own
// colours; fog fades it out.
constexpr int kLightPasses = 2;
// Alpha and the fog share are multiplied into the colour because the blend doesn't use source
// alpha. Where the fog is complete the source is black, and destination x (1 + 0) leaves the
// surface as it was.
constexpr const char* kLightFragment = R"(
in vec3 vWorld;
in vec2 vUv;
in vec4 vColor;
flat in vec4 vTint;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    vec4 light = vTint * vColor * texture(uTexture, vUv);
    float f = 1.0;
    if (uFog.z != 0.0) {
        float d = length(vWorld - uCameraPos.xyz);
        f = clamp((uFog.y - d) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    }
    fragColor = vec4(light.rgb * (light.a * f), 1.0);
}
)";

// The shadow map in instances: each copy's matrix is the light's view-projection times its
// model, made on the CPU.
constexpr const char* kShadowVertex = R"(
in vec3 aPosition;
in mat4 aModel;
void main() { gl_Position = aModel * vec4(aPosition, 1.0); }
)";

constexpr const char* kShadowFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// Quads of the 2D layer and of world text: position, uv, colour.
constexpr const char* kQuadVertex = R"(
in vec3 aPosition;
in vec2 aUv;
in vec4 aColor;
uniform mat4 uMvp;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uMvp * vec4(aPosition, 1.0);
}
)";

// uMode 0: the texture's colour times the vertex colour; 1: the texture's red channel is
// the coverage of a glyph; 2: an effect, the vertex colour faded toward the rim of the
// uv square's inscribed circle (a flat quad keeps its uv at the centre).
constexpr const char* kQuadFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uMode;
out vec4 fragColor;
void main() {
    vec4 t = texture(uTexture, vUv);
    if (uMode == 2) {
        float d = length(vUv * 2.0 - 1.0);
        fragColor = vec4(vColor.rgb, vColor.a * (1.0 - smoothstep(0.3, 1.0, d)));
        return;
    }
    fragColor = uMode == 1 ? vec4(vColor.rgb, vColor.a * t.r) : vColor * t;
}
)";

// The sky behind everything: a gradient from the horizon (the fog's colour, so far things
// melt into it) up to a deeper zenith, and the sun with a glow round it. The full sky works
// it out for every pixel; the cheap one (levels without post-processing) for the corners of
// a coarse grid over the screen, with the glow but no disc, and the pixels only blend them.
constexpr const char* kSkyColour = R"(
vec3 SkyColour(vec2 screen) {
    vec4 far = uInvViewProj * vec4(screen * 2.0 - 1.0, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCameraPos.xyz);
    float up = clamp(dir.y, 0.0, 1.0);
    vec3 c = mix(uHorizon.rgb, uZenith.rgb, sqrt(up));
    float s = max(dot(dir, uToLight.xyz), 0.0);
#ifdef SUN_DISC
    c += uSunColor.rgb * (pow(s, 8.0) * 0.12 + pow(s, 90.0) * 0.35);
    c = mix(c, uSunColor.rgb * 1.4 + 0.3, smoothstep(0.9990, 0.9995, s));
#else
    c += uSunColor.rgb * pow(s, 8.0) * 0.12;
#endif
    return c;
}
)";

constexpr const char* kSkyFragment = R"(
in vec2 vUv;
out vec4 fragColor;
void main() { fragColor = vec4(SkyColour(vUv), 1.0); }
)";

// kSkyGrid x kSkyGrid quads over the screen, two triangles each, numbered by gl_VertexID.
constexpr int kSkyGrid = 12;
// Corners 0, 1, 2 and 3, 4, 5 are a quad's two triangles. Vertex 80 is quad 13, corner 2: column 1
// and row 1, plus one each for right and top, so p = (2/12, 2/12). Init defines SKY_GRID from
// kSkyGrid, so the shader and DrawSky's vertex count agree.
constexpr const char* kSkyGridVertex = R"(
out vec3 vColor;
void main() {
    int quad = gl_VertexID / 6, corner = gl_VertexID % 6;
    int right = (corner == 1 || corner == 2 || corner == 4) ? 1 : 0;
    int top = (corner == 2 || corner == 4 || corner == 5) ? 1 : 0;
    vec2 p = vec2(float(quad % SKY_GRID + right), float(quad / SKY_GRID + top)) / float(SKY_GRID);
    vColor = SkyColour(p);
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);  // on the far plane
}
)";

constexpr const char* kSkyGridFragment = R"(
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

constexpr const char* kCopyFragment = R"(
in vec2 vUv;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, vUv); }
)";

Matrix4 Transposed(const Matrix4& m) {
    Matrix4 t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            t.m[c][r] = m.m[r][c];
    return t;
}

// The first index of m is the column. Columns 0 to 2 of a model matrix are its scaled axes, so
// their lengths are its scale along x, y and z.
Vector3 Column(const Matrix4& m, int c) {
    return {m.m[c][0], m.m[c][1], m.m[c][2]};
}

float Length(Vector3 v) {
    return std::sqrt(engine::Dot(v, v));
}

// A zero vector comes back unchanged instead of being divided by zero, so the result may have
// length 0.
Vector3 Normalised(Vector3 v) {
    float len = Length(v);
    return len > 0 ? v * (1.0f / len) : v;
}

Matrix4 ViewOf(Vector3 position, Quaternion rotation) {
    return Matrix4::TRS(position, rotation, {1, 1, 1}).Inverse();
}

// orthographicSize is half the height of the view: size 5 at an aspect of 2 spans -10..10 by
// -5..5. The far plane is passed in because RenderCamera may bring it nearer than the camera's
// own.
Matrix4 ProjectionOf(const CameraDesc& c, float aspect, float farClip) {
    if (c.orthographic) {
        float h = c.orthographicSize;
        return Matrix4::Orthographic(-h * aspect, h * aspect, -h, h, c.nearClip, farClip);
    }
    return Matrix4::Perspective(c.fieldOfView, aspect, c.nearClip, farClip);
}

// Whether a mesh's bounding box, placed by `model`, may show through `viewProj`: false only
// when all eight corners lie outside one and the same side of the clip volume, so nothing
// of it could reach the target. Clip space is linear, so this holds for perspective too.
bool MayShow(const Matrix4& viewProj, const Matrix4& model, const GpuMesh& mesh) {
    const Matrix4 mvp = viewProj * model;
    const Vector3 lo = mesh.boundsMin(), hi = mesh.boundsMax();
    // Starts with every side marked and loses those that some corner is inside of. Corners marked
    // 1 and then 8 leave 0, so the box counts as showing even if it misses the view in fact: the
    // test may keep too much, but doesn't drop what could show.
    unsigned outsideAll = 0x3f;  // a bit per side: -x, +x, -y, +y, -z, +z
    for (int i = 0; i < 8; ++i) {
        const Vector4 c =
            mvp * Vector4{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z, 1};
        const unsigned outside = (c.x < -c.w ? 1u : 0u) | (c.x > c.w ? 2u : 0u) |
                                 (c.y < -c.w ? 4u : 0u) | (c.y > c.w ? 8u : 0u) |
                                 (c.z < -c.w ? 16u : 0u) | (c.z > c.w ? 32u : 0u);
        outsideAll &= outside;
        if (!outsideAll) return true;
    }
    return false;
}

// Cuts a quad to `clip` (same space), moving its uv with the cut; false when nothing is left.
bool ClipQuad(float& x0, float& y0, float& x1, float& y1, float& u0, float& v0, float& u1,
              float& v1, const Rect2D& clip) {
    float cx1 = clip.x + clip.width, cy1 = clip.y + clip.height;
    // Boxes that only touch count as outside. Past this line a side that needs cutting is wider
    // than zero, so cut doesn't divide by zero.
    if (x1 <= clip.x || y1 <= clip.y || x0 >= cx1 || y0 >= cy1) return false;
    // w and dt are taken before either end moves, so both cuts work from the original span. A quad
    // from 0 to 10 with t 0..1, cut to 4..8, gets t0 = 0.4 and t1 = 1 - 0.2 = 0.8.
    auto cut = [](float& a0, float& a1, float& t0, float& t1, float lo, float hi) {
        float w = a1 - a0, dt = t1 - t0;
        if (a0 < lo) t0 += dt * (lo - a0) / w, a0 = lo;
        if (a1 > hi) t1 -= dt * (a1 - hi) / w, a1 = hi;
    };
    cut(x0, x1, u0, u1, clip.x, cx1);
    cut(y0, y1, v0, v1, clip.y, cy1);
    return true;
}

}  // namespace

// One triangle larger than the screen, made from gl_VertexID without a vertex buffer. Vertices 0,
// 1, 2 give p = (0,0), (2,0), (0,2), which are the clip points (-1,-1), (3,-1), (-1,3); the part
// on screen has vUv 0..1. FAR_PLANE makes z equal to w, a depth of 1.
const char* const kFullscreenVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
#ifdef FAR_PLANE
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);  // behind everything drawn before it
#else
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
#endif
}
)";

// ------------------------------------------------------------------ 2D draw list

void DrawList2D::Clear() {
    // The commands go back to the spares with their texts' buffers, for the next frame.
    for (Command& c : commands_)
        spare_.push_back(std::move(c));
    commands_.clear();
}

void DrawList2D::Add(Command::Kind kind, Rect2D r, Rect2D uv, const Texture* texture, Color color,
                     std::string_view text, float pixelSize, Rect2D clip) {
    if (spare_.empty()) {
        commands_.emplace_back();
    } else {
        commands_.push_back(std::move(spare_.back()));
        spare_.pop_back();
    }
    Command& c = commands_.back();
    c.kind = kind;
    c.rect = r;
    c.uv = uv;
    c.texture = texture;
    c.color = color;
    // Copies the characters into the buffer a spare command brought along, so the caller's text
    // need not outlive the call.
    c.text.assign(text);
    c.pixelSize = pixelSize;
    c.clip = clip;
}

void DrawList2D::Rect(Rect2D r, Color color, Rect2D clip) {
    Add(Command::Fill, r, {0, 0, 1, 1}, nullptr, color, {}, 0, clip);
}

void DrawList2D::Image(Rect2D r, const Texture* texture, Color tint, Rect2D uv, Rect2D clip) {
    Add(Command::Picture, r, uv, texture, tint, {}, 0, clip);
}

// x, y is where the first baseline starts, not a corner of the text: Draw2D adds the glyphs'
// offsets from the baseline to it.
void DrawList2D::Text(float x, float y, std::string_view text, float pixelSize, Color color,
                      Rect2D clip) {
    Add(Command::Words, {x, y, 0, 0}, {}, nullptr, color, text, pixelSize, clip);
}

// ------------------------------------------------------------------ renderer

Renderer::Renderer() = default;

// GL ignores the name 0, so an Init that stopped part-way needs no special care. The meshes in
// meshes_ free their buffers after this body, so the context must stay current until the members
// are gone.
Renderer::~Renderer() {
    GLuint buffers[] = {quadVbo_, frameUniforms_, instanceBuffer_};
    glDeleteBuffers(3, buffers);
    if (worldSampler_) glDeleteSamplers(1, &worldSampler_);
    GLuint vaos[] = {quadVao_, emptyVao_};
    glDeleteVertexArrays(2, vaos);
}

void Renderer::Finish() {
    glFinish();
}

// Desktop drivers start the version with a number and GLES ones with "OpenGL ES", so the prefix is
// added just where it is missing: "3.3" becomes "OpenGL 3.3".
std::string Renderer::DriverVersion() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::string text = version ? version : "an unknown GL";
    if (text.rfind("OpenGL", 0) != 0) text = "OpenGL " + text;
    if (renderer) text += std::string(" on ") + renderer;
    return text;
}

bool Renderer::Init(const std::filesystem::path& fontFile, std::string& error) {
    std::string detail;
    const std::string litVertex = std::string(kFrameBlock) + kLitVertex;
    const std::string litFragment = std::string(kFrameBlock) + kLitFragment;
    const std::string lightFragment = std::string(kFrameBlock) + kLightFragment;
    const std::string skyFragment = std::string(kFrameBlock) + kSkyColour + kSkyFragment;
    const std::string skyGridVertex = std::string(kFrameBlock) + kSkyColour + kSkyGridVertex;
    const std::string skyGridDefine = "#define SKY_GRID " + std::to_string(kSkyGrid) + "\n";
    // The views point into the strings above or at literals, so the table can't outlive this
    // function. In lit_ the first index is the shadow level (0 none, 1 one read of the map, 2 four
    // reads) and the second is 1 for water; DrawMeshes picks by the same indices.
    struct Build {
        ShaderProgram& program;
        std::string_view vertex, fragment;
        std::string_view defines;
        const char* name;
    } builds[] = {
        {lit_[0][0], litVertex, litFragment, "", "lit"},
        {lit_[0][1], litVertex, litFragment, "#define WATER\n", "water"},
        {lit_[1][0], litVertex, litFragment, "#define SHADOWS\n", "shadowed lit"},
        {lit_[1][1], litVertex, litFragment, "#define SHADOWS\n#define WATER\n", "shadowed water"},
        {lit_[2][0], litVertex, litFragment, "#define SHADOWS\n#define SOFT_SHADOWS\n",
         "soft-shadowed lit"},
        {lit_[2][1], litVertex, litFragment,
         "#define SHADOWS\n#define SOFT_SHADOWS\n#define WATER\n", "soft-shadowed water"},
        {shadow_, kShadowVertex, kShadowFragment, "", "shadow"},
        {lightPatch_, litVertex, lightFragment, "", "light patch"},
        {text3d_, kQuadVertex, kQuadFragment, "", "text"},
        {ui_, kQuadVertex, kQuadFragment, "", "2D"},
        {copy_, kFullscreenVertex, kCopyFragment, "", "copy"},
        {sky_, kFullscreenVertex, skyFragment, "#define SUN_DISC\n#define FAR_PLANE\n", "sky"},
        {skyGrid_, skyGridVertex, kSkyGridFragment, skyGridDefine, "cheap sky"},
    };
    for (const Build& b : builds)
        if (!b.program.Build(b.vertex, b.fragment, detail, b.defines)) {
            error = std::string("the ") + b.name + " shader does not build: " + detail;
            return false;
        }
    // Texture units and the frame's uniform buffer stay the same for the run.
    for (auto& pair : lit_)
        for (ShaderProgram& lit : pair) {
            // Ties the block by name to the binding point that SetFrameUniforms fills, as GLSL for
            // GL 3.3 and GLES 3.0 can't state the binding in the source.
            lit.BindUniformBlock("Frame", kFrameBinding);
            lit.Use();
            lit.Set("uTexture", 0);
            lit.Set("uShadowMap", 1);
        }
    lightPatch_.BindUniformBlock("Frame", kFrameBinding);
    lightPatch_.Use();
    lightPatch_.Set("uTexture", 0);
    sky_.BindUniformBlock("Frame", kFrameBinding);
    skyGrid_.BindUniformBlock("Frame", kFrameBinding);
    glGenBuffers(1, &frameUniforms_);
    glGenBuffers(1, &instanceBuffer_);
    if (!font_.Load(fontFile, error)) return false;
    const uint8_t white[4] = {255, 255, 255, 255};
    white_.Upload(1, 1, white);

    // A sampler object overrides the wrap and filter settings of the texture on its unit, so one
    // object serves all mipmapped textures. Repeat is needed because tiling can take uvs beyond 1.
    glGenSamplers(1, &worldSampler_);
    glSamplerParameteri(worldSampler_, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(worldSampler_, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glSamplerParameteri(worldSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    minFilter_ = GL_LINEAR_MIPMAP_LINEAR;
    glSamplerParameteri(worldSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The limit may be asked for only where an extension offers it; DrawMeshes sets anisotropy
    // when the limit is above 1.
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy_);

    // Core GL won't draw without a vertex array bound, even when the shader reads no attributes;
    // the fullscreen and sky draws use this one.
    glGenVertexArrays(1, &emptyVao_);
    glGenVertexArrays(1, &quadVao_);
    glBindVertexArray(quadVao_);
    glGenBuffers(1, &quadVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    // Position, uv and colour sit at slots 0, 2 and 3 as in GpuMesh; slot 1, the normal there,
    // stays off.
    const auto stride = static_cast<GLsizei>(sizeof(QuadVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(QuadVertex, u)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(QuadVertex, r)));
    glBindVertexArray(0);
    return true;
}

// Uploads the mesh at its first use. The key is its address: later calls return the same buffers
// without reading the mesh again, so changes made to it after that don't reach the GPU.
const GpuMesh* Renderer::Mesh(const engine::Mesh& mesh) {
    auto& gpu = meshes_[&mesh];
    if (!gpu) gpu = std::make_unique<GpuMesh>(mesh);
    return gpu.get();
}

// The path as a string is the key, so two spellings of one file load twice. A failed load isn't
// kept: it returns null and the next call tries again. The renderer owns the texture; callers get
// a plain pointer.
const Texture* Renderer::LoadTexture(const std::filesystem::path& file, std::string& error) {
    auto it = textures_.find(file.string());
    if (it != textures_.end()) return it->second.get();
    auto texture = std::make_unique<Texture>();
    if (!texture->Load(file, error)) return nullptr;
    return textures_.emplace(file.string(), std::move(texture)).first->second.get();
}

// Must come before the frame's cameras: it sets the quality they read, sizes the scene and zeroes
// the counts they add to.
void Renderer::BeginFrame(int width, int height, const QualityDesc& quality) {
    width_ = width, height_ = height, quality_ = quality;
    stats_ = {};
    Calls() = {};
    float scale = std::clamp(quality.resolutionScale, 0.25f, 1.0f);
    // Rounds to whole pixels and keeps at least one. 1366 x 768 at scale 0.75 gives 1024.5 and
    // 576, so 1025 x 576; with msaa 4 that counts 2,361,600 samples.
    const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * scale)));
    stats_.sceneSamples = static_cast<int64_t>(w) * h * std::max(1, quality.msaa);
    scene_.Ensure(w, h, quality.msaa, true);
    glDisable(GL_SCISSOR_TEST);
    scene_.Clear(0, 0, 0, 1);
}

// With a shadowDistance of 40 the radius is 20: the centre lies 20 ahead of the camera, the
// light's eye 40 back from it, and the box is 40 wide and high and about 80 deep, which puts the
// centre in the middle.
Matrix4 Renderer::LightViewProjection(const CameraDesc& camera, const LightDesc& light) const {
    // An orthographic box around the part of the view nearest the camera.
    const float radius = quality_.shadowDistance * 0.5f;
    Vector3 forward = camera.rotation * Vector3::Forward();
    Vector3 centre = camera.position + forward * radius;
    Vector3 dir = Normalised(light.direction);
    // A light shining almost straight up or down is nearly parallel to the usual up vector, which
    // would leave LookRotation no sideways direction to build from.
    Vector3 up = std::fabs(dir.y) > 0.99f ? Vector3{0, 0, 1} : Vector3::Up();
    Matrix4 view = ViewOf(centre - dir * (radius * 2), Quaternion::LookRotation(dir, up));
    return Matrix4::Orthographic(-radius, radius, -radius, radius, 0.05f, radius * 4) * view;
}

// The last test makes sure that a run's records lie side by side, since all run lists share
// instances_. A run with first 5 and count 2 takes another copy only while instances_ holds 7
// records.
void Renderer::AddInstance(std::vector<Run>& runs, const GpuMesh& mesh, const Texture* texture,
                           bool water, const InstanceRecord& record) {
    // Alike neighbours in the sorted list become one instanced draw.
    if (!runs.empty() && runs.back().mesh == &mesh && runs.back().texture == texture &&
        runs.back().water == water && runs.back().first + runs.back().count == instances_.size())
        ++runs.back().count;
    else
        runs.push_back({&mesh, texture, water, instances_.size(), 1});
    instances_.push_back(record);
}

// Fills shadowRuns_ and instances_ but draws nothing; DrawShadowMap does that once the records are
// uploaded.
void Renderer::CollectShadowCasters(std::span<const DrawItem> items, const Matrix4& lightViewProj) {
    // One draw per mesh: the shadow map wants depth only, whatever the material.
    order_.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        if (!item.castShadows || item.material.light || !item.mesh) continue;
        if (!MayShow(lightViewProj, item.model, *item.mesh)) {
            ++stats_.culledShadowCasters;
            continue;
        }
        // Water and texture are 0 so that the mesh decides the order, then the item's index.
        order_.push_back({0, 0, item.mesh->id(), static_cast<uint32_t>(i)});
    }
    std::sort(order_.begin(), order_.end());
    for (const SortKey& key : order_) {
        const DrawItem& item = items[key.index];
        InstanceRecord record{};
        const Matrix4 mvp = lightViewProj * item.model;
        std::memcpy(record.model, &mvp.m[0][0], sizeof record.model);
        AddInstance(shadowRuns_, *item.mesh, nullptr, false, record);
    }
    stats_.shadowCasters += static_cast<int>(order_.size());
}

// Draws from records already in instanceBuffer_, so the upload comes first. The map stays bound
// for drawing, and RenderCamera binds its own target afterwards.
void Renderer::DrawShadowMap() {
    shadowMap_.Ensure(quality_.shadowMapSize);
    stats_.shadowTexels += static_cast<int64_t>(quality_.shadowMapSize) * quality_.shadowMapSize;
    shadowMap_.Bind();
    glDisable(GL_SCISSOR_TEST);
    // The clear obeys scissor and depth mask: scissor was just turned off, and the passes that
    // stop depth writes turn them on again when they end.
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depths a little away from the light, more on steep slopes, so that a lit
    // surface doesn't shadow itself. The lit shader adds a bias of its own.
    glPolygonOffset(1.5f, 2.0f);
    shadow_.Use();
    for (const Run& run : shadowRuns_) {
        run.mesh->DrawInstances(instanceBuffer_, run.first, run.count);
        CountDraw(&Stats::shadowDraws);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

// Works in a fixed order: collect and upload the records, fill the Frame block, draw the shadow
// map, then bind the target and draw into the viewport. One upload serves both the shadow pass and
// the main one.
void Renderer::RenderCamera(const CameraDesc& camera, std::span<const DrawItem> items,
                            std::span<const TextItem> texts, const EnvironmentDesc& environment) {
    ++stats_.cameras;
    RenderTarget& target = camera.target ? *camera.target : scene_;
    const bool shadows = quality_.shadowMapSize > 0 && environment.hasLight &&
                         environment.light.shadows && environment.light.shadowStrength > 0;
    const float tw = static_cast<float>(target.width()), th = static_cast<float>(target.height());
    const Vector4 v = camera.viewport;
    // The viewport is in fractions of the target: x 0.5 and width 0.5 of 1920 pixels give 960 and
    // 960. Width and height are at least 1, so the aspect doesn't divide by zero.
    const int x = static_cast<int>(std::lround(v.x * tw)),
              y = static_cast<int>(std::lround(v.y * th));
    const int w = std::max(1, static_cast<int>(std::lround(v.z * tw))),
              h = std::max(1, static_cast<int>(std::lround(v.w * th)));
    const float farClip = std::min(camera.farClip, quality_.drawDistance);
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    const Matrix4 view = ViewOf(camera.position, camera.rotation);
    const Matrix4 projection = ProjectionOf(camera, aspect, farClip);
    const Matrix4 viewProjection = projection * view;

    // What this camera draws, sorted into instanced runs, its copies' records sent in one
    // buffer, and what every draw shares in one uniform block.
    Matrix4 lightViewProj;
    // Emptied once a camera, before either collector: shadow runs and visible runs point into this
    // one array by index.
    instances_.clear();
    shadowRuns_.clear();
    if (shadows) {
        lightViewProj = LightViewProjection(camera, environment.light);
        CollectShadowCasters(items, lightViewProj);
    }
    CollectVisible(camera, viewProjection, items);
    ++Calls().bufferUploads;
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // A fresh store each time, so the driver needn't wait for draws of an earlier camera that
    // still read the old one.
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(instances_.size() * sizeof(InstanceRecord)),
                 instances_.data(), GL_STREAM_DRAW);
    SetFrameUniforms(camera, viewProjection, environment, lightViewProj, shadows);
    if (shadows) DrawShadowMap();

    if (target.singleNewer()) {
        // An earlier camera's effects wrote the resolved image: the samples take it back
        // before this camera draws over it (their depth stays).
        target.Bind();
        DrawFullscreen(target.color(), nullptr);
        target.SamplesCaughtUp();
    }
    target.Bind();
    glViewport(x, y, w, h);
    // The viewport doesn't limit glClear; the scissor box does, so a camera with part of the
    // target clears that part only.
    glScissor(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    if (camera.clear == ClearMode::Color) {
        glClearColor(camera.background.r, camera.background.g, camera.background.b,
                     camera.background.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (camera.clear == ClearMode::DepthOnly) {
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    // The sky shader takes directions from the camera's position, which fits a perspective view
    // only, and it would paint over the picture that a camera without a colour clear keeps.
    DrawMeshes(shadows, camera.sky && camera.clear == ClearMode::Color && !camera.orthographic);
    DrawEffects(viewProjection);
    // Pixels per metre of text one metre in front of the camera.
    float pixelsPerMetre =
        camera.orthographic
            ? static_cast<float>(h) / (2 * camera.orthographicSize)
            : static_cast<float>(h) / (2 * std::tan(camera.fieldOfView * 3.14159265f / 360));
    // At 1080 rows and a field of view of 60 degrees this is 1080 / (2 x tan 30), about 935; an
    // orthographic size of 5 gives 1080 / 10 = 108 at any distance.
    DrawTexts(viewProjection, pixelsPerMetre, camera, texts);
    glDisable(GL_SCISSOR_TEST);

    // An effect can't read an image while writing it, so it reads the resolved target, writes
    // postTarget_, and Blit brings the result back. That changes the resolved image and not the
    // samples, hence the singleNewer test above.
    if (camera.postProcess && quality_.postProcessing) {
        target.Resolve();
        postTarget_.Ensure(target.width(), target.height(), 0, false);
        camera.postProcess(target.color(), &postTarget_);
        Blit(postTarget_.color(), &target);
    }
}

void Renderer::SetFrameUniforms(const CameraDesc& camera, const Matrix4& viewProjection,
                                const EnvironmentDesc& env, const Matrix4& lightViewProj,
                                bool shadows) {
    // The std140 layout of the shaders' Frame block: matrices, then four floats a row.
    struct FrameUniforms {
        // The fields must keep the order of kFrameBlock. Time takes a full row because std140
        // rounds the block up to 16 bytes: 3 matrices and 12 rows are 96 floats.
        Matrix4 viewProj, invViewProj, lightViewProj;
        float cameraPos[4], toLight[4], lightColor[4], ambient[4], fogColor[4], fog[4], skyColor[4],
            shadow[4], zenith[4], horizon[4], sunColor[4];
        float time, padding[3];
    };
    static_assert(sizeof(FrameUniforms) == (3 * 16 + 12 * 4) * sizeof(float));
    auto row = [](float(&out)[4], float a, float b, float c, float d = 0) {
        out[0] = a, out[1] = b, out[2] = c, out[3] = d;
    };
    const LightDesc& light = env.light;
    const Vector3 toLight = Normalised(light.direction) * -1.0f;
    // Without a light the colour becomes black, so the shaders need no test for it.
    const float k = env.hasLight ? light.intensity : 0;
    // The sky's sun is the light's colour, no brighter than the light at intensity one.
    const float sun = env.hasLight ? std::min(light.intensity, 1.0f) : 0.0f;
    // The background is the sky's base colour. Without fog, a red of 0.4 becomes 0.4 + 0.6 x 0.35
    // = 0.61 at the horizon.
    const Color sky = camera.background;
    // Without fog the horizon is the sky washed lighter.
    const Color horizon = env.fog ? env.fogColor
                                  : Color{sky.r + (1 - sky.r) * 0.35f, sky.g + (1 - sky.g) * 0.35f,
                                          sky.b + (1 - sky.b) * 0.35f, 1};
    const Color reflected = env.fog ? env.fogColor : camera.background;
    FrameUniforms u{};
    u.viewProj = viewProjection;
    u.invViewProj = viewProjection.Inverse();
    u.lightViewProj = lightViewProj;
    row(u.cameraPos, camera.position.x, camera.position.y, camera.position.z);
    row(u.toLight, toLight.x, toLight.y, toLight.z);
    row(u.lightColor, light.color.r * k, light.color.g * k, light.color.b * k);
    row(u.ambient, env.ambient.r, env.ambient.g, env.ambient.b);
    row(u.fogColor, env.fogColor.r, env.fogColor.g, env.fogColor.b, env.fogColor.a);
    row(u.fog, env.fogStart, env.fogEnd, env.fog ? 1.0f : 0.0f);
    row(u.skyColor, reflected.r, reflected.g, reflected.b);
    // With shadows off the row is zero, and a map size of 0 isn't divided by. A 2048 map gives a
    // texel of about 0.00049.
    row(u.shadow, shadows ? static_cast<float>(quality_.shadowTaps) : 0.0f,
        shadows ? 1.0f / static_cast<float>(quality_.shadowMapSize) : 0.0f,
        shadows ? light.shadowStrength : 0.0f);
    row(u.zenith, sky.r * 0.72f, sky.g * 0.8f, std::min(1.0f, sky.b * 1.05f));
    row(u.horizon, horizon.r, horizon.g, horizon.b);
    row(u.sunColor, light.color.r * sun, light.color.g * sun, light.color.b * sun);
    u.time = time_;
    ++Calls().bufferUploads;
    glBindBuffer(GL_UNIFORM_BUFFER, frameUniforms_);
    glBufferData(GL_UNIFORM_BUFFER, sizeof u, &u, GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, kFrameBinding, frameUniforms_);
}

// Both sky programs put their depth at exactly 1, the value the depth buffer is normally cleared
// to, so the test must let equal depths through. Culling stays off afterwards; DrawMeshes turns it
// on again.
void Renderer::DrawSky() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    (quality_.fullSky ? sky_ : skyGrid_).Use();
    glBindVertexArray(emptyVao_);
    // Three vertices for the one big triangle, or 12 x 12 x 6 = 864 for the grid.
    glDrawArrays(GL_TRIANGLES, 0, quality_.fullSky ? 3 : kSkyGrid * kSkyGrid * 6);
    glDepthMask(GL_TRUE);
    CountDraw(&Stats::skyDraws);
}

// Puts the items that may show into three lists, opaque, light patches and see-through, then turns
// each list into runs. The sphere tests come before the eight-corner box test, so items they
// reject don't pay for it.
void Renderer::CollectVisible(const CameraDesc& camera, const Matrix4& viewProjection,
                              std::span<const DrawItem> items) {
    const Vector3 forward = camera.rotation * Vector3::Forward();
    const float drawDistance = std::min(camera.farClip, quality_.drawDistance);
    order_.clear();
    lights_.clear();
    blended_.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        if (!item.mesh) continue;
        // A sphere round the mesh's box, moved to the world. The longest axis scales the radius,
        // so it still encloses a mesh stretched along one axis.
        Vector3 mid = (item.mesh->boundsMin() + item.mesh->boundsMax()) * 0.5f;
        Vector3 half = (item.mesh->boundsMax() - item.mesh->boundsMin()) * 0.5f;
        float scale = std::max({Length(Column(item.model, 0)), Length(Column(item.model, 1)),
                                Length(Column(item.model, 2))});
        Vector3 centre = item.model.MultiplyPoint(mid);
        float radius = Length(half) * scale;
        float along = engine::Dot(centre - camera.position, forward);
        // An item behind the camera with along = -5 and radius 2 gives -3 and is culled. One 101
        // away with radius 2 comes to 99, inside a draw distance of 100, so it stays.
        if (along + radius < 0 || Length(centre - camera.position) - radius > drawDistance ||
            !MayShow(viewProjection, item.model, *item.mesh)) {
            ++stats_.culled;
            continue;
        }
        const auto index = static_cast<uint32_t>(i);
        // The order of the tests counts: a light patch goes to its own list whatever its alpha,
        // and water with alpha below 1 is drawn among the see-through items.
        if (item.material.light)
            lights_.push_back(index);
        else if (item.material.color.a < 1)
            blended_.push_back({along, index});
        else
            order_.push_back(
                {item.material.water ? 1u : 0u, TextureOf(item).id(), item.mesh->id(), index});
    }
    // Opaque by program, texture and mesh (the order they were given in among alike ones),
    // so each switch happens once; see-through from far to near, alike neighbours joined.
    std::sort(order_.begin(), order_.end());
    // The key is the depth along the view direction. Far ones must come first because each blends
    // over what is already there.
    std::sort(blended_.begin(), blended_.end(), [](auto& a, auto& b) { return a.first > b.first; });
    opaqueRuns_.clear();
    lightRuns_.clear();
    blendedRuns_.clear();
    auto add = [this](std::vector<Run>& runs, const DrawItem& item) {
        InstanceRecord record{};
        std::memcpy(record.model, &item.model.m[0][0], sizeof record.model);
        // The inverse transposed keeps normals square to a stretched surface: a scale of 2 along x
        // becomes 0.5 for normals. Twelve floats are its first three columns; the shader restores
        // the length.
        const Matrix4 normal = Transposed(item.model.Inverse());
        std::memcpy(record.normal, &normal.m[0][0], sizeof record.normal);
        const Color c = item.material.color;
        record.tint[0] = c.r, record.tint[1] = c.g, record.tint[2] = c.b, record.tint[3] = c.a;
        record.params[0] = item.material.tiling.x, record.params[1] = item.material.tiling.y;
        record.params[2] = item.material.unlit ? 1.0f : 0.0f;
        record.params[3] = item.receiveShadows ? 1.0f : 0.0f;
        AddInstance(runs, *item.mesh, &TextureOf(item), item.material.water, record);
    };
    for (const SortKey& key : order_)
        add(opaqueRuns_, items[key.index]);
    for (uint32_t index : lights_)
        add(lightRuns_, items[index]);
    for (const auto& [along, index] : blended_)
        add(blendedRuns_, items[index]);
}

// Draws the runs in the order the blends need: opaque, sky, light patches, see-through. It leaves
// depth testing and depth writes on for the passes after it, and unit 0 without a sampler.
void Renderer::DrawMeshes(bool shadows, bool sky) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // meshes wind clockwise seen from outside (mesh.h)
    if (shadows) shadowMap_.BindTexture(1);
    if (maxAnisotropy_ > 1)
        glSamplerParameterf(worldSampler_, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            std::clamp(quality_.anisotropy, 1.0f, maxAnisotropy_));
    const GLint minFilter = quality_.trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    if (minFilter != minFilter_) {
        glSamplerParameteri(worldSampler_, GL_TEXTURE_MIN_FILTER, minFilter);
        minFilter_ = minFilter;
    }
    // The first index into lit_: 0 without shadows, with them 1 below four taps and 2 from four
    // on.
    const int shadowed = !shadows ? 0 : quality_.shadowTaps >= 4 ? 2 : 1;
    // Binds only when a run needs another program, texture or sampler than the last one.
    const ShaderProgram* program = nullptr;
    const Texture* texture = nullptr;
    GLuint sampler = 0;
    auto draw = [&](const std::vector<Run>& runs, const ShaderProgram* patch, int passes) {
        for (const Run& run : runs) {
            const ShaderProgram& lit = patch ? *patch : lit_[shadowed][run.water ? 1 : 0];
            if (&lit != program) lit.Use(), program = &lit;
            if (run.texture != texture) {
                run.texture->Bind(0);
                texture = run.texture;
                // Render targets have no mipmaps and are drawn whole: they keep their own
                // sampling.
                const GLuint wanted = texture->mipmapped() ? worldSampler_ : 0;
                if (wanted != sampler) {
                    glBindSampler(0, wanted);
                    ++Calls().samplerBinds;
                    sampler = wanted;
                }
            }
            for (int pass = 0; pass < passes; ++pass) {
                run.mesh->DrawInstances(instanceBuffer_, run.first, run.count);
                CountDraw(&Stats::meshDraws);
                stats_.meshInstances += run.count;
            }
        }
    };
    glDisable(GL_BLEND);
    draw(opaqueRuns_, nullptr, 1);
    // The sky after the opaque meshes, behind them: only the pixels they left are worked out
    // (drawn first, it was worked out for every pixel and most were then covered).
    if (sky) {
        DrawSky();
        // DrawSky put its own program in use, so the remembered one no longer holds, and it turned
        // culling off. The texture on unit 0 is untouched.
        program = nullptr;
        glEnable(GL_CULL_FACE);
    }
    // Light falls on the opaque surfaces; see-through ones are drawn over it. Twice: one
    // blend can at most double what is beneath, and a beam on a dark road makes it three or
    // four times as bright (the passes multiply, so copies in one draw may go in any order).
    if (!lightRuns_.empty()) {
        glEnable(GL_BLEND);
        // Gives source x destination + destination: 0.2 under a source of 0.5 becomes 0.3 after
        // one pass and 0.45 after two.
        glBlendFunc(GL_DST_COLOR, GL_ONE);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        draw(lightRuns_, &lightPatch_, kLightPasses);
        glEnable(GL_CULL_FACE);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    if (!blendedRuns_.empty()) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Depth is still tested, so opaque things hide these, but not written, so one see-through
        // item can't hide another.
        glDepthMask(GL_FALSE);
        draw(blendedRuns_, nullptr, 1);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    // A sampler left on unit 0 would override the filtering of the textures that effects, texts
    // and the 2D layer bind there next.
    if (sampler != 0) {
        glBindSampler(0, 0);
        ++Calls().samplerBinds;
    }
}

// Draws each text as a batch of its own, because its matrix is a uniform. The depth test is as
// DrawMeshes left it, so nearer opaque things cover a label, while the glyphs write no depth.
void Renderer::DrawTexts(const Matrix4& viewProjection, float pixelsPerMetreAtOne,
                         const CameraDesc& camera, std::span<const TextItem> texts) {
    if (texts.empty()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    const Vector3 forward = camera.rotation * Vector3::Forward();
    for (const TextItem& t : texts) {
        Vector3 origin = t.model.MultiplyPoint({0, 0, 0});
        // Held to the near plane, so a label at or behind the camera doesn't divide by zero or
        // turn the size negative.
        float depth = std::max(engine::Dot(origin - camera.position, forward), camera.nearClip);
        float worldHeight = t.fontSize * Length(Column(t.model, 1));
        // Baked at about the size it shows on screen, so it stays sharp near and far. The
        // size goes in steps of an eighth of an octave: a label the camera drives toward
        // would otherwise bake a new size every frame until the glyph atlas is full.
        float pixels = camera.orthographic ? worldHeight * pixelsPerMetreAtOne
                                           : worldHeight * pixelsPerMetreAtOne / depth;
        // For 100 pixels, log2 is 6.644, times 8 is 53.15, rounded 53, and 2 to the 53/8 is about
        // 98.7. The clamp comes first, which also keeps log2 away from 0.
        pixels = std::exp2(std::round(std::log2(std::clamp(pixels, 6.0f, 256.0f)) * 8) / 8);
        std::vector<GlyphQuad>& glyphs = glyphs_;  // kept between frames
        glyphs.clear();
        font_.Layout(t.text, pixels, glyphs);
        engine::Vector2 size = font_.Measure(t.text, pixels);
        float ascent = font_.Ascent(pixels);
        // Taken from the baked size, so rounding that size changes the sharpness and not the size
        // in the world: a line is fontSize high before the model's scale.
        float metresPerPixel = t.fontSize / font_.LineHeight(pixels);
        quads_.clear();
        for (const GlyphQuad& g : glyphs) {
            // Pixels (y down from the first baseline) to the label's plane (y up).
            auto px = [&](float gx) { return (gx - size.x * t.anchor.x) * metresPerPixel; };
            // The first line's top is at gy = -ascent, which comes out at size.y x anchor.y: an
            // anchor of 0 hangs the text below the origin and 1 stands it on top.
            auto py = [&](float gy) {
                return (size.y * t.anchor.y - ascent - gy) * metresPerPixel;
            };
            QuadVertex a{px(g.x0),  py(g.y0),  0,         g.u0,     g.v0,
                         t.color.r, t.color.g, t.color.b, t.color.a};
            QuadVertex b = a, c = a, d = a;
            b.x = px(g.x1), b.u = g.u1;
            c.x = px(g.x1), c.y = py(g.y1), c.u = g.u1, c.v = g.v1;
            d.y = py(g.y1), d.v = g.v1;
            quads_.insert(quads_.end(), {a, b, c, a, c, d});
        }
        text3d_.Use();
        text3d_.Set("uMvp", viewProjection * t.model);
        FlushQuads(text3d_, font_.Atlas(), 1, &Stats::textDraws);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// The vertices are already in the world, so the view-projection is the whole matrix. They are read
// through quadVao_, so EffectVertex must have QuadVertex's layout. The list isn't emptied here, so
// the next camera draws it too.
void Renderer::DrawEffects(const Matrix4& viewProjection) {
    if (effects_.empty()) return;
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    text3d_.Use();
    text3d_.Set("uMvp", viewProjection);
    white_.Bind(0);
    text3d_.Set("uTexture", 0);
    text3d_.Set("uMode", 2);
    glBindVertexArray(quadVao_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    ++Calls().bufferUploads;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(effects_.size() * sizeof(EffectVertex)),
                 effects_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(effects_.size()));
    CountDraw(&Stats::effectDraws);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// Draws the batch and empties quads_, ready for the next; the caller has put the program in use
// and set uMvp. A batch whose quads were all clipped costs no draw.
void Renderer::FlushQuads(ShaderProgram& program, const Texture& texture, int mode,
                          int Stats::*pass) {
    if (quads_.empty()) return;
    // Glyphs laid out since the batch began may have been added to the atlas.
    (mode == 1 ? font_.Atlas() : texture).Bind(0);
    program.Set("uTexture", 0);
    program.Set("uMode", mode);
    glBindVertexArray(quadVao_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    ++Calls().bufferUploads;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads_.size() * sizeof(QuadVertex)),
                 quads_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quads_.size()));
    CountDraw(pass);
    quads_.clear();
}

// Brings the scene to the window, stretching it when the resolution scale made it smaller. Draw2D
// goes to the window directly, so it must follow this or be covered.
void Renderer::ComposeScreen() {
    scene_.Resolve();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width_, height_);
    glDisable(GL_SCISSOR_TEST);
    Blit(scene_.color(), nullptr);
}

void Renderer::Blit(const Texture& source, RenderTarget* destination, ShaderProgram* program) {
    if (destination)
        destination->BindSingle();  // a pass over a resolved image never goes back into samples
    else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width_, height_);
    }
    DrawFullscreen(source, program);
}

// Takes v as fractions of the scene, rounded as RenderCamera rounds its viewport, so both cover
// the same pixels.
void Renderer::BlitToSceneImage(const Texture& source, Vector4 v, ShaderProgram* program) {
    scene_.BindSingle();
    const float w = static_cast<float>(scene_.width()), h = static_cast<float>(scene_.height());
    glViewport(static_cast<int>(std::lround(v.x * w)), static_cast<int>(std::lround(v.y * h)),
               std::max(1, static_cast<int>(std::lround(v.z * w))),
               std::max(1, static_cast<int>(std::lround(v.w * h))));
    DrawFullscreen(source, program);
}

// Resolves first, so the image holds what the cameras drew. The reference is to the scene's own
// texture, so later drawing can change it.
const Texture& Renderer::SceneImage() {
    scene_.Resolve();
    return scene_.color();
}

// Covers the framebuffer and viewport the caller has bound. Depth testing and culling are left
// off, so passes that need them turn them on themselves.
void Renderer::DrawFullscreen(const Texture& source, ShaderProgram* program) {
    ShaderProgram& p = program ? *program : copy_;
    p.Use();
    p.Set("_MainTex", 0);
    source.Bind(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    if (p.blendAlpha()) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);  // one triangle over the screen (kFullscreenVertex)
    glDisable(GL_BLEND);
    CountDraw(&Stats::fullscreenDraws);
}

// Draws the commands in list order straight to the window, joining neighbours that share texture
// and mode into one draw. A change of either flushes first, so later commands still land on top of
// earlier ones.
void Renderer::Draw2D(const DrawList2D& list) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width_, height_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ui_.Use();
    // Pixels from the top-left to clip space.
    Matrix4 toClip =
        Matrix4::Orthographic(0, static_cast<float>(width_), static_cast<float>(height_), 0, -1, 1);
    // y runs down: 0 maps to the top of clip space and height_ to the bottom.
    ui_.Set("uMvp", toClip);
    const Texture* batchTexture = nullptr;
    int batchMode = 0;
    // Must be called before the command's quads are added, or they would be drawn with the batch
    // before. No batch exists at first, hence the null test.
    auto begin = [&](const Texture* texture, int mode) {
        if (texture != batchTexture || mode != batchMode) {
            if (batchTexture) FlushQuads(ui_, *batchTexture, batchMode, &Stats::uiDraws);
            batchTexture = texture, batchMode = mode;
        }
    };
    auto quad = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                    Color c, const Rect2D& clip) {
        if (!ClipQuad(x0, y0, x1, y1, u0, v0, u1, v1, clip)) return;
        QuadVertex a{x0, y0, 0, u0, v0, c.r, c.g, c.b, c.a};
        QuadVertex b = a, cc = a, d = a;
        b.x = x1, b.u = u1;
        cc.x = x1, cc.y = y1, cc.u = u1, cc.v = v1;
        d.y = y1, d.v = v1;
        quads_.insert(quads_.end(), {a, b, cc, a, cc, d});
    };
    std::vector<GlyphQuad>& glyphs = glyphs_;  // kept between frames
    for (const DrawList2D::Command& c : list.commands()) {
        const Rect2D& r = c.rect;
        switch (c.kind) {
            case DrawList2D::Command::Fill:
                begin(&white_, 0);
                quad(r.x, r.y, r.x + r.width, r.y + r.height, 0, 0, 1, 1, c.color, c.clip);
                break;
            case DrawList2D::Command::Picture:
                // A picture without a texture becomes a plain rectangle in its tint and can share
                // a batch with fills.
                begin(c.texture ? c.texture : &white_, 0);
                quad(r.x, r.y, r.x + r.width, r.y + r.height, c.uv.x, c.uv.y, c.uv.x + c.uv.width,
                     c.uv.y + c.uv.height, c.color, c.clip);
                break;
            case DrawList2D::Command::Words:
                glyphs.clear();
                font_.Layout(c.text, c.pixelSize, glyphs);
                begin(&font_.Atlas(), 1);
                // The start of the baseline is rounded to whole pixels and each glyph keeps its
                // offset from it, so the spacing doesn't vary with the position.
                for (const GlyphQuad& g : glyphs)
                    quad(std::round(r.x) + g.x0, std::round(r.y) + g.y0, std::round(r.x) + g.x1,
                         std::round(r.y) + g.y1, g.u0, g.v0, g.u1, g.v1, c.color, c.clip);
                break;
        }
    }
    // The last batch is still waiting here, as begin flushes only when the texture or mode
    // changes.
    if (batchTexture) FlushQuads(ui_, *batchTexture, batchMode, &Stats::uiDraws);
    glDisable(GL_BLEND);
}

}  // namespace gl
