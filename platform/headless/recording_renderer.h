// The headless renderer: no pixels, but a record of what the frame asked to draw (cameras,
// their targets, meshes and labels; full-screen draws with their sizes, material values,
// keywords and shader globals) for the runner and tests. Screenshots are real PNG files of
// the screen's size, filled with the clear colour of the last camera drawn to the screen.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/render_backend.h"

namespace engine {

class RecordingRenderer : public RenderBackend {
  public:
    struct CameraDraw {
        std::string camera;  // object path
        Rect pixelRect;
        int targetWidth = 0, targetHeight = 0;
        bool toScreen = false;
        uint64_t targetId = 0;
        std::vector<std::string> meshes;  // object paths, in frame order
        std::vector<std::string> labels;  // texts
        Color clearColor;
        Matrix4 projection;
    };
    struct BlitDraw {
        uint64_t sourceId = 0, destinationId = 0;
        int sourceWidth = 0, sourceHeight = 0;
        int destinationWidth = 0, destinationHeight = 0;
        bool toScreen = false;
        std::string shader;                 // "" for a plain copy
        nlohmann::json properties;          // name -> number, [x, y, z, w] or {"texture": id}
        std::vector<std::string> keywords;  // the material's
        std::vector<std::string> globalKeywords;
        nlohmann::json globals;  // name -> [x, y, z, w]
    };
    // What one frame drew (full-screen draws made during ticks count for their frame).
    struct Frame {
        int64_t frame = 0;
        ShadowMode sunShadows = ShadowMode::None;
        std::vector<CameraDraw> cameras;
        std::vector<BlitDraw> blits;
        // Effects handed over with the frame: how many, and their summed alpha (which
        // falls as they fade).
        int particles = 0, marks = 0;
        float particleAlpha = 0, markAlpha = 0;
    };

    // The frame being drawn, or the last one drawn.
    const Frame& frame() const { return frame_; }
    int64_t totalCameraDraws() const { return totalCameraDraws_; }
    int64_t totalBlits() const { return totalBlits_; }
    std::vector<uint64_t> releasedTextures;

    // Shaders beyond the built-in ones: files content/shaders/<name>.glsl.
    bool HasShader(std::string_view name) const override;
    bool SupportsImageEffects() const override { return imageEffects; }
    bool imageEffects = true;

    void BeginFrame(const RenderFrame& frame) override;
    void DrawCamera(const RenderFrame& frame, const CameraView& view,
                    RenderTexture& target) override;
    void Blit(const Texture& source, RenderTexture& destination, const Material* material) override;
    bool CaptureScreen(const std::filesystem::path& file, int superSize, bool claimed,
                       std::string& error) override;
    void TextureReleased(const Texture& texture) override;

  private:
    Frame& Current();
    Frame frame_;
    std::vector<CameraDraw> spareCameras_;  // earlier frames' records, buffers kept
    Color screenColor_{0, 0, 0, 1};
    int64_t totalCameraDraws_ = 0, totalBlits_ = 0;
};

}  // namespace engine
