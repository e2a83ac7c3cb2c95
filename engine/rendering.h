// What the game sees of drawing: cameras and their rays, mesh renderers with materials,
// the light and the scene environment, 3D text labels, textures and render textures,
// shader globals and keywords, full-screen draws for camera effects, quality levels and
// screen capture.
//
// This is a model: it holds state and does the maths (rays, projections). Pixels belong to
// the renderer behind it (platform/media/render_backend.h): the OpenGL renderer in the
// windowed game, a recording one in platform/headless for the runner and tests. Every
// frame, at step 8, the renderer gets every enabled camera (by depth), the mesh renderers,
// the text labels, the light and the environment, and each camera's post-process chain.
//
// Screen coordinates are pixels from the bottom-left corner (as pointer and touches);
// viewport coordinates are 0..1 from the bottom-left corner of a camera's viewport.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/listed.h"
#include "engine/math.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "engine/screen.h"

namespace engine {

// A half-line: origin and unit direction (world space).
struct Ray {
    Vector3 origin;
    Vector3 direction;  // unit length
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

template <>
struct detail::HoldsNumbers<Rect> : std::true_type {};

template <>
struct FieldCodec<Rect> {
    static const char* Name() { return "rect"; }
    // [x, y, width, height]
    static void Read(Rect& v, const Json& j, FieldContext& ctx);
    static Json Write(const Rect& v) { return Json::array({v.x, v.y, v.width, v.height}); }
};

// ------------------------------------------------------------------------- textures

// A picture on the graphics device: an image file from content/ or a render texture.
// Headless there are no pixels; a texture has its size and identity only. Textures are
// shared (std::shared_ptr): a material that holds one keeps it alive.
class Texture {
  public:
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // Unique for the run; the renderer keys its device textures by it.
    uint64_t id() const { return id_; }
    // The content path of an image file ("textures/pedal.png"), "" for a render texture.
    const std::string& sourcePath() const { return sourcePath_; }

    // An image file under content/ (PNG or JPEG), loaded once and shared. nullptr, with an
    // error line naming the file, when it is missing or not an image.
    static std::shared_ptr<Texture> Load(std::string_view contentPath);

  protected:
    Texture(int width, int height, std::string sourcePath);
    int width_ = 0, height_ = 0;

  private:
    uint64_t id_;
    std::string sourcePath_;
};

// An image the renderer draws into: a camera's target, a post-process image, or an
// effect's own accumulation buffer.
class RenderTexture : public Texture {
  public:
    // `depthBits` 0 (no depth buffer), 16 or 24. Width and height are at least 1 pixel.
    static std::shared_ptr<RenderTexture> Create(int width, int height, int depthBits = 0);
    ~RenderTexture() override;

    int depthBits() const { return depthBits_; }
    // Samples a pixel gets when a camera draws into it: 1 (none), 2, 4 or 8; reading it
    // resolves them. The frame gives a camera's effect image the quality level's count.
    int antiAliasing() const { return antiAliasing_; }
    void SetAntiAliasing(int samples);
    // Frees the device storage at once (a texture may then still be referenced, but draws
    // into or from it do nothing). Destroying the last reference does the same.
    void Release();
    bool IsCreated() const { return created_; }
    // The camera viewport on the screen (the destination of a camera's last effect).
    bool isScreen() const { return isScreen_; }
    // For a screen image: the camera's viewport, in screen pixels from the bottom left.
    Rect screenRect() const { return screenRect_; }

    // The screen image of a camera viewport; made by the frame, not by game code.
    static std::shared_ptr<RenderTexture> ScreenImage(Rect pixelRect);

  private:
    RenderTexture(int width, int height, int depthBits, bool isScreen, Rect screenRect);
    int depthBits_ = 0;
    int antiAliasing_ = 1;
    bool created_ = true;
    bool isScreen_ = false;
    Rect screenRect_;
};

template <>
struct FieldCodec<std::shared_ptr<Texture>> {
    static const char* Name() { return "texture"; }
    // A content path to an image file, or null.
    static void Read(std::shared_ptr<Texture>& v, const Json& j, FieldContext& ctx);
    static Json Write(const std::shared_ptr<Texture>& v);
};

// --------------------------------------------------------------------------- shaders

// A shader program by name ("Standard", "Unlit", "Text", or a file of content/shaders/),
// and the values every shader sees (globals and keywords).
class Shader {
  public:
    // The shader of that name, or nullptr when the renderer has none of that name.
    static const Shader* Find(std::string_view name);
    const std::string& name() const { return name_; }
    // Whether this device can run it (always true headless).
    bool isSupported() const;

    // ----- globals: seen by every shader until changed (and kept across scene loads)
    static void SetGlobalFloat(std::string_view name, float value);
    static void SetGlobalVector(std::string_view name, Vector4 value);
    static void SetGlobalColor(std::string_view name, Color value);
    static float GetGlobalFloat(std::string_view name);     // 0 when never set
    static Vector4 GetGlobalVector(std::string_view name);  // zero when never set
    // Global keywords select shader variants ("MOTIONBLUREDGE_DEBUG").
    static void EnableKeyword(std::string_view keyword);
    static void DisableKeyword(std::string_view keyword);
    static bool IsKeywordEnabled(std::string_view keyword);

    explicit Shader(std::string name) : name_(std::move(name)) {}

  private:
    std::string name_;
};

// Whether the device can run camera effects (full-screen draws into render textures).
bool SupportsImageEffects();

// -------------------------------------------------------------------------- materials

// A shader with its property values. Properties are named as the shader declares them
// ("_Color", "_MainTex", "_AccumOrig"); a property never set reads as zero / null.
// Properties keep the order in which they were first set.
class Material {
  public:
    explicit Material(const Shader* shader = Shader::Find("Standard"));

    const Shader* shader() const { return shader_; }
    void SetShader(const Shader* shader) { shader_ = shader; }

    // The main colour ("_Color") and texture ("_MainTex").
    Color color() const { return GetColor("_Color"); }
    void SetColor(Color c) { SetColor("_Color", c); }
    std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }

    void SetFloat(std::string_view name, float value);
    void SetVector(std::string_view name, Vector4 value);
    void SetColor(std::string_view name, Color value);
    void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);
    float GetFloat(std::string_view name) const;
    Vector4 GetVector(std::string_view name) const;  // colours read as (r, g, b, a)
    Color GetColor(std::string_view name) const;     // vectors read as (x, y, z, w)
    std::shared_ptr<Texture> GetTexture(std::string_view name) const;
    bool HasProperty(std::string_view name) const;

    // Keywords of this material only (globals: Shader::EnableKeyword).
    void EnableKeyword(std::string_view keyword);
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;
    const std::vector<std::string>& keywords() const { return keywords_; }

    enum class Kind { Float, Vector, Texture };
    struct Property {
        std::string name;
        Kind kind = Kind::Float;
        float f = 0;
        Vector4 v;
        std::shared_ptr<Texture> texture;
    };
    const std::vector<Property>& properties() const { return properties_; }

  private:
    Property& Slot(std::string_view name, Kind kind);
    const Property* FindProperty(std::string_view name) const;

    const Shader* shader_;
    std::vector<Property> properties_;
    std::vector<std::string> keywords_;
};

// Full-screen draws, for camera effects (inside OnPostProcess) or at any time.
namespace Graphics {
// Copies `source` into `destination`, scaled to its size.
void Blit(const Texture& source, RenderTexture& destination);
// Draws `source` into `destination` through `material`; the shader reads `source` as
// "_MainTex" for this draw (the material itself is not changed).
void Blit(const Texture& source, RenderTexture& destination, const Material& material);
}  // namespace Graphics

// ---------------------------------------------------------------------------- cameras

enum class CameraClear { Skybox, SolidColor, Depth, Nothing };
template <>
struct EnumNames<CameraClear> {
    static constexpr std::array<std::pair<CameraClear, const char*>, 4> kNames{{
        {CameraClear::Skybox, "skybox"},
        {CameraClear::SolidColor, "solid"},
        {CameraClear::Depth, "depth"},
        {CameraClear::Nothing, "nothing"},
    }};
};

// A camera: looks along its object's forward axis (+z) from the object's world position.
// Every enabled camera on an active object renders each frame, lowest `depth` first (equal
// depths in scene order), into its viewport `rect` of the screen or into `targetTexture`;
// then the post-process hooks of the components on its object run, in component order,
// from the rendered image to the screen (Component::OnPostProcess).
class Camera : public ListedComponent<Camera> {
  public:
    static void Reflect(TypeBuilder<Camera>& t);

    float fieldOfView = 60;      // vertical, degrees
    float nearClipPlane = 0.3f;  // metres
    float farClipPlane = 1000;   // metres; the quality level's draw distance may cut it
    Rect rect{0, 0, 1, 1};       // viewport, 0..1 of the screen from the bottom left
    float depth = 0;             // draw order: higher draws later (on top)
    bool orthographic = false;
    float orthographicSize = 5;  // half the view height, metres
    CameraClear clearFlags = CameraClear::Skybox;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1};  // solid clear; skybox uses the sky colour
    std::shared_ptr<RenderTexture> targetTexture;  // null: the screen

    // The first camera switched on (enabled, on an active object) that is tagged
    // "MainCamera", or nullptr.
    static Camera* main();
    // Every camera switched on, in drawing order.
    static std::vector<Camera*> allCameras();

    // The viewport in screen pixels from the bottom left (of targetTexture if set):
    // `rect` clamped to 0..1 and scaled.
    Rect pixelRect() const;
    float aspect() const;  // viewport width / height

    // Ray from the camera through a viewport point (x, y: 0..1 from the bottom left of the
    // viewport; z ignored). Perspective: the origin is the camera's position; orthographic:
    // the point on the camera's plane, looking along forward.
    Ray ViewportPointToRay(Vector3 viewportPoint) const;
    // Ray through a screen point (pixels from the bottom left of the screen).
    Ray ScreenPointToRay(Vector2 screenPoint) const;
    // World point to viewport (x, y 0..1 from the bottom left; z: metres in front of the
    // camera along its forward axis, negative behind it).
    Vector3 WorldToViewportPoint(Vector3 world) const;
    // World point to screen pixels (x, y from the bottom left; z as above).
    Vector3 WorldToScreenPoint(Vector3 world) const;
    // The inverses: (x, y) viewport or screen point, z metres in front of the camera.
    Vector3 ViewportToWorldPoint(Vector3 viewportPoint) const;
    Vector3 ScreenToWorldPoint(Vector3 screenPoint) const;
    Vector3 ScreenToViewportPoint(Vector3 screenPoint) const;
    Vector3 ViewportToScreenPoint(Vector3 viewportPoint) const;

    // World to camera space (camera at the origin looking along +z), and camera space to
    // GL clip space.
    Matrix4 worldToCameraMatrix() const;
    Matrix4 projectionMatrix() const;
};

// --------------------------------------------------------------------- meshes, renderers

// A procedural mesh. Positions in metres in the object's space, scaled by its transform.
struct Mesh {
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uvs;
    // Per-vertex colours multiplying the material's (baked shade at a prop's foot); empty:
    // white.
    std::vector<Color> colors;
    std::vector<uint32_t> indices;  // triangles, clockwise seen from the front (left-handed)

    // A 1 x 1 x 1 cube centred on the origin.
    static Mesh Box();
    // Height 1 along y, diameter 1, centred; `segments` around (at least 3).
    static Mesh Cylinder(int segments = 24);
    // A ramp on a 1 x 1 footprint centred on the origin: height 0 at the front edge (+z),
    // 1 at the back edge (-z); the base at y = -0.5.
    static Mesh Wedge();
    // A 1 x 1 square in the xz plane facing up, centred.
    static Mesh Plane();
    // Diameter 1, centred; `rings` from pole to pole, `segments` around.
    static Mesh Sphere(int rings = 12, int segments = 24);
};

enum class PrimitiveMesh { Box, Cylinder, Wedge, Plane, Sphere };
template <>
struct EnumNames<PrimitiveMesh> {
    static constexpr std::array<std::pair<PrimitiveMesh, const char*>, 5> kNames{{
        {PrimitiveMesh::Box, "box"},
        {PrimitiveMesh::Cylinder, "cylinder"},
        {PrimitiveMesh::Wedge, "wedge"},
        {PrimitiveMesh::Plane, "plane"},
        {PrimitiveMesh::Sphere, "sphere"},
    }};
};
// The shared mesh of a primitive (built once).
const Mesh& PrimitiveMeshData(PrimitiveMesh kind);

// A mesh read from a Wavefront OBJ file under content/ ("models/arch.obj"): positions in
// metres, mirrored in z into the game's left-handed world. Loaded once and shared.
class Model {
  public:
    Model(Mesh mesh, std::string sourcePath)
        : mesh_(std::move(mesh)), sourcePath_(std::move(sourcePath)) {}
    const Mesh& mesh() const { return mesh_; }
    const std::string& sourcePath() const { return sourcePath_; }

    // nullptr, with an error line naming the file and the line, when it is missing or bad.
    static std::shared_ptr<const Model> Load(std::string_view contentPath);

  private:
    Mesh mesh_;
    std::string sourcePath_;
};

template <>
struct FieldCodec<std::shared_ptr<const Model>> {
    static const char* Name() { return "model"; }
    // A content path to an OBJ file, or null.
    static void Read(std::shared_ptr<const Model>& v, const Json& j, FieldContext& ctx);
    static Json Write(const std::shared_ptr<const Model>& v);
};

// Draws a primitive mesh, or a model when one is set, with the object's world transform
// and a material. The scene
// file's `color`, `texture` and `shader` set up the material when the component wakes;
// code changes it through material().
class MeshRenderer : public ListedComponent<MeshRenderer> {
  public:
    static void Reflect(TypeBuilder<MeshRenderer>& t);

    PrimitiveMesh mesh = PrimitiveMesh::Box;
    std::shared_ptr<const Model> model;  // null: the primitive `mesh`
    Color color;                         // white
    std::shared_ptr<Texture> texture;    // null: untextured
    Vector2 tiling{1, 1};                // repeats of the texture across each face
    std::string shader = "Standard";
    bool castShadows = true;
    bool receiveShadows = true;

    Material& material();
    const Material& material() const;
    const Mesh& meshData() const { return model ? model->mesh() : PrimitiveMeshData(mesh); }

    void Init() override;

  private:
    void BuildMaterial() const;
    mutable std::unique_ptr<Material> material_;
};

// -------------------------------------------------------------- light and environment

enum class ShadowMode { None, Hard, Soft };
template <>
struct EnumNames<ShadowMode> {
    static constexpr std::array<std::pair<ShadowMode, const char*>, 3> kNames{{
        {ShadowMode::None, "none"},
        {ShadowMode::Hard, "hard"},
        {ShadowMode::Soft, "soft"},
    }};
};

// The sun: a directional light shining along its object's forward axis. The renderer
// uses the first one switched on; the scene has one.
class Light : public ListedComponent<Light> {
  public:
    static void Reflect(TypeBuilder<Light>& t);

    Color color{1, 0.96f, 0.84f, 1};
    float intensity = 1;
    ShadowMode shadows = ShadowMode::Soft;  // the quality level may lower it

    // The light the renderer uses this frame, or nullptr.
    static Light* sun();
};

// The scene's environment: ambient light, sky colour and distance fog. The renderer uses
// the first one switched on, or the defaults below when a scene has none.
class RenderSettings : public ListedComponent<RenderSettings> {
  public:
    static void Reflect(TypeBuilder<RenderSettings>& t);

    Color ambientColor{0.21f, 0.23f, 0.26f, 1};
    Color skyColor{0.45f, 0.62f, 0.85f, 1};  // what skybox cameras clear to
    bool fog = false;
    Color fogColor{0.5f, 0.5f, 0.5f, 1};
    float fogStart = 0;  // linear fog, metres from the camera
    float fogEnd = 300;

    // The environment of this frame (a default-valued one when the scene has none).
    static const RenderSettings& current();
};

// ------------------------------------------------------------------- 3D text labels

// Text drawn in the world on its object's xy plane, facing along -z (toward a camera that
// looks along +z at it), with the bundled font.
class TextMesh : public ListedComponent<TextMesh> {
  public:
    static void Reflect(TypeBuilder<TextMesh>& t);

    std::string text;
    Color color;                 // white
    float characterSize = 0.1f;  // height of one line of text, metres
    int fontSize = 32;           // pixels of the glyph raster: sharpness only, not size
    TextAnchor anchor = TextAnchor::MiddleCenter;  // which point of the text is the origin
};

// ----------------------------------------------------------------------- quality levels

// What the renderer reads from the current quality level.
struct QualityLevel {
    std::string name;
    float resolutionScale = 1;              // 3D image size relative to the screen, 0.25..1
    int msaa = 0;                           // samples: 0 (off), 2, 4 or 8
    ShadowMode shadows = ShadowMode::Soft;  // the most a light may cast
    float shadowDistance = 60;              // metres from the camera
    int shadowResolution = 0;               // shadow map texels a side; 0: by `shadows`
    float anisotropy = 1;                   // most texture reads along a slanted surface, 1..16
    float drawDistance = 1000;              // metres: far clip planes are cut to it
    bool postProcessing = true;             // camera effects run (SupportsImageEffects)
    bool fog = true;                        // the scene's distance fog is drawn
    // Effects (engine/effects.h): the most particles and skid-mark quads drawn in a
    // frame; 0 turns that effect off (nothing is made or drawn).
    int particles = 256;
    int skidMarks = 512;
};

// The quality levels are those of content/quality.json, numbered from 0 in their order.
namespace QualitySettings {
// The names in level order (empty when the file lists none).
std::vector<std::string> names();
int levelCount();
// The current level, from 0. Until a level is set, the engine picks it: the file's
// "default" at first, then one lower while frames stay over the 60 Hz budget or one higher
// while they have clear headroom (measured by the windowed game; never back up to a level
// it left for being slow).
int GetQualityLevel();
// Switches to `index`, clamped into the list: the player's choice, which ends the engine's
// own picking for the run. `applyExpensiveChanges`: resize render targets and rebuild
// shadow maps at once rather than at the next scene load. The renderer reads the new
// values from the next frame on.
void SetQualityLevel(int index, bool applyExpensiveChanges = true);
// Whether a level has been set (by a player, or from a remembered choice) this run.
bool chosen();
// The values of the current level (defaults when the file lists none).
const QualityLevel& current();
}  // namespace QualitySettings

// ----------------------------------------------------------------------- screen capture

namespace ScreenCapture {
// Writes the screen as a PNG file named `fileName` once this frame has been drawn (widgets
// and GUI included), at the screen's native resolution times `superSize`. A relative name
// is taken from the working directory; `superSize` is kept to 1..8. An existing file is
// never replaced. The runner's trace shows a "screenshot" event with the file and the size
// once every byte is on disk; a failure (the file exists, the disk is full) is an error line.
void CaptureScreenshot(std::string_view fileName, int superSize = 1);

// How a request for a new screenshot file went.
enum class Claim {
    Claimed,  // the name is this request's: the file exists (empty) now, the picture follows
    Taken,    // a file of that name is there already; it is left alone and nothing is written
    Failed,   // the file cannot be made (an error line says why)
};
// CaptureScreenshot into a file that must not exist yet: the name is claimed at once by
// creating the file exclusively, so no other request or program gets it and nothing is
// ever overwritten. A picture that then cannot be written leaves no file behind. The log
// says where each picture went.
Claim CaptureNewScreenshot(std::string_view fileName, int superSize = 1);
}  // namespace ScreenCapture

namespace File {
// Whether a file (or directory) of that name exists; relative to the working directory.
bool Exists(std::string_view path);
}  // namespace File

}  // namespace engine
