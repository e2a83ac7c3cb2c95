// The OpenGL renderer: draws what a frame holds (cameras in depth order with their
// viewports, lit meshes with a directional light and its shadow map, fog, sky colour, 3D
// text), then the 2D layer (widgets, immediate-mode GUI) on top at full resolution.
// It knows nothing of scene objects: platform/gl/gl_backend.h turns the scene into
// these descriptions each frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math.h"
#include "platform/gl/call_counts.h"
#include "platform/gl/font.h"
#include "platform/gl/mesh.h"
#include "platform/gl/shader.h"
#include "platform/gl/texture.h"

namespace gl {

// The vertex shader of full-screen draws: a triangle over the target, uv 0..1 in vUv.
// Post-process fragment shaders are linked with it.
extern const char* const kFullscreenVertex;

// What the quality level sets; each one is a real cost.
struct QualityDesc {
    float resolutionScale = 1;   // of the drawable size, for the 3D image (0.25..1)
    int msaa = 0;                // samples of the 3D image; 0 or 1 for none
    int shadowMapSize = 2048;    // texels a side; 0 turns shadows off
    int shadowTaps = 4;          // PCF taps per pixel: 1 or 4
    float shadowDistance = 60;   // metres from the camera covered by the shadow map
    float drawDistance = 1000;   // metres: nothing farther is drawn
    bool postProcessing = true;  // camera post-process chains run
    float anisotropy = 1;        // most texture samples along a slanted surface (1: off)
    bool trilinear = true;       // blend two mip levels (off: the nearer one, half the reads)
    bool fullSky = true;         // the sky per pixel with the sun's disc (off: a coarse grid)
};

struct MaterialDesc {
    engine::Color color;
    const Texture* texture = nullptr;  // multiplied with the colour; null for none
    engine::Vector2 tiling{1, 1};      // repeats of the texture across the mesh's uv square
    bool unlit = false;
    bool water =
        false;  // the "Water" shader: moving waves, the sky's reflection, the sun's glitter
    // The "Light" shader: a patch of light on what is drawn under it (a headlight's beam on
    // the road). What lies beneath gets brighter by this colour times its texture and alpha
    // (colour x (1 + light)², so at most four times as bright), faded out by the fog; it
    // casts no shadow and hides nothing.
    bool light = false;
};

struct DrawItem {
    const GpuMesh* mesh = nullptr;
    engine::Matrix4 model;
    MaterialDesc material;
    bool castShadows = true;
    bool receiveShadows = true;
};

// Text in the world: lines of `fontSize` metres, laid out along the object's x (right) and
// y (up) axes and read from its -z side.
struct TextItem {
    std::string text;
    engine::Matrix4 model;
    float fontSize = 1;
    engine::Color color;
    // The point of the text's box at the origin: x 0 left .. 1 right, y 0 top .. 1 bottom.
    engine::Vector2 anchor{0.5f, 0.5f};
};

struct LightDesc {
    engine::Vector3 direction{0.3f, -1, 0.5f};  // where the light travels (world)
    engine::Color color;
    float intensity = 1;
    bool shadows = true;
    float shadowStrength = 1;
};

struct EnvironmentDesc {
    bool hasLight = true;
    LightDesc light;
    engine::Color ambient{0.35f, 0.37f, 0.42f, 1};
    bool fog = false;
    engine::Color fogColor{0.6f, 0.65f, 0.7f, 1};
    float fogStart = 30, fogEnd = 300;  // metres (linear fog)
};

enum class ClearMode { Color, DepthOnly, Nothing };

struct CameraDesc {
    engine::Vector3 position;
    engine::Quaternion rotation;
    bool orthographic = false;
    float fieldOfView = 60;      // degrees, vertical
    float orthographicSize = 5;  // half the view height, metres
    float nearClip = 0.3f, farClip = 1000;
    engine::Vector4 viewport{0, 0, 1, 1};  // x, y, width, height of the target, 0..1
    ClearMode clear = ClearMode::Color;
    bool sky = false;  // with a colour clear: the sky gradient and sun over the background
    engine::Color background{0.19f, 0.3f, 0.47f, 1};
    RenderTarget* target = nullptr;  // null: the screen's 3D image
    // Post-process chain: called with the camera's image and the image it goes to.
    std::function<void(const Texture& source, RenderTarget* destination)> postProcess;
};

// A corner of an effect triangle in the world (particles, skid marks). The colour is
// drawn over the scene by its alpha, shaped by `uv`: 0..1 across a round puff (soft edge),
// (0.5, 0.5) everywhere for a flat quad.
struct EffectVertex {
    float x, y, z, u, v, r, g, b, a;
};

// The 2D layer, in pixels from the top-left of the screen.
struct Rect2D {
    float x, y, width, height;
};

// Nothing of a 2D command outside its clip rectangle is drawn; this one holds everything.
constexpr Rect2D kNoClip{-1e9f, -1e9f, 2e9f, 2e9f};

class DrawList2D {
  public:
    void Rect(Rect2D r, engine::Color color, Rect2D clip = kNoClip);
    // `uv` the part of the image (0..1, v = 0 at the image's top row for loaded images).
    void Image(Rect2D r, const Texture* texture, engine::Color tint, Rect2D uv = {0, 0, 1, 1},
               Rect2D clip = kNoClip);
    // Text whose first baseline starts at (x, y); `pixelSize` is the em height.
    void Text(float x, float y, std::string_view text, float pixelSize, engine::Color color,
              Rect2D clip = kNoClip);
    void Clear();
    bool empty() const { return commands_.empty(); }

    struct Command {
        enum Kind { Fill, Picture, Words } kind;
        Rect2D rect, uv;
        const Texture* texture;
        engine::Color color;
        std::string text;
        float pixelSize;
        Rect2D clip;
    };
    const std::vector<Command>& commands() const { return commands_; }

  private:
    void Add(Command::Kind kind, Rect2D r, Rect2D uv, const Texture* texture, engine::Color color,
             std::string_view text, float pixelSize, Rect2D clip);
    std::vector<Command> commands_;
    std::vector<Command> spare_;  // cleared commands, their buffers kept
};

class Renderer {
  public:
    Renderer();
    ~Renderer();
    // Compiles the shaders and loads the font; false with `error` set.
    // What the driver says it is: "OpenGL ES 3.2 Mesa ..." or "4.5 (Core Profile) Mesa ...".
    static std::string DriverVersion();
    // Waits until the GPU has done everything asked of it so far (timing a frame's drawing).
    static void Finish();
    bool Init(const std::filesystem::path& fontFile, std::string& error);

    // Starts a frame for a drawable of `width` x `height` pixels.
    void BeginFrame(int width, int height, const QualityDesc& quality);
    void RenderCamera(const CameraDesc& camera, std::span<const DrawItem> items,
                      std::span<const TextItem> texts, const EnvironmentDesc& environment);
    // Puts the 3D image on the screen; the 2D layer goes on top of it.
    void ComposeScreen();
    // The screen size for 2D drawing in a frame where no camera drew.
    void SetScreen(int width, int height) { width_ = width, height_ = height; }
    void Draw2D(const DrawList2D& list);
    // The effect triangles (three vertices each) the next RenderCamera calls draw after the
    // meshes, in order, without writing depth. The span must last until then.
    void SetEffects(std::span<const EffectVertex> triangles) { effects_ = triangles; }
    // Seconds of game time: what moves the water's waves.
    void SetTime(float seconds) { time_ = seconds; }

    // Full-screen draws for post-processes: `program` reads "_MainTex" at unit 0 and gets
    // the quad's uv in vUv; with no program the image is copied.
    void Blit(const Texture& source, RenderTarget* destination, ShaderProgram* program = nullptr);
    // The same into a viewport (0..1) of the screen's 3D image (a camera's last effect).
    void BlitToSceneImage(const Texture& source, engine::Vector4 viewport,
                          ShaderProgram* program = nullptr);
    // The screen's 3D image as drawn so far, readable.
    const Texture& SceneImage();

    // The GPU copy of a mesh, made on first use and known by the mesh's address: the
    // primitives live for the run, a model until the content caches let it go on low memory
    // (DropMeshes then, before a freed address can be reused).
    const GpuMesh* Mesh(const engine::Mesh& mesh);
    void DropMeshes() { meshes_.clear(); }
    const Texture* LoadTexture(const std::filesystem::path& file, std::string& error);
    FontRasterizer& font() { return font_; }
    const Texture& white() const { return white_; }

    int width() const { return width_; }
    int height() const { return height_; }
    const QualityDesc& quality() const { return quality_; }
    // What the last frame drew (the developer overlay and tests read it).
    struct Stats {
        int cameras = 0, drawCalls = 0, culled = 0, shadowCasters = 0, culledShadowCasters = 0;
        // The draw calls by pass (they add up to drawCalls): the shadow map, the scene's
        // meshes, the sky, effect triangles (particles, marks), world text, the 2D layer
        // and full-screen passes (post-processing, copies, the compose).
        int shadowDraws = 0, meshDraws = 0, skyDraws = 0, effectDraws = 0, textDraws = 0,
            uiDraws = 0, fullscreenDraws = 0;
        int meshInstances = 0;     // copies of meshes the scene's mesh draws drew
        int64_t sceneSamples = 0;  // pixels of the 3D image times its MSAA samples
        int64_t shadowTexels = 0;  // texels of the shadow maps drawn
        CallCounts calls;          // binds and uniform calls
    };
    const Stats& stats() const {
        stats_.calls = Calls();
        return stats_;
    }

  private:
    // One instanced draw: `count` copies of `mesh` from record `first` of the camera's
    // instance buffer, with one program (water or not) and texture (none in the shadow map).
    struct Run {
        const GpuMesh* mesh;
        const Texture* texture;
        bool water;
        size_t first;
        int count;
    };
    // Opaque draws sort by program, texture and mesh (GL names: the same order every run),
    // then by their place in the frame's list.
    struct SortKey {
        uint32_t program, texture, mesh, index;
        auto operator<=>(const SortKey&) const = default;
    };
    engine::Matrix4 LightViewProjection(const CameraDesc& camera, const LightDesc& light) const;
    void CollectShadowCasters(std::span<const DrawItem> items,
                              const engine::Matrix4& lightViewProj);
    void CollectVisible(const CameraDesc& camera, const engine::Matrix4& viewProjection,
                        std::span<const DrawItem> items);
    void AddInstance(std::vector<Run>& runs, const GpuMesh& mesh, const Texture* texture,
                     bool water, const InstanceRecord& record);
    void SetFrameUniforms(const CameraDesc& camera, const engine::Matrix4& viewProjection,
                          const EnvironmentDesc& environment, const engine::Matrix4& lightViewProj,
                          bool shadows);
    void DrawShadowMap();
    void DrawMeshes(bool shadows, bool sky);  // `sky`: behind the opaque ones
    void DrawSky();  // at the far plane, where the opaque meshes left the background
    const Texture& TextureOf(const DrawItem& item) const {
        return item.material.texture ? *item.material.texture : white_;
    }
    void DrawTexts(const engine::Matrix4& viewProjection, float pixelsPerMetreAtOne,
                   const CameraDesc& camera, std::span<const TextItem> texts);
    void FlushQuads(ShaderProgram& program, const Texture& texture, int mode, int Stats::*pass);
    void DrawEffects(const engine::Matrix4& viewProjection);
    void DrawFullscreen(const Texture& source, ShaderProgram* program);

    // Lit surfaces by [shadows: none, hard, soft][water]: each program holds only the work
    // its draws need (a software rasteriser runs both sides of every branch).
    ShaderProgram lit_[3][2];
    ShaderProgram shadow_, text3d_, ui_, copy_, sky_, skyGrid_, lightPatch_;
    float time_ = 0;
    FontRasterizer font_;
    std::vector<GlyphQuad> glyphs_;  // the layout of one text (2D or in the world)
    Texture white_;
    RenderTarget scene_, postTarget_;
    DepthTarget shadowMap_;
    std::unordered_map<const engine::Mesh*, std::unique_ptr<GpuMesh>> meshes_;
    std::unordered_map<std::string, std::unique_ptr<Texture>> textures_;
    GLuint quadVao_ = 0, quadVbo_ = 0, emptyVao_ = 0;
    // The camera's Frame uniform block and its copies' instance records, sent once a camera.
    GLuint frameUniforms_ = 0, instanceBuffer_ = 0;
    std::vector<InstanceRecord> instances_;
    std::vector<Run> shadowRuns_, opaqueRuns_, lightRuns_, blendedRuns_;
    std::vector<SortKey> order_;
    std::vector<uint32_t> lights_;                     // light patches, in the list's order
    std::vector<std::pair<float, uint32_t>> blended_;  // depth along the view, item
    // How world surfaces read image textures: repeating, mipmapped, and anisotropic where
    // the device can and the quality level asks for it.
    GLuint worldSampler_ = 0;
    GLint minFilter_ = 0;
    float maxAnisotropy_ = 1;
    struct QuadVertex {
        float x, y, z, u, v, r, g, b, a;
    };
    std::vector<QuadVertex> quads_;
    static_assert(sizeof(QuadVertex) == sizeof(EffectVertex));
    std::span<const EffectVertex> effects_;
    int width_ = 0, height_ = 0;
    QualityDesc quality_;
    void CountDraw(int Stats::*pass) {
        ++stats_.drawCalls;
        ++(stats_.*pass);
    }
    mutable Stats stats_;
};

}  // namespace gl
