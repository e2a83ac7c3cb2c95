// The rendering model (engine/rendering.h) and the user interface's draw list on the GL
// renderer: each frame's cameras, mesh renderers, labels, light, environment and quality
// level become renderer descriptions; render textures become GL render targets; material
// blits run content/shaders/<name>.glsl fragment shaders with the material's properties,
// the shader globals and keywords.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/subsystem.h"
#include "platform/gl/renderer.h"
#include "platform/media/render_backend.h"

namespace gl {

class GlBackend : public engine::RenderBackend, public engine::Subsystem {
  public:
    // Image files and effect shaders (shaders/<name>.glsl) are read from `contentDir`.
    GlBackend(Renderer& renderer, std::filesystem::path contentDir);
    ~GlBackend() override;

    // Both bases have frame hooks; a frame's render calls and the engine's frame calls differ.
    using engine::Subsystem::BeginFrame;
    using engine::Subsystem::EndFrame;

    // ----- engine::RenderBackend
    void BeginFrame(const engine::RenderFrame& frame) override;
    void DrawCamera(const engine::RenderFrame& frame, const engine::CameraView& view,
                    engine::RenderTexture& target) override;
    void Blit(const engine::Texture& source, engine::RenderTexture& destination,
              const engine::Material* material) override;
    void EndFrame(const engine::RenderFrame& frame) override;
    bool CaptureScreen(const std::filesystem::path& file, int superSize, bool claimed,
                       std::string& error) override;
    bool HasShader(std::string_view name) const override;
    bool SupportsShader(std::string_view name) const override;
    void TextureReleased(const engine::Texture& texture) override;

    // ----- engine::Subsystem: the widgets and the GUI over the finished 3D image
    void RenderUi(const engine::DrawList& list) override;
    // The screen still shows the scenes a load replaced: their last picture is kept, drawn
    // where the draw list asks for it (the cover of the change, fading out).
    void ScenesReplaced() override { holdScreen_ = true; }
    // The content caches may free models now, so the GPU copies known by their address go
    // too (a new model could be given a freed one's address); each is made again when drawn.
    void LowMemory() override;

    // The shader source file of an effect shader name ("" when there is none).
    std::filesystem::path ShaderFile(std::string_view name) const;

  private:
    const Texture* TextureFor(const engine::Texture& texture);
    const Texture* LoadImage(const std::string& contentPath);
    RenderTarget* TargetFor(const engine::RenderTexture& texture);
    ShaderProgram* EffectProgram(const engine::Material& material) const;
    void SetEffectUniforms(ShaderProgram& program, const engine::Material& material);
    // The frame's skid marks and, facing `view`'s camera, its particles far to near.
    void BuildEffects(const engine::RenderFrame& frame, const engine::CameraView& view);

    Renderer& renderer_;
    std::filesystem::path contentDir_;
    // This frame's scene, as the renderer takes it.
    std::vector<DrawItem> items_;
    std::vector<TextItem> texts_;
    std::vector<EffectVertex> effectVertices_;               // of the camera being drawn
    std::vector<std::pair<float, uint32_t>> particleOrder_;  // depth, index
    DrawList2D ui2d_;          // this frame's widgets and GUI (until the next frame's are drawn)
    bool holdScreen_ = false;  // keep the last frame's picture before this frame draws
    EnvironmentDesc environment_;
    std::unordered_map<uint64_t, std::unique_ptr<RenderTarget>> targets_;
    // Each material picture resolved once (null for one that does not load), by the engine
    // texture's id until it is released; the 2D layer's pictures by content path.
    std::unordered_map<uint64_t, const Texture*> images_;
    std::unordered_map<std::string, const Texture*> pictures_;
    // Effect shaders by name: the file's text and a build per set of keywords it mentions
    // (a null program: that build failed, reported once).
    struct EffectVariant {
        std::vector<std::string> keywords;  // sorted
        std::unique_ptr<ShaderProgram> program;
    };
    struct EffectShader {
        std::filesystem::path file;  // empty: no such shader file
        std::string source;
        std::vector<EffectVariant> variants;
    };
    mutable std::unordered_map<std::string, EffectShader> effectShaders_;
    mutable std::vector<const std::string*> keywordScratch_;
    mutable std::set<std::string> broken_;  // pictures that do not load: reported once
};

}  // namespace gl
