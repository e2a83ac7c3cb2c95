// The OpenGL renderer.
#include "platform/gl/renderer.h"

#include <algorithm>
#include <cmath>

namespace gl {
using engine::Color;
using engine::Matrix4;
using engine::Quaternion;
using engine::Vector3;
using engine::Vector4;

namespace {

// ------------------------------------------------------------------ shaders
// One source for GL 3.3 core and GLES 3.0 (shader.cpp puts the version line in front).

constexpr const char* kLitVertex = R"(
in vec3 aPosition;
in vec3 aNormal;
in vec2 aUv;
in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uNormalMatrix;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec2 uTiling;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vShadow;
out vec4 vColor;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(uNormalMatrix) * aNormal;
    vUv = aUv * uTiling;
    vColor = aColor;
    vShadow = uLightViewProj * world;
    gl_Position = uViewProj * world;
}
)";

constexpr const char* kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vShadow;
in vec4 vColor;
uniform vec4 uColor;
uniform sampler2D uTexture;
uniform int uUnlit;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform int uFog;
uniform vec4 uFogColor;
uniform vec2 uFogRange;
#ifdef WATER
uniform float uTime;
uniform vec3 uSkyColor;
#endif
#ifdef SHADOWS
uniform highp sampler2DShadow uShadowMap;
uniform int uShadowTaps;
uniform float uShadowTexel;
uniform float uShadowStrength;
uniform int uReceiveShadows;
float Lit(vec3 n) {
    vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    if (uReceiveShadows == 0 || p.z >= 1.0 || p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0)
        return 1.0;
    float bias = max(0.002 * (1.0 - dot(n, uToLight)), 0.0005);
    float sum = 0.0;
    if (uShadowTaps >= 4) {
        for (int i = 0; i < 4; ++i) {
            vec2 o = (vec2(float(i % 2), float(i / 2)) - 0.5) * uShadowTexel;
            sum += texture(uShadowMap, vec3(p.xy + o, p.z - bias));
        }
        sum *= 0.25;
    } else {
        sum = texture(uShadowMap, vec3(p.xy, p.z - bias));
    }
    return mix(1.0, sum, uShadowStrength);
}
#else
float Lit(vec3 n) { return 1.0; }
#endif
out vec4 fragColor;
void main() {
    vec4 base = uColor * vColor * texture(uTexture, vUv);
    vec3 c = base.rgb;
    if (uUnlit == 0) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
#ifdef WATER
        vec3 toEye = normalize(uCameraPos - vWorld);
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
        float diffuse = max(dot(n, uToLight), 0.0);
        float lit = diffuse > 0.0 ? Lit(n) : 1.0;
        c = base.rgb * (uAmbient + uLightColor * diffuse * lit);
#ifdef WATER
        {
            // The sky in the water at a glancing look, and the sun's glitter.
            float fresnel = pow(1.0 - max(dot(n, toEye), 0.0), 4.0);
            c = mix(c, uSkyColor, 0.15 + 0.6 * fresnel);
            float glint = pow(max(dot(reflect(-uToLight, n), toEye), 0.0), 90.0);
            c += uLightColor * glint * 1.5 * lit;
        }
#endif
    }
    if (uFog != 0) {
        float d = length(vWorld - uCameraPos);
        float f = clamp((uFogRange.y - d) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
        c = mix(uFogColor.rgb, c, f);
    }
    fragColor = vec4(c, base.a);
}
)";

constexpr const char* kShadowVertex = R"(
in vec3 aPosition;
uniform mat4 uMvp;
void main() { gl_Position = uMvp * vec4(aPosition, 1.0); }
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
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uToLight;
uniform vec3 uSunColor;
vec3 SkyColour(vec2 screen) {
    vec4 far = uInvViewProj * vec4(screen * 2.0 - 1.0, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCameraPos);
    float up = clamp(dir.y, 0.0, 1.0);
    vec3 c = mix(uHorizon, uZenith, sqrt(up));
    float s = max(dot(dir, uToLight), 0.0);
#ifdef SUN_DISC
    c += uSunColor * (pow(s, 8.0) * 0.12 + pow(s, 90.0) * 0.35);
    c = mix(c, uSunColor * 1.4 + 0.3, smoothstep(0.9990, 0.9995, s));
#else
    c += uSunColor * pow(s, 8.0) * 0.12;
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
constexpr const char* kSkyGridVertex = R"(
out vec3 vColor;
void main() {
    int quad = gl_VertexID / 6, corner = gl_VertexID % 6;
    int right = (corner == 1 || corner == 2 || corner == 4) ? 1 : 0;
    int top = (corner == 2 || corner == 4 || corner == 5) ? 1 : 0;
    vec2 p = vec2(float(quad % SKY_GRID + right), float(quad / SKY_GRID + top)) / float(SKY_GRID);
    vColor = SkyColour(p);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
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

Vector3 Column(const Matrix4& m, int c) {
    return {m.m[c][0], m.m[c][1], m.m[c][2]};
}

float Length(Vector3 v) {
    return std::sqrt(engine::Dot(v, v));
}

Vector3 Normalised(Vector3 v) {
    float len = Length(v);
    return len > 0 ? v * (1.0f / len) : v;
}

Matrix4 ViewOf(Vector3 position, Quaternion rotation) {
    return Matrix4::TRS(position, rotation, {1, 1, 1}).Inverse();
}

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
    if (x1 <= clip.x || y1 <= clip.y || x0 >= cx1 || y0 >= cy1) return false;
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

const char* const kFullscreenVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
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

void DrawList2D::Text(float x, float y, std::string_view text, float pixelSize, Color color,
                      Rect2D clip) {
    Add(Command::Words, {x, y, 0, 0}, {}, nullptr, color, text, pixelSize, clip);
}

// ------------------------------------------------------------------ renderer

Renderer::Renderer() = default;

Renderer::~Renderer() {
    if (quadVbo_) glDeleteBuffers(1, &quadVbo_);
    if (worldSampler_) glDeleteSamplers(1, &worldSampler_);
    GLuint vaos[] = {quadVao_, emptyVao_};
    glDeleteVertexArrays(2, vaos);
}

void Renderer::Finish() {
    glFinish();
}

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
    const std::string skyFragment = std::string(kSkyColour) + kSkyFragment;
    const std::string skyGridVertex = std::string(kSkyColour) + kSkyGridVertex;
    const std::string skyGridDefine = "#define SKY_GRID " + std::to_string(kSkyGrid) + "\n";
    struct Build {
        ShaderProgram& program;
        std::string_view vertex, fragment;
        std::string_view defines;
        const char* name;
    } builds[] = {
        {lit_[0][0], kLitVertex, kLitFragment, "", "lit"},
        {lit_[0][1], kLitVertex, kLitFragment, "#define WATER\n", "water"},
        {lit_[1][0], kLitVertex, kLitFragment, "#define SHADOWS\n", "shadowed lit"},
        {lit_[1][1], kLitVertex, kLitFragment, "#define SHADOWS\n#define WATER\n",
         "shadowed water"},
        {shadow_, kShadowVertex, kShadowFragment, "", "shadow"},
        {text3d_, kQuadVertex, kQuadFragment, "", "text"},
        {ui_, kQuadVertex, kQuadFragment, "", "2D"},
        {copy_, kFullscreenVertex, kCopyFragment, "", "copy"},
        {sky_, kFullscreenVertex, skyFragment, "#define SUN_DISC\n", "sky"},
        {skyGrid_, skyGridVertex, kSkyGridFragment, skyGridDefine, "cheap sky"},
    };
    for (const Build& b : builds)
        if (!b.program.Build(b.vertex, b.fragment, detail, b.defines)) {
            error = std::string("the ") + b.name + " shader does not build: " + detail;
            return false;
        }
    if (!font_.Load(fontFile, error)) return false;
    const uint8_t white[4] = {255, 255, 255, 255};
    white_.Upload(1, 1, white);

    glGenSamplers(1, &worldSampler_);
    glSamplerParameteri(worldSampler_, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(worldSampler_, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glSamplerParameteri(worldSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    minFilter_ = GL_LINEAR_MIPMAP_LINEAR;
    glSamplerParameteri(worldSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy_);

    glGenVertexArrays(1, &emptyVao_);
    glGenVertexArrays(1, &quadVao_);
    glBindVertexArray(quadVao_);
    glGenBuffers(1, &quadVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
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

const GpuMesh* Renderer::Mesh(const engine::Mesh& mesh) {
    auto& gpu = meshes_[&mesh];
    if (!gpu) gpu = std::make_unique<GpuMesh>(mesh);
    return gpu.get();
}

const Texture* Renderer::LoadTexture(const std::filesystem::path& file, std::string& error) {
    auto it = textures_.find(file.string());
    if (it != textures_.end()) return it->second.get();
    auto texture = std::make_unique<Texture>();
    if (!texture->Load(file, error)) return nullptr;
    return textures_.emplace(file.string(), std::move(texture)).first->second.get();
}

void Renderer::BeginFrame(int width, int height, const QualityDesc& quality) {
    width_ = width, height_ = height, quality_ = quality;
    stats_ = {};
    float scale = std::clamp(quality.resolutionScale, 0.25f, 1.0f);
    const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * scale)));
    stats_.sceneSamples = static_cast<int64_t>(w) * h * std::max(1, quality.msaa);
    scene_.Ensure(w, h, quality.msaa, true);
    glDisable(GL_SCISSOR_TEST);
    scene_.Clear(0, 0, 0, 1);
}

void Renderer::RenderShadowMap(const CameraDesc& camera, std::span<const DrawItem> items,
                               const LightDesc& light, Matrix4& lightViewProj) {
    // An orthographic box around the part of the view nearest the camera.
    const float radius = quality_.shadowDistance * 0.5f;
    Vector3 forward = camera.rotation * Vector3::Forward();
    Vector3 centre = camera.position + forward * radius;
    Vector3 dir = Normalised(light.direction);
    Vector3 up = std::fabs(dir.y) > 0.99f ? Vector3{0, 0, 1} : Vector3::Up();
    Matrix4 view = ViewOf(centre - dir * (radius * 2), Quaternion::LookRotation(dir, up));
    lightViewProj =
        Matrix4::Orthographic(-radius, radius, -radius, radius, 0.05f, radius * 4) * view;

    shadowMap_.Ensure(quality_.shadowMapSize);
    stats_.shadowTexels += static_cast<int64_t>(quality_.shadowMapSize) * quality_.shadowMapSize;
    shadowMap_.Bind();
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    shadow_.Use();
    for (const DrawItem& item : items) {
        if (!item.castShadows || !item.mesh) continue;
        if (!MayShow(lightViewProj, item.model, *item.mesh)) {
            ++stats_.culledShadowCasters;
            continue;
        }
        shadow_.Set("uMvp", lightViewProj * item.model);
        item.mesh->Draw();
        ++stats_.shadowCasters;
        ++stats_.drawCalls;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void Renderer::RenderCamera(const CameraDesc& camera, std::span<const DrawItem> items,
                            std::span<const TextItem> texts, const EnvironmentDesc& environment) {
    ++stats_.cameras;
    RenderTarget& target = camera.target ? *camera.target : scene_;
    const bool shadows = quality_.shadowMapSize > 0 && environment.hasLight &&
                         environment.light.shadows && environment.light.shadowStrength > 0;
    Matrix4 lightViewProj;
    if (shadows) RenderShadowMap(camera, items, environment.light, lightViewProj);

    const float tw = static_cast<float>(target.width()), th = static_cast<float>(target.height());
    const Vector4 v = camera.viewport;
    const int x = static_cast<int>(std::lround(v.x * tw)),
              y = static_cast<int>(std::lround(v.y * th));
    const int w = std::max(1, static_cast<int>(std::lround(v.z * tw))),
              h = std::max(1, static_cast<int>(std::lround(v.w * th)));
    if (target.singleNewer()) {
        // An earlier camera's effects wrote the resolved image: the samples take it back
        // before this camera draws over it (their depth stays).
        target.Bind();
        DrawFullscreen(target.color(), nullptr);
        target.SamplesCaughtUp();
    }
    target.Bind();
    glViewport(x, y, w, h);
    glScissor(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    if (camera.clear == ClearMode::Color) {
        glClearColor(camera.background.r, camera.background.g, camera.background.b,
                     camera.background.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (camera.clear == ClearMode::DepthOnly) {
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    const float farClip = std::min(camera.farClip, quality_.drawDistance);
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    const Matrix4 view = ViewOf(camera.position, camera.rotation);
    const Matrix4 projection = ProjectionOf(camera, aspect, farClip);
    if (camera.sky && camera.clear == ClearMode::Color && !camera.orthographic)
        DrawSky(camera, projection * view, environment);
    DrawItems(camera, view, projection, items, environment, lightViewProj, shadows);
    DrawEffects(projection * view);
    // Pixels per metre of text one metre in front of the camera.
    float pixelsPerMetre =
        camera.orthographic
            ? static_cast<float>(h) / (2 * camera.orthographicSize)
            : static_cast<float>(h) / (2 * std::tan(camera.fieldOfView * 3.14159265f / 360));
    DrawTexts(projection * view, pixelsPerMetre, camera, texts);
    glDisable(GL_SCISSOR_TEST);

    if (camera.postProcess && quality_.postProcessing) {
        target.Resolve();
        postTarget_.Ensure(target.width(), target.height(), 0, false);
        camera.postProcess(target.color(), &postTarget_);
        Blit(postTarget_.color(), &target);
    }
}

void Renderer::DrawSky(const CameraDesc& camera, const Matrix4& viewProjection,
                       const EnvironmentDesc& env) {
    ShaderProgram& program = quality_.fullSky ? sky_ : skyGrid_;
    program.Use();
    program.Set("uInvViewProj", viewProjection.Inverse());
    program.Set("uCameraPos", camera.position);
    const Color sky = camera.background;
    program.Set("uZenith", Vector3{sky.r * 0.72f, sky.g * 0.8f, std::min(1.0f, sky.b * 1.05f)});
    // Without fog the horizon is the sky washed lighter.
    const Color h = env.fog ? env.fogColor
                            : Color{sky.r + (1 - sky.r) * 0.35f, sky.g + (1 - sky.g) * 0.35f,
                                    sky.b + (1 - sky.b) * 0.35f, 1};
    program.Set("uHorizon", Vector3{h.r, h.g, h.b});
    program.Set("uToLight", Normalised(env.light.direction) * -1.0f);
    const float k = env.hasLight ? std::min(env.light.intensity, 1.0f) : 0.0f;
    program.Set("uSunColor",
                Vector3{env.light.color.r * k, env.light.color.g * k, env.light.color.b * k});
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, quality_.fullSky ? 3 : kSkyGrid * kSkyGrid * 6);
    glDepthMask(GL_TRUE);
    ++stats_.drawCalls;
}

void Renderer::DrawItems(const CameraDesc& camera, const Matrix4& view, const Matrix4& projection,
                         std::span<const DrawItem> items, const EnvironmentDesc& env,
                         const Matrix4& lightViewProj, bool shadows) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // meshes wind clockwise seen from outside (mesh.h)
    const LightDesc& light = env.light;
    const Vector3 toLight = Normalised(light.direction) * -1.0f;
    const float k = env.hasLight ? light.intensity : 0;
    const int shadowed = shadows ? 1 : 0;
    // What every draw of this camera shares, set on both programs it may use.
    for (ShaderProgram& lit : lit_[shadowed]) {
        lit.Use();
        lit.Set("uViewProj", projection * view);
        lit.Set("uLightViewProj", lightViewProj);
        lit.Set("uTexture", 0);
        lit.Set("uShadowMap", 1);
        lit.Set("uToLight", toLight);
        lit.Set("uLightColor", Vector3{light.color.r * k, light.color.g * k, light.color.b * k});
        lit.Set("uAmbient", Vector3{env.ambient.r, env.ambient.g, env.ambient.b});
        lit.Set("uCameraPos", camera.position);
        lit.Set("uFog", env.fog ? 1 : 0);
        lit.Set("uFogColor", env.fogColor);
        lit.Set("uFogRange", engine::Vector2{env.fogStart, env.fogEnd});
        lit.Set("uShadowTaps", shadows ? quality_.shadowTaps : 0);
        lit.Set("uTime", time_);
        lit.Set("uSkyColor", Vector3{env.fog ? env.fogColor.r : camera.background.r,
                                     env.fog ? env.fogColor.g : camera.background.g,
                                     env.fog ? env.fogColor.b : camera.background.b});
        lit.Set("uShadowStrength", shadows ? light.shadowStrength : 0.0f);
        lit.Set("uShadowTexel", shadows ? 1.0f / static_cast<float>(quality_.shadowMapSize) : 0.0f);
    }
    shadowMap_.BindTexture(1);
    if (maxAnisotropy_ > 1)
        glSamplerParameterf(worldSampler_, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            std::clamp(quality_.anisotropy, 1.0f, maxAnisotropy_));
    const GLint minFilter = quality_.trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    if (minFilter != minFilter_) {
        glSamplerParameteri(worldSampler_, GL_TEXTURE_MIN_FILTER, minFilter);
        minFilter_ = minFilter;
    }

    const Vector3 forward = camera.rotation * Vector3::Forward();
    const float drawDistance = std::min(camera.farClip, quality_.drawDistance);
    const Matrix4 viewProjection = projection * view;
    // Opaque first, then see-through from far to near.
    std::vector<std::pair<float, const DrawItem*>> blended;
    ShaderProgram* current = nullptr;
    auto draw = [&](const DrawItem& item) {
        ShaderProgram& lit = lit_[shadowed][item.material.water ? 1 : 0];
        if (&lit != current) lit.Use(), current = &lit;
        lit.Set("uModel", item.model);
        lit.Set("uNormalMatrix", Transposed(item.model.Inverse()));
        lit.Set("uColor", item.material.color);
        lit.Set("uUnlit", item.material.unlit ? 1 : 0);
        lit.Set("uReceiveShadows", item.receiveShadows ? 1 : 0);
        lit.Set("uTiling", item.material.tiling);
        const Texture& texture = item.material.texture ? *item.material.texture : white_;
        texture.Bind(0);
        // Render targets have no mipmaps and are drawn whole: they keep their own sampling.
        glBindSampler(0, texture.mipmapped() ? worldSampler_ : 0);
        item.mesh->Draw();
        ++stats_.drawCalls;
    };
    glDisable(GL_BLEND);
    for (const DrawItem& item : items) {
        if (!item.mesh) continue;
        Vector3 mid = (item.mesh->boundsMin() + item.mesh->boundsMax()) * 0.5f;
        Vector3 half = (item.mesh->boundsMax() - item.mesh->boundsMin()) * 0.5f;
        float scale = std::max({Length(Column(item.model, 0)), Length(Column(item.model, 1)),
                                Length(Column(item.model, 2))});
        Vector3 centre = item.model.MultiplyPoint(mid);
        float radius = Length(half) * scale;
        float along = engine::Dot(centre - camera.position, forward);
        if (along + radius < 0 || Length(centre - camera.position) - radius > drawDistance ||
            !MayShow(viewProjection, item.model, *item.mesh)) {
            ++stats_.culled;
            continue;
        }
        if (item.material.color.a < 1)
            blended.push_back({along, &item});
        else
            draw(item);
    }
    if (!blended.empty()) {
        std::sort(blended.begin(), blended.end(),
                  [](auto& a, auto& b) { return a.first > b.first; });
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        for (auto& [d, item] : blended)
            draw(*item);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glBindSampler(0, 0);
}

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
        float depth = std::max(engine::Dot(origin - camera.position, forward), camera.nearClip);
        float worldHeight = t.fontSize * Length(Column(t.model, 1));
        // Baked at about the size it shows on screen, so it stays sharp near and far. The
        // size goes in steps of an eighth of an octave: a label the camera drives toward
        // would otherwise bake a new size every frame until the glyph atlas is full.
        float pixels = camera.orthographic ? worldHeight * pixelsPerMetreAtOne
                                           : worldHeight * pixelsPerMetreAtOne / depth;
        pixels = std::exp2(std::round(std::log2(std::clamp(pixels, 6.0f, 256.0f)) * 8) / 8);
        std::vector<GlyphQuad>& glyphs = glyphs_;  // kept between frames
        glyphs.clear();
        font_.Layout(t.text, pixels, glyphs);
        engine::Vector2 size = font_.Measure(t.text, pixels);
        float ascent = font_.Ascent(pixels);
        float metresPerPixel = t.fontSize / font_.LineHeight(pixels);
        quads_.clear();
        for (const GlyphQuad& g : glyphs) {
            // Pixels (y down from the first baseline) to the label's plane (y up).
            auto px = [&](float gx) { return (gx - size.x * t.anchor.x) * metresPerPixel; };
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
        FlushQuads(text3d_, font_.Atlas(), 1);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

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
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(effects_.size() * sizeof(EffectVertex)),
                 effects_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(effects_.size()));
    ++stats_.drawCalls;
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void Renderer::FlushQuads(ShaderProgram& program, const Texture& texture, int mode) {
    if (quads_.empty()) return;
    // Glyphs laid out since the batch began may have been added to the atlas.
    (mode == 1 ? font_.Atlas() : texture).Bind(0);
    program.Set("uTexture", 0);
    program.Set("uMode", mode);
    glBindVertexArray(quadVao_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads_.size() * sizeof(QuadVertex)),
                 quads_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quads_.size()));
    ++stats_.drawCalls;
    quads_.clear();
}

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

void Renderer::BlitToSceneImage(const Texture& source, Vector4 v, ShaderProgram* program) {
    scene_.BindSingle();
    const float w = static_cast<float>(scene_.width()), h = static_cast<float>(scene_.height());
    glViewport(static_cast<int>(std::lround(v.x * w)), static_cast<int>(std::lround(v.y * h)),
               std::max(1, static_cast<int>(std::lround(v.z * w))),
               std::max(1, static_cast<int>(std::lround(v.w * h))));
    DrawFullscreen(source, program);
}

const Texture& Renderer::SceneImage() {
    scene_.Resolve();
    return scene_.color();
}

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
    ++stats_.drawCalls;
}

void Renderer::HoldScreen(const DrawList2D& lastUi) {
    if (width_ <= 0 || height_ <= 0 || scene_.width() == 0) return;
    const int next = heldIndex_ == 0 ? 1 : 0;
    RenderTarget& picture = held_[next];
    picture.Ensure(width_, height_, 0, false);
    scene_.Resolve();
    picture.BindSingle();
    glDisable(GL_SCISSOR_TEST);
    DrawFullscreen(scene_.color(), nullptr);
    Draw2D(lastUi, &picture);
    heldIndex_ = next;
}

const Texture* Renderer::heldScreen() const {
    return heldIndex_ < 0 ? nullptr : &held_[heldIndex_].color();
}

void Renderer::Draw2D(const DrawList2D& list, RenderTarget* target) {
    if (target) {
        target->BindSingle();
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width_, height_);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ui_.Use();
    // Pixels from the top-left to clip space.
    Matrix4 toClip =
        Matrix4::Orthographic(0, static_cast<float>(width_), static_cast<float>(height_), 0, -1, 1);
    ui_.Set("uMvp", toClip);
    const Texture* batchTexture = nullptr;
    int batchMode = 0;
    auto begin = [&](const Texture* texture, int mode) {
        if (texture != batchTexture || mode != batchMode) {
            if (batchTexture) FlushQuads(ui_, *batchTexture, batchMode);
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
                begin(c.texture ? c.texture : &white_, 0);
                quad(r.x, r.y, r.x + r.width, r.y + r.height, c.uv.x, c.uv.y, c.uv.x + c.uv.width,
                     c.uv.y + c.uv.height, c.color, c.clip);
                break;
            case DrawList2D::Command::Words:
                glyphs.clear();
                font_.Layout(c.text, c.pixelSize, glyphs);
                begin(&font_.Atlas(), 1);
                for (const GlyphQuad& g : glyphs)
                    quad(std::round(r.x) + g.x0, std::round(r.y) + g.y0, std::round(r.x) + g.x1,
                         std::round(r.y) + g.y1, g.u0, g.v0, g.u1, g.v1, c.color, c.clip);
                break;
        }
    }
    if (batchTexture) FlushQuads(ui_, *batchTexture, batchMode);
    glDisable(GL_BLEND);
}

}  // namespace gl
