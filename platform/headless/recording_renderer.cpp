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

// Keeps one Frame of what was drawn and refills it in place as frames pass. Whichever of
// BeginFrame, DrawCamera or Blit comes first in a new frame count empties it through Current, so a
// blit made before BeginFrame stays with its frame. DrawCamera also remembers the clear colour of
// a camera aimed at the screen, which CaptureScreen later spreads over the picture. Camera records
// circulate between the frame and a list of spares; the totals and the released textures run on
// across frames.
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
                // A texture goes in by id; a property with none set becomes null, so its name
                // still shows.
                out[p.name] = p.texture ? nlohmann::json{{"texture", p.texture->id()}}
                                        : nlohmann::json(nullptr);
                break;
        }
    }
    return out;
}

uint8_t Byte(float c) {
    // Clamping first keeps the result within 0 to 255; lround then takes the nearest step, so 0.5
    // gives 127.5 and becomes 128.
    return static_cast<uint8_t>(std::lround(Clamp01(c) * 255.0f));
}

// Writes the object's path into `out`, reusing its buffer: a frame records every drawn
// object's path, and building each from pieces would cost a few allocations apiece.
void WritePath(const SceneObject& o, std::string& out) {
    size_t length = o.name().size();
    for (const Transform* t = o.transform().parent(); t; t = t->parent())
        length += t->object().name().size() + 1;
    out.resize(length);
    size_t end = length;
    const std::string* name = &o.name();
    // Filled from the end, as the walk goes from child to root. For "Wheel" under "Car" the length
    // is 5 + 3 + 1 = 9: "Wheel" goes in at 4, the slash at 3 and "Car" at 0.
    for (const Transform* t = &o.transform();;) {
        end -= name->size();
        std::copy(name->begin(), name->end(), out.begin() + static_cast<std::ptrdiff_t>(end));
        t = t->parent();
        if (!t) break;
        out[--end] = '/';
        name = &t->object().name();
    }
}

}  // namespace

RecordingRenderer::Frame& RecordingRenderer::Current() {
    if (frame_.frame != Time::frameCount()) {
        // Last frame's camera records go back to the spares with their buffers.
        for (CameraDraw& d : frame_.cameras)
            spareCameras_.push_back(std::move(d));
        frame_.cameras.clear();
        frame_.blits.clear();
        frame_.sunShadows = ShadowMode::None;
        frame_.particles = frame_.marks = 0;
        frame_.particleAlpha = frame_.markAlpha = 0;
        frame_.frame = Time::frameCount();
    }
    return frame_;
}

void RecordingRenderer::BeginFrame(const RenderFrame& frame) {
    Frame& f = Current();
    f.sunShadows = frame.sunShadows;
    f.particles = static_cast<int>(frame.particles.size());
    f.marks = static_cast<int>(frame.marks.size());
    // Zeroed here as well as in Current, so a second BeginFrame in the same frame replaces the
    // sums instead of adding to them.
    f.particleAlpha = f.markAlpha = 0;
    for (const ParticleDraw& p : frame.particles)
        f.particleAlpha += p.color.a;
    for (const MarkDraw& m : frame.marks)
        f.markAlpha += m.color.a;
}

bool RecordingRenderer::HasShader(std::string_view name) const {
    std::string path = "shaders/" + std::string(name) + ".glsl";
    // Taking an error code keeps is_regular_file from throwing; a path that cannot be examined
    // counts as no shader.
    std::error_code ec;
    return ContentPathProblem(path).empty() &&
           std::filesystem::is_regular_file(ContentFile(path), ec);
}

void RecordingRenderer::DrawCamera(const RenderFrame& frame, const CameraView& view,
                                   RenderTexture& target) {
    Frame& current = Current();
    CameraDraw d;
    if (!spareCameras_.empty()) {
        // A spare still holds an older camera's values, so every field must be written below; a
        // field added to CameraDraw needs its own line here or it carries stale data.
        d = std::move(spareCameras_.back());
        spareCameras_.pop_back();
    }
    WritePath(view.camera->object(), d.camera);
    d.pixelRect = view.pixelRect;
    d.targetWidth = target.width();
    d.targetHeight = target.height();
    d.toScreen = target.isScreen();
    d.targetId = target.id();
    d.clearColor = view.clearColor;
    d.projection = view.projection;
    // Resizing without clearing leaves the strings already there, so their buffers serve again; a
    // shorter list drops the surplus.
    d.meshes.resize(frame.meshes.size());
    for (size_t i = 0; i < frame.meshes.size(); ++i)
        WritePath(frame.meshes[i].renderer->object(), d.meshes[i]);
    d.labels.resize(frame.labels.size());
    for (size_t i = 0; i < frame.labels.size(); ++i)
        d.labels[i].assign(frame.labels[i].label->text);
    if (d.toScreen) screenColor_ = view.clearColor;
    current.cameras.push_back(std::move(d));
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
    // Three bytes a pixel, rows without padding; the cast makes the whole product a size_t.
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
