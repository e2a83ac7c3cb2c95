// The rendering model on the GL renderer.
#include "platform/gl/gl_backend.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/time.h"
#include "platform/core/content_file.h"
#include "platform/core/draw_list.h"
#include "platform/gl/capture.h"
#include "platform/media/media.h"

namespace gl {
namespace fs = std::filesystem;
using engine::CameraClear;
using engine::ShadowMode;

namespace {

Rect2D ToRect(const engine::Rect& r) {
    return {r.x, r.y, r.width, r.height};
}

// Which point of a label's text sits on its object (x from the left, y from the top).
engine::Vector2 AnchorPoint(engine::TextAnchor a) {
    // Relies on the enum running in rows of three from the top left: value 5 gives column 2 and
    // row 1, so x is 1 and y is 0.5.
    const int i = static_cast<int>(a);
    return {static_cast<float>(i % 3) * 0.5f, static_cast<float>(i / 3) * 0.5f};
}

// Without a quality level the fields set from it keep QualityDesc's defaults, while the shadow
// choices below still follow the frame.
QualityDesc QualityOf(const engine::RenderFrame& frame) {
    QualityDesc q;
    if (const engine::QualityLevel* l = frame.quality) {
        q.resolutionScale = l->resolutionScale;
        q.msaa = l->msaa;
        q.shadowDistance = l->shadowDistance;
        q.drawDistance = l->drawDistance;
        q.postProcessing = l->postProcessing;
        q.anisotropy = l->anisotropy;
        // The lowest level (no post-processing) keeps a software or small phone GPU at 60
        // frames a second: one mip level per sample and the sky from a coarse grid.
        q.trilinear = l->postProcessing;
        q.fullSky = l->postProcessing;
    }
    // The light's shadows after the level's limit: soft ones take four taps of a finer map
    // (unless the level sets its size).
    q.shadowMapSize = frame.sunShadows == ShadowMode::Soft   ? 2048
                      : frame.sunShadows == ShadowMode::Hard ? 1024
                                                             : 0;
    // A level's size replaces the default only where shadows are on: with ShadowMode::None the
    // size stays 0, whatever the level asks for.
    if (q.shadowMapSize > 0 && frame.quality && frame.quality->shadowResolution > 0)
        q.shadowMapSize = frame.quality->shadowResolution;
    q.shadowTaps = frame.sunShadows == ShadowMode::Soft ? 4 : 1;
    return q;
}

EnvironmentDesc EnvironmentOf(const engine::RenderFrame& frame) {
    EnvironmentDesc env;
    env.hasLight = frame.sun != nullptr;
    if (frame.sun) {
        env.light.direction = frame.sunDirection;
        env.light.color = frame.sun->color;
        env.light.intensity = frame.sun->intensity;
        env.light.shadows = frame.sunShadows != ShadowMode::None;
    }
    if (const engine::RenderSettings* s = frame.environment) {
        env.ambient = s->ambientColor;
        // Fog needs both the scene's setting and the level's consent; with no level the scene
        // alone decides.
        env.fog = s->fog && (!frame.quality || frame.quality->fog);
        env.fogColor = s->fogColor;
        env.fogStart = s->fogStart;
        env.fogEnd = s->fogEnd;
    }
    return env;
}

// A failed read is logged here and not passed on: the caller carries on with whatever text was
// read.
std::string ReadFile(const fs::path& file) {
    std::string text, error;
    if (!engine::ReadWholeFile(file, text, error))
        engine::Log::Error("the shader {} {}", file.string(), error);
    return text;
}

}  // namespace

// The renderer is borrowed, not owned, and images_ and pictures_ hold raw pointers it handed out,
// so it must outlive their use.
GlBackend::GlBackend(Renderer& renderer, fs::path contentDir)
    : renderer_(renderer), contentDir_(std::move(contentDir)) {}

GlBackend::~GlBackend() = default;

// Ensure runs on each request, not just at creation, so the target is always asked to match the
// texture's present size, samples and depth. The target sits behind a unique_ptr, so the pointer
// survives growth of the map and ends with TextureReleased.
RenderTarget* GlBackend::TargetFor(const engine::RenderTexture& texture) {
    auto& target = targets_[texture.id()];
    if (!target) target = std::make_unique<RenderTarget>();
    target->Ensure(texture.width(), texture.height(), texture.antiAliasing(),
                   texture.depthBits() > 0);
    return target.get();
}

// Maps an engine texture to its GL one, or null for a picture that does not load.
const Texture* GlBackend::TextureFor(const engine::Texture& texture) {
    // An empty source path is what marks a render texture, and the cast below depends on it:
    // another kind of texture without a path must not get here.
    if (texture.sourcePath().empty()) {
        const auto& rt = static_cast<const engine::RenderTexture&>(texture);
        if (rt.isScreen()) return &renderer_.SceneImage();
        RenderTarget* target = TargetFor(rt);
        target->Resolve();  // a camera's multisampled drawing, once, when first read
        return &target->color();
    }
    // The entry is made before loading, so a failure stays cached as null and later draws cost one
    // lookup.
    auto [it, added] = images_.try_emplace(texture.id(), nullptr);
    if (added) it->second = LoadImage(texture.sourcePath());
    return it->second;
}

// A picture by content path, read once; a bad one is one error line, and is not read again
// at every frame that draws it.
const Texture* GlBackend::LoadImage(const std::string& contentPath) {
    // broken_ is keyed by path and shared by material pictures and the 2D layer, so a bad file
    // used by both is reported once.
    if (broken_.count(contentPath)) return nullptr;
    // The path is checked before it is joined to the content folder; a problem becomes the error
    // text and nothing is opened.
    std::string error = engine::ContentPathProblem(contentPath);
    const Texture* t =
        error.empty() ? renderer_.LoadTexture(contentDir_ / contentPath, error) : nullptr;
    if (!t && broken_.insert(contentPath).second)
        engine::Log::Error("cannot read the picture \"{}\": {}", contentPath, error);
    return t;
}

void GlBackend::LowMemory() {
    renderer_.DropMeshes();
}

// Translates the scene once per frame into items_, texts_ and environment_, which each DrawCamera
// call then reuses. It must run before the frame's cameras.
void GlBackend::BeginFrame(const engine::RenderFrame& frame) {
    renderer_.BeginFrame(frame.screenWidth, frame.screenHeight, QualityOf(frame));
    // Wrapped every hour or so, where a float still holds the waves' phase finely.
    renderer_.SetTime(static_cast<float>(std::fmod(engine::Time::time(), 3600.0)));
    environment_ = EnvironmentOf(frame);
    items_.clear();
    for (const engine::MeshDraw& m : frame.meshes) {
        DrawItem item;
        item.mesh = renderer_.Mesh(*m.mesh);
        item.model = m.localToWorld;
        item.material.color = m.material->color();
        if (auto texture = m.material->mainTexture()) item.material.texture = TextureFor(*texture);
        // Two components of the vector are used, as the repeat in x and y. A material without the
        // property keeps the description's default.
        if (m.material->HasProperty("_Tiling")) {
            engine::Vector4 t = m.material->GetVector("_Tiling");
            item.material.tiling = {t.x, t.y};
        }
        // Shaders are told apart by exact name. A material with no shader, or with another name,
        // has all three flags false.
        const engine::Shader* shader = m.material->shader();
        item.material.unlit = shader && shader->name() == "Unlit";
        item.material.water = shader && shader->name() == "Water";
        item.material.light = shader && shader->name() == "Light";
        // Surfaces with the "Light" shader never cast shadows, even when the renderer asks for
        // them.
        item.castShadows = m.castShadows && !item.material.light;
        item.receiveShadows = m.receiveShadows;
        items_.push_back(item);
    }
    texts_.clear();
    for (const engine::LabelDraw& l : frame.labels)
        texts_.push_back({l.label->text, l.localToWorld, l.label->characterSize, l.label->color,
                          AnchorPoint(l.label->anchor)});
}

// Draws the scene prepared by BeginFrame through one camera, into the screen's image or a render
// texture.
void GlBackend::DrawCamera(const engine::RenderFrame& frame, const engine::CameraView& view,
                           engine::RenderTexture& target) {
    const engine::Camera& cam = *view.camera;
    CameraDesc c;
    c.position = view.position;
    c.rotation = cam.transform().rotation();
    c.orthographic = cam.orthographic;
    c.fieldOfView = cam.fieldOfView;
    c.orthographicSize = cam.orthographicSize;
    c.nearClip = cam.nearClipPlane;
    c.farClip = cam.farClipPlane;
    const bool screen = target.isScreen();
    const float w = static_cast<float>(screen ? frame.screenWidth : target.width());
    const float h = static_cast<float>(screen ? frame.screenHeight : target.height());
    const engine::Rect r = view.pixelRect;
    // The viewport is passed as fractions of the target, so it does not depend on the target's
    // real pixel count: a rectangle 960 wide on a 1920 screen has width 0.5.
    c.viewport = {r.x / w, r.y / h, r.width / w, r.height / h};
    // Skybox has no clear mode of its own: it falls to Color, and the sky flag below asks for the
    // sky as well.
    c.clear = view.clear == CameraClear::Depth     ? ClearMode::DepthOnly
              : view.clear == CameraClear::Nothing ? ClearMode::Nothing
                                                   : ClearMode::Color;
    c.background = view.clearColor;
    c.sky = view.clear == CameraClear::Skybox;
    c.target = screen ? nullptr : TargetFor(target);
    // Built anew for each camera, because the particle quads face the camera and are sorted by
    // distance from it.
    BuildEffects(frame, view);
    renderer_.SetEffects(effectVertices_);
    renderer_.RenderCamera(c, items_, texts_, environment_);
    // These vertices suit this camera alone, so the renderer is left with none before the next
    // call.
    renderer_.SetEffects({});
}

// Fills effectVertices_ with plain triangles, six vertices to a quad: first the marks, then the
// particles from far to near.
void GlBackend::BuildEffects(const engine::RenderFrame& frame, const engine::CameraView& view) {
    effectVertices_.clear();
    // Room for the level's whole budget at once, so rings that fill up during play do not
    // grow the buffers frame after frame.
    size_t puffs = frame.particles.size(), marks = frame.marks.size();
    if (frame.quality) {
        puffs = std::max(puffs, static_cast<size_t>(frame.quality->particles));
        marks = std::max(marks, static_cast<size_t>(frame.quality->skidMarks));
    }
    // With a budget of 1000 particles and 200 marks this reserves 7200 vertices, even if three
    // particles are alive. Taking the larger of count and budget also covers a frame that exceeds
    // the budget.
    effectVertices_.reserve(6 * (puffs + marks));
    particleOrder_.reserve(puffs);
    auto corner = [this](engine::Vector3 p, float u, float v, engine::Color c) {
        effectVertices_.push_back({p.x, p.y, p.z, u, v, c.r, c.g, c.b, c.a});
    };
    for (const engine::MarkDraw& m : frame.marks) {
        const engine::Vector3* q = m.corners;
        // Two triangles sharing the diagonal from corner 0 to corner 2, so the corners must run
        // around the quad. All get the same uv, which is therefore constant across a mark.
        for (int i : {0, 1, 2, 0, 2, 3})
            corner(q[i], 0.5f, 0.5f, m.color);
    }
    // Camera space rows of the view matrix: the camera's right, up and forward in the world.
    const engine::Matrix4& w = view.worldToCamera;
    const engine::Vector3 right{w.m[0][0], w.m[1][0], w.m[2][0]};
    const engine::Vector3 up{w.m[0][1], w.m[1][1], w.m[2][1]};
    const engine::Vector3 forward{w.m[0][2], w.m[1][2], w.m[2][2]};
    particleOrder_.clear();
    for (size_t i = 0; i < frame.particles.size(); ++i) {
        // Distance along the viewing direction, not straight-line distance. Particles at or behind
        // the camera's plane are dropped.
        float depth = engine::Dot(frame.particles[i].position - view.position, forward);
        // The negated depth makes an ascending sort run far to near: depths 2 and 9 become -2 and
        // -9, and -9 comes first. Equal depths fall back to the index, which keeps their order
        // settled.
        if (depth > 0) particleOrder_.push_back({-depth, static_cast<uint32_t>(i)});
    }
    std::sort(particleOrder_.begin(), particleOrder_.end());
    for (const auto& entry : particleOrder_) {
        const engine::ParticleDraw& p = frame.particles[entry.second];
        // Half the size each way from the centre: a particle of size 2 reaches 1 unit left, right,
        // up and down.
        const engine::Vector3 r = right * (p.size * 0.5f), u = up * (p.size * 0.5f);
        // The corners run bottom left, top left, top right, bottom right as the camera sees them,
        // matching the uvs below.
        const engine::Vector3 a = p.position - r - u, b = p.position - r + u,
                              c = p.position + r + u, d = p.position + r - u;
        corner(a, 0, 0, p.color), corner(b, 0, 1, p.color), corner(c, 1, 1, p.color);
        corner(a, 0, 0, p.color), corner(c, 1, 1, p.color), corner(d, 1, 0, p.color);
    }
}

fs::path GlBackend::ShaderFile(std::string_view name) const {
    std::string path = "shaders/" + std::string(name) + ".glsl";
    // The name becomes part of a path, so the result must pass the content path rules before the
    // disk is touched. An empty name, a refused path and a missing file all give an empty path.
    if (name.empty() || !engine::ContentPathProblem(path).empty()) return {};
    fs::path file = contentDir_ / path;
    // With an error code, is_regular_file reports a failure as false instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(file, ec) ? file : fs::path{};
}

// Checks that the name is built in or has a file. It does not compile, so a shader with errors
// still counts here; SupportsShader tests the build.
bool GlBackend::HasShader(std::string_view name) const {
    return name == "Standard" || name == "Unlit" || name == "Text" || name == "Water" ||
           name == "Light" || !ShaderFile(name).empty();
}

bool GlBackend::SupportsShader(std::string_view name) const {
    if (name == "Standard" || name == "Unlit" || name == "Text" || name == "Water" ||
        name == "Light")
        return true;
    // Asking goes through EffectProgram, so it may compile the shader, which needs the GL context.
    // The build stays cached for later blits with the same keywords.
    engine::Material probe(engine::Shader::Find(name));
    return probe.shader() && EffectProgram(probe) != nullptr;
}

// An effect shader is a fragment shader (content/shaders/<name>.glsl) over the full-screen
// triangle; each set of enabled keywords (global and the material's) it mentions is its own
// build, with those keywords #defined. The file is read once, and a frame finds its build
// among those made without building a key.
ShaderProgram* GlBackend::EffectProgram(const engine::Material& material) const {
    const engine::Shader* shader = material.shader();
    if (!shader) return nullptr;
    auto found = effectShaders_.find(shader->name());
    if (found == effectShaders_.end()) {
        // Names without a file get an entry too, with an empty path, so the disk is searched once
        // per name. A file added or edited later is not noticed.
        EffectShader read;
        read.file = ShaderFile(shader->name());
        if (!read.file.empty()) read.source = ReadFile(read.file);
        found = effectShaders_.emplace(shader->name(), std::move(read)).first;
    }
    EffectShader& effect = found->second;
    if (effect.file.empty()) return nullptr;
    // The keywords in force that the source mentions, in order, each once.
    std::vector<const std::string*>& keys = keywordScratch_;
    keys.clear();
    auto consider = [&](const std::string& k) {
        // A plain substring search: keyword FOG also matches a source that says FOG_COLOR. Such a
        // match costs at most an extra build, while a keyword the source does use is not missed.
        if (effect.source.find(k) != std::string::npos) keys.push_back(&k);
    };
    for (const std::string& k : material.keywords())
        consider(k);
    if (engine::MediaSystem* media = engine::MediaSystem::Find())
        for (const std::string& k : media->globals().keywords)
            consider(k);
    // Sorted and compared by text, since the pointers' own order means nothing. A material with B
    // and A and a global A end as A, B, so the order of enabling does not create a second build.
    std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
    keys.erase(std::unique(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a == *b; }),
               keys.end());
    // Both ends of both ranges are given, so sets of different length compare unequal instead of
    // reading past the shorter one.
    for (const EffectVariant& v : effect.variants)
        if (std::equal(v.keywords.begin(), v.keywords.end(), keys.begin(), keys.end(),
                       [](const std::string& a, const std::string* b) { return a == *b; }))
            return v.program.get();  // null for a build that failed (reported then)
    // The entry is added before building. If the build fails it stays with a null program, and the
    // search above then finds it without compiling or logging again.
    EffectVariant& variant = effect.variants.emplace_back();
    std::string defines;
    for (const std::string* k : keys) {
        // Copies the text: keys point at strings owned by the material and the globals, which may
        // change after this call.
        variant.keywords.push_back(*k);
        defines += "#define " + *k + "\n";
    }
    auto program = std::make_unique<ShaderProgram>();
    std::string error;
    if (!program->Build(kFullscreenVertex, effect.source, error, defines)) {
        engine::Log::Error("the shader {} does not build: {}", effect.file.string(), error);
        return nullptr;
    }
    variant.program = std::move(program);
    // The program lives on the heap, so this pointer stays valid when more variants make the
    // vector grow.
    return variant.program.get();
}

void GlBackend::SetEffectUniforms(ShaderProgram& program, const engine::Material& material) {
    // Uniform calls act on the program in use, so it is made current before values are set.
    program.Use();
    // Globals go first, so a material property of the same name overwrites them.
    if (engine::MediaSystem* media = engine::MediaSystem::Find())
        for (const auto& [name, v] : media->globals().vectors)
            program.SetAny(name, v);
    int unit = 1;  // unit 0 is the blit's source
    for (const engine::Material::Property& p : material.properties()) {
        // The blit supplies _MainTex from its own source on unit 0.
        if (p.name == "_MainTex") continue;
        switch (p.kind) {
            case engine::Material::Kind::Float:
                // A float travels as a vector's x, so floats and vectors share SetAny.
                program.SetAny(p.name, {p.f, 0, 0, 0});
                break;
            case engine::Material::Kind::Vector:
                program.SetAny(p.name, p.v);
                break;
            case engine::Material::Kind::Texture:
                // A unit is taken only by a texture that loads: if the first of two fails, the
                // second gets unit 1.
                if (const Texture* t = p.texture ? TextureFor(*p.texture) : nullptr) {
                    t->Bind(unit);
                    program.Set(p.name, unit++);
                }
                break;
        }
    }
}

void GlBackend::Blit(const engine::Texture& source, engine::RenderTexture& destination,
                     const engine::Material* material) {
    // A material whose shader has no file or did not build gives null, so it is drawn as if no
    // material were given.
    ShaderProgram* program = material ? EffectProgram(*material) : nullptr;
    if (program) SetEffectUniforms(*program, *material);
    const Texture* src = TextureFor(source);
    // A source that does not load leaves the destination as it was.
    if (!src) return;
    if (destination.isScreen()) {
        // The screen may be a part of the image, so its rectangle is passed as fractions of the
        // renderer's size.
        const engine::Rect r = destination.screenRect();
        const float w = static_cast<float>(renderer_.width()),
                    h = static_cast<float>(renderer_.height());
        renderer_.BlitToSceneImage(*src, {r.x / w, r.y / h, r.width / w, r.height / h}, program);
    } else {
        renderer_.Blit(*src, TargetFor(destination), program);
    }
}

// Runs after the frame's cameras and blits, since it composes the image they drew.
void GlBackend::EndFrame(const engine::RenderFrame&) {
    renderer_.ComposeScreen();
}

// Copies the engine's commands, in order, into the renderer's own 2D list and draws them in one
// call. The screen size is set first.
void GlBackend::RenderUi(const engine::DrawList& list) {
    renderer_.SetScreen(engine::Screen::width(), engine::Screen::height());
    DrawList2D& out = ui2d_;  // kept between frames, with its buffers
    out.Clear();
    for (const engine::DrawCommand& c : list.commands()) {
        switch (c.kind) {
            case engine::DrawCommand::Kind::Rect:
                out.Rect(ToRect(c.rect), c.color, ToRect(c.clip));
                break;
            case engine::DrawCommand::Kind::Image: {
                // An image command without a path is a plain rectangle in its colour.
                if (c.image.empty()) {
                    out.Rect(ToRect(c.rect), c.color, ToRect(c.clip));
                    break;
                }
                // Looked up by content path, not texture id, so TextureReleased does not touch
                // these entries. A failed picture is stored as null and is not tried again.
                auto it = pictures_.find(c.image);
                if (it == pictures_.end())
                    it = pictures_.emplace(c.image, LoadImage(c.image)).first;
                const Texture* t = it->second;
                // The uv rectangle covers the whole picture, stretched to the command's rectangle.
                out.Image(ToRect(c.rect), t, c.color, {0, 0, 1, 1}, ToRect(c.clip));
                break;
            }
            case engine::DrawCommand::Kind::Text:
                out.Text(c.origin.x, c.origin.y, c.text, c.fontSize, c.color, ToRect(c.clip));
                break;
        }
    }
    renderer_.Draw2D(out);
}

bool GlBackend::CaptureScreen(const fs::path& file, int superSize, bool claimed,
                              std::string& error) {
    // The gl:: is needed: inside the class the bare name finds this member and hides the free
    // function.
    return gl::CaptureScreen(renderer_.width(), renderer_.height(), file, error, superSize,
                             claimed);
}

// An id missing from a map is ignored, so both are tried without asking the texture's kind. A
// render target is destroyed here, while for a picture only the stored pointer is forgotten.
void GlBackend::TextureReleased(const engine::Texture& texture) {
    targets_.erase(texture.id());
    images_.erase(texture.id());
}

}  // namespace gl
