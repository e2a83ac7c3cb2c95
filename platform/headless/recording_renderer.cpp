// The headless renderer's record and its screenshots.
#include "platform/headless/recording_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/scenes.h"
#include "engine/time.h"
#include "platform/media/asset_cache.h"
#include "platform/media/media.h"
#include "platform/media/png_file.h"

namespace engine {
namespace {

nlohmann::json Vec(Vector4 v) {
    return nlohmann::json::array({v.x, v.y, v.z, v.w});
}

nlohmann::json PropertiesOf(const Material& m) {
    nlohmann::json out = nlohmann::json::object();
    for (const Material::Property& p : m.properties()) {
        switch (p.kind) {
            case Material::Kind::Float:
                out[p.name] = p.f;
                break;
            case Material::Kind::Vector:
                out[p.name] = Vec(p.v);
                break;
            case Material::Kind::Texture:
                out[p.name] = p.texture ? nlohmann::json{{"texture", p.texture->id()}}
                                        : nlohmann::json(nullptr);
                break;
        }
    }
    return out;
}

uint8_t Byte(float c) {
    return static_cast<uint8_t>(std::lround(Clamp01(c) * 255.0f));
}

}  // namespace

RecordingRenderer::Frame& RecordingRenderer::Current() {
    if (frame_.frame != Time::frameCount()) {
        frame_ = Frame();
        frame_.frame = Time::frameCount();
    }
    return frame_;
}

void RecordingRenderer::BeginFrame(const RenderFrame& frame) {
    Current().sunShadows = frame.sunShadows;
}

bool RecordingRenderer::HasShader(std::string_view name) const {
    std::string path = "shaders/" + std::string(name) + ".glsl";
    std::error_code ec;
    return ContentPathProblem(path).empty() &&
           std::filesystem::is_regular_file(ContentFile(path), ec);
}

void RecordingRenderer::DrawCamera(const RenderFrame& frame, const CameraView& view,
                                   RenderTexture& target) {
    CameraDraw d;
    d.camera = view.camera->object().path();
    d.pixelRect = view.pixelRect;
    d.targetWidth = target.width();
    d.targetHeight = target.height();
    d.toScreen = target.isScreen();
    d.targetId = target.id();
    d.clearColor = view.clearColor;
    d.projection = view.projection;
    for (const MeshDraw& m : frame.meshes)
        d.meshes.push_back(m.renderer->object().path());
    for (const LabelDraw& l : frame.labels)
        d.labels.push_back(l.label->text);
    if (d.toScreen) screenColor_ = view.clearColor;
    Current().cameras.push_back(std::move(d));
    ++totalCameraDraws_;
}

void RecordingRenderer::Blit(const Texture& source, RenderTexture& destination,
                             const Material* material) {
    BlitDraw b;
    b.sourceId = source.id();
    b.destinationId = destination.id();
    b.sourceWidth = source.width();
    b.sourceHeight = source.height();
    b.destinationWidth = destination.width();
    b.destinationHeight = destination.height();
    b.toScreen = destination.isScreen();
    if (material) {
        b.shader = material->shader() ? material->shader()->name() : "";
        b.properties = PropertiesOf(*material);
        b.keywords = material->keywords();
    }
    const MediaSystem::Globals& g = MediaSystem::Get().globals();
    b.globalKeywords = g.keywords;
    b.globals = nlohmann::json::object();
    for (const auto& [name, v] : g.vectors)
        b.globals[name] = Vec(v);
    Current().blits.push_back(std::move(b));
    ++totalBlits_;
}

bool RecordingRenderer::CaptureScreen(const std::filesystem::path& file, int superSize,
                                      bool claimed, std::string& error) {
    int w = Screen::width() * superSize, h = Screen::height() * superSize;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = Byte(screenColor_.r);
        pixels[i + 1] = Byte(screenColor_.g);
        pixels[i + 2] = Byte(screenColor_.b);
    }
    return WritePngFile(file, w, h, 3, pixels.data(), claimed, error);
}

void RecordingRenderer::TextureReleased(const Texture& texture) {
    releasedTextures.push_back(texture.id());
}

}  // namespace engine
