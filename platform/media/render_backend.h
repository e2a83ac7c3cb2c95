// The interface a renderer implements to show the rendering model (engine/rendering.h):
// the OpenGL renderer of the game, or the recording renderer of platform/headless. The
// model gathers the frame and calls these at step 8 of the frame, on the main thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rendering.h"

namespace engine {

// One camera of the frame, with everything the renderer needs to draw what it sees.
struct CameraView {
    Camera* camera = nullptr;
    Rect pixelRect;         // viewport in pixels of its target, from the bottom left
    Matrix4 worldToCamera;  // view matrix
    Matrix4 projection;     // into GL clip space; the far plane cut to drawDistance
    Vector3 position;       // world
    CameraClear clear = CameraClear::Skybox;
    Color clearColor;  // background colour, or the sky colour for skybox
};

// A mesh renderer to draw this frame.
struct MeshDraw {
    const MeshRenderer* renderer = nullptr;
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;
    Matrix4 localToWorld;
    bool castShadows = true, receiveShadows = true;
};

// A 3D text label to draw this frame.
struct LabelDraw {
    const TextMesh* label = nullptr;
    Matrix4 localToWorld;
};

// An effect particle to draw this frame: a round puff facing the camera.
struct ParticleDraw {
    Vector3 position;  // world, its centre
    float size = 0;    // metres across
    Color color;       // alpha already faded
};

// A skid-mark quad to draw this frame, lying in the world.
struct MarkDraw {
    Vector3 corners[4];  // world, around the quad
    Color color;         // alpha already faded
};

// Everything of the scene that is drawn this frame; cameras come in drawing order.
struct RenderFrame {
    int screenWidth = 0, screenHeight = 0;
    std::vector<CameraView> cameras;
    std::vector<MeshDraw> meshes;
    std::vector<LabelDraw> labels;
    // Effects (engine/effects.h), within the quality level's budgets.
    std::vector<ParticleDraw> particles;
    std::vector<MarkDraw> marks;
    const Light* sun = nullptr;                // null: no directional light
    Vector3 sunDirection;                      // world, unit: the way the light travels
    ShadowMode sunShadows = ShadowMode::None;  // after the quality level's limit
    const RenderSettings* environment = nullptr;
    const QualityLevel* quality = nullptr;
};

class RenderBackend {
  public:
    virtual ~RenderBackend() = default;

    // Before the first camera of a frame.
    virtual void BeginFrame(const RenderFrame& /*frame*/) {}
    // Draws the frame's meshes, labels, light and environment as `view` sees them into
    // `target` (the camera's viewport of the screen when target.isScreen()).
    virtual void DrawCamera(const RenderFrame& frame, const CameraView& view,
                            RenderTexture& target) = 0;
    // A full-screen draw of `source` into `destination`: a copy when `material` is null,
    // else through the material (its "_MainTex" is `source`), with the shader globals
    // and keywords as they stand now.
    virtual void Blit(const Texture& source, RenderTexture& destination,
                      const Material* material) = 0;
    // After every camera and effect of the frame (widgets and GUI are drawn after this).
    virtual void EndFrame(const RenderFrame& /*frame*/) {}

    // Writes the finished screen (after widgets and GUI) as PNG at `superSize` times the
    // native size into a new file, or, when `claimed`, into the empty file made to claim the
    // name (never over anything else; see WritePngFile). false with `error` set when it
    // cannot.
    virtual bool CaptureScreen(const std::filesystem::path& file, int superSize, bool claimed,
                               std::string& error) = 0;

    virtual bool HasShader(std::string_view name) const = 0;
    virtual bool SupportsShader(std::string_view /*name*/) const { return true; }
    virtual bool SupportsImageEffects() const { return true; }
    // A texture's device storage may go (RenderTexture::Release, or the last reference).
    virtual void TextureReleased(const Texture& /*texture*/) {}
};

}  // namespace engine
