// The presentation model of one engine: installing it, the frame it hands to the renderer
// (cameras, effects, meshes, labels, light), quality levels and screen capture.
#include "platform/media/media.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/log.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "platform/core/content_file.h"
#include "platform/core/engine.h"
#include "platform/core/scene_loader.h"
#include "platform/media/asset_cache.h"
#include "platform/media/audio_model.h"

namespace engine {

// ------------------------------------------------------------------ installing

MediaSystem& MediaSystem::Install(Engine& engine, RenderBackend* renderer, AudioBackend* audio) {
    // Subsystems are searched by type, as Find() does. A second model would split the state, since
    // Find() returns the first one it meets.
    for (Subsystem* s : engine.subsystems())
        ENGINE_ASSERT(!dynamic_cast<MediaSystem*>(s), "the media model is installed once");
    auto media = std::make_unique<MediaSystem>(renderer, audio);
    // Levels are read before the engine takes ownership, so the model already has its quality
    // level when others can reach it.
    media->LoadQuality(engine.config().contentDir);
    return static_cast<MediaSystem&>(engine.AdoptSubsystem(std::move(media)));
}

MediaSystem* MediaSystem::Find() {
    if (!Engine::exists()) return nullptr;
    for (Subsystem* s : Engine::current().subsystems())
        if (auto* m = dynamic_cast<MediaSystem*>(s)) return m;
    return nullptr;
}

MediaSystem& MediaSystem::Get() {
    // The first call on an engine without a model installs one with null backends, which is why
    // the code below tests renderer_ and audio_ before using them.
    if (MediaSystem* m = Find()) return *m;
    return Install(Engine::current(), nullptr, nullptr);
}

MediaSystem::MediaSystem(RenderBackend* renderer, AudioBackend* audio)
    : renderer_(renderer), audio_(audio), audioModel_(std::make_unique<AudioModel>()) {
    // The shared primitive meshes are built now, not by the first frame that draws one.
    PrimitiveMeshData(PrimitiveMesh::Box);
}

MediaSystem::~MediaSystem() {
    // Claimed files whose frame never ended stay empty: they go.
    for (const Capture& c : captures_) {
        // The error_code form reports a failed removal instead of throwing; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        if (c.claimed) std::filesystem::remove(c.file, ec);
    }
}

// ------------------------------------------------------------------ quality levels

namespace {
const char* kQualityFile = "quality.json";

// Fills q from one level object. The checks below rely on error being empty on entry and keep the
// first message found, so the caller passes a fresh string for each level.
bool ReadLevel(const Json& j, QualityLevel& q, std::string& error) {
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) {
        error = "each level needs a \"name\"";
        return false;
    }
    q.name = j["name"].get<std::string>();
    // Stands when the level names no shadow mode, so such a level gets soft shadows.
    std::string shadows = "soft";
    bool typed =
        ReadOptional(j, "resolutionScale", q.resolutionScale) && ReadOptional(j, "msaa", q.msaa) &&
        ReadOptional(j, "shadowDistance", q.shadowDistance) &&
        ReadOptional(j, "drawDistance", q.drawDistance) &&
        ReadOptional(j, "postProcessing", q.postProcessing) && ReadOptional(j, "fog", q.fog) &&
        ReadOptional(j, "shadowResolution", q.shadowResolution) &&
        ReadOptional(j, "anisotropy", q.anisotropy) && ReadOptional(j, "shadows", shadows) &&
        ReadOptional(j, "particles", q.particles) && ReadOptional(j, "skidMarks", q.skidMarks);
    if (!typed) {
        error = "a value of level \"" + q.name + "\" has the wrong type or is out of range";
        return false;
    }
    // The scale is clamped rather than refused: 0.1 becomes 0.25 and 2 becomes 1. The other
    // numbers are refused when out of range.
    q.resolutionScale = std::clamp(q.resolutionScale, 0.25f, 1.0f);
    bool known = false;
    for (auto& [mode, name] : EnumNames<ShadowMode>::kNames)
        if (shadows == name) q.shadows = mode, known = true;
    if (!known) error = "\"shadows\" is one of \"none\", \"hard\", \"soft\"";
    if (error.empty() && q.msaa != 0 && q.msaa != 2 && q.msaa != 4 && q.msaa != 8)
        error = "\"msaa\" is 0, 2, 4 or 8";
    if (error.empty() && q.shadowResolution != 0 &&
        (q.shadowResolution < 256 || q.shadowResolution > 8192))
        error = "\"shadowResolution\" is 256 .. 8192 texels (or 0: by the shadow mode)";
    // Written as a negated range so that a NaN, which fails every comparison, is refused too; the
    // distances below use the same form.
    if (error.empty() && !(q.anisotropy >= 1 && q.anisotropy <= 16))
        error = "\"anisotropy\" is 1 (off) .. 16";
    if (error.empty() && (!(q.shadowDistance >= 0 && q.shadowDistance <= 1e6f) ||
                          !(q.drawDistance >= 0 && q.drawDistance <= 1e6f)))
        error = "\"shadowDistance\" and \"drawDistance\" are 0 .. 1000000 metres";
    if (error.empty() &&
        (q.particles < 0 || q.particles > 65536 || q.skidMarks < 0 || q.skidMarks > 65536))
        error = "\"particles\" and \"skidMarks\" are 0 (off) .. 65536";
    return error.empty();
}
}  // namespace

// content/quality.json: {"default": 2, "levels": [{"name": "Low", "resolutionScale": 0.6,
// "msaa": 0, "shadows": "none", "shadowDistance": 0, "drawDistance": 250,
// "postProcessing": false}, ...]}. A broken file is one error line and no levels.
void MediaSystem::LoadQuality(const std::filesystem::path& contentDir) {
    std::filesystem::path file = contentDir / kQualityFile;
    std::error_code ec;
    // No content directory or no file is a normal case: the list stays empty without a log line,
    // and QualitySettings::current() answers with the fallback level.
    if (contentDir.empty() || !std::filesystem::exists(file, ec)) return;
    ParsedFile f = ReadJsonFile(file);
    std::string error = f.error;
    // Levels are collected here and moved into quality_ once the whole file has passed, so an
    // error in level 3 does not leave levels 0 to 2 installed.
    std::vector<QualityLevel> levels;
    if (error.empty() && !(f.doc.contains("levels") && f.doc["levels"].is_array()))
        error = file.string() + ": needs \"levels\": a list of levels";
    // The error test comes first, so the document is not touched after a failed read and the loop
    // stops at the first bad level.
    for (size_t i = 0; error.empty() && i < f.doc["levels"].size(); ++i) {
        std::string what;
        if (!ReadLevel(f.doc["levels"][i], levels.emplace_back(), what))
            error = fmt::format("{}: level {}: {}", file.string(), i, what);
    }
    if (!error.empty()) return Log::Error(error);
    int def = 0;
    if (!ReadOptional(f.doc, "default", def))
        return Log::Error("{}: \"default\" is a level's number", file.string());
    quality_.levels = std::move(levels);
    // An out-of-range default moves to the nearest level: with three levels 7 becomes 2 and -1
    // becomes 0. The inner max keeps the upper bound at 0 for an empty list, as clamp needs its
    // bounds in order.
    quality_.current =
        std::clamp(def, 0, std::max(0, static_cast<int>(quality_.levels.size()) - 1));
}

void MediaSystem::StartQualityGovernor() {
    Quality& q = quality_;
    // With fewer than two levels there is nothing to pick between. A level already chosen by the
    // player wins, and a second call does not restart a governor that is running.
    if (q.chosen || q.levels.size() < 2 || q.governor) return;
    q.governor = std::make_unique<QualityGovernor>(static_cast<int>(q.levels.size()));
    q.current = q.governor->level();
    measuredSeconds_ = 0;
}

void MediaSystem::ReportFrameTime(float seconds) {
    Quality& q = quality_;
    // Read whether or not it is used, so a mark never waits for a later frame.
    const bool stall = Engine::exists() && Engine::current().TakeStall();
    if (q.chosen || !q.governor) return;
    // Noted before Frame() runs, because that call may start or end the measuring; the two tests
    // further down compare the states before and after it.
    const bool wasMeasuring = q.governor->measuring();
    if (seconds > 0) measuredSeconds_ += seconds;
    if (q.governor->Frame(seconds, stall)) {
        q.current = q.governor->level();
        Log::Info("quality level {} \"{}\": frames took {:.1f} ms", q.current,
                  q.levels[static_cast<size_t>(q.current)].name, q.governor->lastMean() * 1000);
    }
    // A new measuring has begun in this frame, so the seconds restart and the settled line reports
    // just the latest round.
    if (!wasMeasuring && q.governor->measuring()) measuredSeconds_ = 0;  // stepped down
    if (wasMeasuring && !q.governor->measuring())
        Log::Info("quality level {} \"{}\" settled after {:.1f} s of frames", q.current,
                  q.levels[static_cast<size_t>(q.current)].name, measuredSeconds_);
}

bool MediaSystem::QualityMeasuring() const {
    return !quality_.chosen && quality_.governor && quality_.governor->measuring();
}

// Another scene may cost more or less to draw, so a running governor measures again, unless a
// level has been chosen.
void MediaSystem::SceneLoaded() {
    if (!quality_.governor || quality_.chosen) return;
    quality_.governor->Remeasure();
    measuredSeconds_ = 0;
}

namespace QualitySettings {
std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const QualityLevel& q : MediaSystem::Get().quality().levels)
        out.push_back(q.name);
    return out;
}
int levelCount() {
    return static_cast<int>(MediaSystem::Get().quality().levels.size());
}
int GetQualityLevel() {
    return MediaSystem::Get().quality().current;
}
void SetQualityLevel(int index, bool /*applyExpensiveChanges*/) {
    // Render targets follow the level every frame, so every change applies at once.
    auto& q = MediaSystem::Get().quality();
    // Set before the empty test, so a choice keeps the governor from starting or moving the level
    // even when the list is empty.
    q.chosen = true;
    if (q.levels.empty()) return;
    q.current = std::clamp(index, 0, static_cast<int>(q.levels.size()) - 1);
}
bool chosen() {
    return MediaSystem::Get().quality().chosen;
}
const QualityLevel& current() {
    auto& q = MediaSystem::Get().quality();
    // The reference points into the model's own level list; the frame keeps its address, so the
    // list must not be rebuilt while a frame is being drawn.
    return q.levels.empty() ? q.fallback : q.levels[q.current];
}
}  // namespace QualitySettings

// ------------------------------------------------------------------ the frame

namespace {

// Needs the frame's quality and environment already set, since they give the draw distance and sky
// colour.
CameraView MakeView(Camera& c, const RenderFrame& frame) {
    CameraView v;
    v.camera = &c;
    v.pixelRect = c.pixelRect();
    v.worldToCamera = c.worldToCameraMatrix();
    v.position = c.transform().position();
    // The quality level can shorten the view but not lengthen it: a far plane of 1000 with a draw
    // distance of 250 gives 250, while a far plane of 100 stays.
    float far = std::min(c.farClipPlane, frame.quality->drawDistance);
    float aspect = c.aspect();
    if (c.orthographic) {
        // orthographicSize is half the view's height: size 5 with aspect 1.6 gives w = 8, a view
        // 16 wide and 10 high.
        float h = c.orthographicSize, w = h * aspect;
        v.projection = Matrix4::Orthographic(-w, w, -h, h, c.nearClipPlane, far);
    } else {
        v.projection = Matrix4::Perspective(c.fieldOfView, aspect, c.nearClipPlane, far);
    }
    v.clear = c.clearFlags;
    v.clearColor =
        c.clearFlags == CameraClear::Skybox ? frame.environment->skyColor : c.backgroundColor;
    return v;
}

// Fills `f` afresh, its lists keeping their buffers from frame to frame.
void GatherFrame(MediaSystem& media, RenderFrame& f, std::vector<Camera*>& cameras) {
    f.cameras.clear();
    f.meshes.clear();
    f.labels.clear();
    f.sun = nullptr;
    f.sunDirection = {};
    f.sunShadows = ShadowMode::None;
    f.screenWidth = Screen::width();
    f.screenHeight = Screen::height();
    // Quality and environment are set before the sun and the cameras, which read them below.
    f.quality = &QualitySettings::current();
    f.environment = &RenderSettings::current();
    if (Light* sun = Light::sun()) {
        f.sun = sun;
        f.sunDirection = sun->transform().forward();
        // The sun's own setting and the level's limit each can lower the shadows; the smaller
        // value in ShadowMode's order wins.
        f.sunShadows = std::min(sun->shadows, f.quality->shadows);
    }
    // Camera::allCameras(), by depth with ties as they were switched on; sorted in place
    // (a handful of cameras), since a stable sort would ask for a buffer.
    cameras = media.Live<Camera>();
    // The sort works on a copy, because the live list's order must match the slot stored in each
    // component. The strict comparison leaves equal depths alone: depths 1, 0, 1 become 0, 1, 1
    // with the earlier 1 still first.
    for (size_t i = 1; i < cameras.size(); ++i)
        for (size_t k = i; k > 0 && cameras[k]->depth < cameras[k - 1]->depth; --k)
            std::swap(cameras[k], cameras[k - 1]);
    for (Camera* c : cameras)
        f.cameras.push_back(MakeView(*c, f));
    // Entries hold pointers to the live components and their data, so they are good for this frame
    // only; the matrix is taken now.
    for (MeshRenderer* r : media.Live<MeshRenderer>())
        f.meshes.push_back({r, &r->meshData(), &r->material(), r->transform().localToWorldMatrix(),
                            r->castShadows, r->receiveShadows});
    for (TextMesh* t : media.Live<TextMesh>())
        f.labels.push_back({t, t->transform().localToWorldMatrix()});
}

// The components on a camera's object that override the post-process hook, in order.
void EffectsOf(const Camera& camera, std::vector<Component*>& out) {
    for (auto& c : camera.object().components())
        if ((c->hooks() & kHookPostProcess) && c->isActiveAndEnabled()) out.push_back(c.get());
}

}  // namespace

// Returns an image no one else has taken this frame, matching in size and samples, or makes one.
// The used mark lasts until the next Render(), so an effect's source and destination are never the
// same pooled image, and two cameras do not share one.
std::shared_ptr<RenderTexture> MediaSystem::EffectImage(int width, int height, int samples) {
    for (PooledImage& p : pool_)
        if (!p.usedThisFrame && p.image->width() == width && p.image->height() == height &&
            p.image->antiAliasing() == samples) {
            p.usedThisFrame = true;
            return p.image;
        }
    pool_.push_back({RenderTexture::Create(width, height, 24), true});
    pool_.back().image->SetAntiAliasing(samples);
    return pool_.back().image;
}

std::shared_ptr<RenderTexture> MediaSystem::ScreenImage(Rect pixelRect) {
    // One per camera and frame, as fresh ones were, but kept while a viewport stays.
    for (PooledImage& p : screenImages_) {
        const RenderTexture& image = *p.image;
        // The position counts as well as the size, so a moved viewport gets a new image. Two
        // cameras with the same viewport also get one each, because the first has marked its image
        // used.
        if (!p.usedThisFrame && image.IsCreated() && image.screenRect() == pixelRect) {
            p.usedThisFrame = true;
            return p.image;
        }
    }
    screenImages_.push_back({RenderTexture::ScreenImage(pixelRect), true});
    return screenImages_.back().image;
}

void MediaSystem::DrawCamera(const RenderFrame& frame, const CameraView& view) {
    Camera& cam = *view.camera;
    std::shared_ptr<RenderTexture> target =
        cam.targetTexture ? cam.targetTexture : ScreenImage(view.pixelRect);
    std::vector<Component*>& effects = effects_;
    effects.clear();
    // Effects run only if both the level and the renderer allow them; otherwise the list stays
    // empty and the camera draws straight into its target.
    if (frame.quality->postProcessing && SupportsImageEffects()) EffectsOf(cam, effects);
    if (effects.empty()) {
        if (renderer_) renderer_->DrawCamera(frame, view, *target);
        return;
    }
    // The camera draws at the level's resolution and samples into its first image, which
    // the effects read resolved; the last effect writes the screen image.
    const float scale = std::clamp(frame.quality->resolutionScale, 0.25f, 1.0f);
    // Rounded to the nearest pixel and kept at 1 or more, since a tiny viewport could round to
    // zero: 1920 x 1080 at 0.5 gives 960 x 540.
    int w = std::max(1, static_cast<int>(std::lround(view.pixelRect.width * scale)));
    int h = std::max(1, static_cast<int>(std::lround(view.pixelRect.height * scale)));
    // A camera drawing into a texture keeps its full size; the level's scale applies to screen
    // cameras.
    if (cam.targetTexture) {
        w = std::max(1, static_cast<int>(view.pixelRect.width));
        h = std::max(1, static_cast<int>(view.pixelRect.height));
    }
    std::shared_ptr<RenderTexture> source = EffectImage(w, h, frame.quality->msaa);
    // The camera fills its image, wherever its viewport lies on the screen.
    CameraView whole = view;
    whole.pixelRect = {0, 0, static_cast<float>(w), static_cast<float>(h)};
    if (renderer_) renderer_->DrawCamera(frame, whole, *source);
    // Each effect reads the image before it and writes the next. With three effects the camera
    // fills image 1, the first goes 1 to 2, the second 2 to 3, and the third 3 to the target, so
    // three pooled images are used. The ones between effects have a single sample, as
    // multisampling matters just for the camera's drawing.
    for (size_t i = 0; i < effects.size(); ++i) {
        std::shared_ptr<RenderTexture> dest = i + 1 < effects.size() ? EffectImage(w, h) : target;
        Engine::current().world().Guard(*effects[i],
                                        [&] { effects[i]->OnPostProcess(*source, *dest); });
        // Sharing ownership keeps the image alive for the next effect even if the pool is cleared
        // meanwhile.
        source = dest;
    }
}

// Gathers first, then draws the cameras in depth order between BeginFrame and EndFrame, then moves
// the audio on. Without a renderer the gathering, the effects' hooks and the audio still run.
void MediaSystem::Render() {
    RenderFrame& frame = frame_;
    GatherFrame(*this, frame, cameras_);
    GatherEffects(frame);
    // All marks are cleared before the first camera draws; those still clear after the last one
    // show images nobody asked for.
    for (PooledImage& p : pool_)
        p.usedThisFrame = false;
    for (PooledImage& p : screenImages_)
        p.usedThisFrame = false;
    if (renderer_) renderer_->BeginFrame(frame);
    for (const CameraView& view : frame.cameras)
        DrawCamera(frame, view);
    // Images unused for one whole frame are dropped here, so old sizes do not pile up after a
    // window resize or a level change.
    std::erase_if(pool_, [](const PooledImage& p) { return !p.usedThisFrame; });
    std::erase_if(screenImages_, [](const PooledImage& p) { return !p.usedThisFrame; });
    if (renderer_) renderer_->EndFrame(frame);
    audioModel_->Frame(Time::unscaledDeltaTime(), audio_);
}

// ------------------------------------------------------------------ screen capture

void MediaSystem::RequestCapture(std::string file, int superSize, bool claimed) {
    // Each screen pixel becomes superSize x superSize; past 8 the picture outgrows memory.
    captures_.push_back({std::move(file), std::clamp(superSize, 1, 8), claimed});
}

void MediaSystem::AppFocus(bool inFront) {
    if (audio_) audio_->Suspend(!inFront);
}

void MediaSystem::LowMemory() {
    DropUnusedAssets();
    // Emptying the pools releases just their own shares; an image someone still holds lives until
    // that holder lets go.
    pool_.clear();  // effect images are made again at the next frame that needs them
    screenImages_.clear();
}

void MediaSystem::EndFrame() {
    // The requests are taken out first, so one made while these are written waits for the next
    // frame instead of changing the list being walked. The clear makes the moved-from vector
    // surely empty.
    std::vector<Capture> due = std::move(captures_);
    captures_.clear();
    for (const Capture& c : due) {
        // This text is logged as it stands when renderer_ is null, since CaptureScreen is then not
        // called; otherwise the renderer can replace it.
        std::string error = "there is no renderer";
        if (!renderer_ || !renderer_->CaptureScreen(c.file, c.superSize, c.claimed, error)) {
            Log::Error("cannot write the screenshot \"{}\": {}", c.file, error);
            std::error_code ec;
            // Only a claimed file is removed, as this capture's claim created it. An unclaimed
            // name may hold a picture from before.
            if (c.claimed) std::filesystem::remove(c.file, ec);
            continue;
        }
        std::error_code ec;
        std::filesystem::path where = std::filesystem::absolute(c.file, ec);
        // If the absolute path cannot be found, the name is logged as it was given.
        Log::Info("screenshot written to {}",
                  (ec ? std::filesystem::path(c.file) : where).string());
        Trace::Emit("screenshot", {{"file", c.file},
                                   {"width", Screen::width() * c.superSize},
                                   {"height", Screen::height() * c.superSize}});
    }
}

namespace ScreenCapture {
void CaptureScreenshot(std::string_view fileName, int superSize) {
    MediaSystem::Get().RequestCapture(std::string(fileName), superSize);
}

// Creates the empty file now and leaves the picture to EndFrame(), so Claimed means the name is
// held, not that the picture is written.
Claim CaptureNewScreenshot(std::string_view fileName, int superSize) {
    std::string file(fileName);
    // O_EXCL: of several writers racing for the name, exactly one creates the file.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        // A name already in use is an ordinary answer and is not logged, so the caller can go on
        // to another name; other errors are logged and end as Failed.
        if (errno == EEXIST) return Claim::Taken;
        Log::Error("cannot write the screenshot \"{}\": {}", file, std::strerror(errno));
        return Claim::Failed;
    }
    ::close(fd);
    // Passing true hands the empty file to the capture, which removes it if the write fails or the
    // model is destroyed first.
    MediaSystem::Get().RequestCapture(std::move(file), superSize, true);
    return Claim::Claimed;
}
}  // namespace ScreenCapture

namespace File {
bool Exists(std::string_view path) {
    std::error_code ec;
    // With the error_code form a path that cannot be examined counts as not existing, and no
    // exception reaches game code.
    return std::filesystem::exists(std::filesystem::path(std::string(path)), ec);
}
}  // namespace File

}  // namespace engine
