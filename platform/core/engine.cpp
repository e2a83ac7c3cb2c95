// The frame loop, and the time, scene-management and application interfaces over it.
#include "platform/core/engine.h"

#include <algorithm>

#include "engine/layers.h"
#include "engine/log.h"
#include "engine/scenes.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "platform/core/input_config.h"
#include "platform/core/url_rule.h"

namespace engine {
namespace {
// Drives the game one frame at a time. Frame advances the clock, feeds input, applies scene loads,
// catches up on fixed steps, runs ticks and delayed calls, destroys what was marked and then has
// the subsystems draw and present. One engine exists at a time, and the free functions in Time,
// SceneManager and Application reach it through this pointer, so they need a living engine unless
// they test exists() first. Going to the background stops frames altogether until the return.
Engine* gCurrent = nullptr;
constexpr float kMaxFrameDelta = 1.0f / 3.0f;
}  // namespace

// The engine registers itself and its clock before it opens the settings and reads the content
// files, so current() already answers in whatever those calls reach. A bad layers, input or GUI
// file is logged and start-up goes on.
Engine::Engine(EngineConfig config) : config_(std::move(config)), world_(*this), loader_(*this) {
    ENGINE_ASSERT(!gCurrent, "only one engine may exist at a time");
    gCurrent = this;
    detail::gTime = &time_;
    time_.fixedDelta = config_.fixedDeltaTime;
    time_.SyncStep();
    contentPath_ = config_.contentDir.string();
    settings_.Open(config_.settingsFile.empty() ? SettingsStore::DefaultFile()
                                                : config_.settingsFile);
    LoadLayerNames();
    LoadInputBindings();
    LoadGuiScale();
}

// content/gui.json: {"referenceHeight": 360}, the screen height at which one GUI pixel is
// one screen pixel (a taller screen draws the immediate-mode GUI bigger). Without the file
// the GUI draws in screen pixels.
void Engine::LoadGuiScale() {
    std::filesystem::path file = config_.contentDir / "gui.json";
    std::error_code ec;
    if (config_.contentDir.empty() || !std::filesystem::exists(file, ec)) return;
    ParsedFile f = ReadJsonFile(file);
    // Points into f.doc, so it holds only while f lives and the document is unchanged; null stands
    // for both an unreadable file and a missing key.
    const nlohmann::json* h =
        f.error.empty() && f.doc.contains("referenceHeight") ? &f.doc["referenceHeight"] : nullptr;
    if (!h || !h->is_number() || h->get<double>() < 1 || h->get<double>() > 100000) {
        Log::Error("{}: needs \"referenceHeight\": screen pixels, 1 or more",
                   f.error.empty() ? file.string() : f.error);
        return;
    }
    // Applied before the fade is checked, so a bad "sceneFade" still leaves the GUI scale in
    // force.
    ui_.gui().SetReferenceHeight(h->get<float>());
    // "sceneFade": {"seconds": 0.3, "color": [r, g, b]}: the fade after each scene load.
    const nlohmann::json fade = f.doc.value("sceneFade", nlohmann::json::object());
    const nlohmann::json color = fade.value("color", nlohmann::json::array({0, 0, 0}));
    bool colorOk =
        color.is_array() && color.size() == 3 &&
        std::all_of(color.begin(), color.end(), [](auto& v) {
            return v.is_number() && v.template get<double>() >= 0 && v.template get<double>() <= 1;
        });
    // Left out, the fade is black and lasts 0 seconds, which passes the checks below, so a file
    // with only "referenceHeight" is accepted.
    const nlohmann::json seconds = fade.value("seconds", nlohmann::json(0));
    if (!colorOk || !seconds.is_number() || seconds.get<double>() < 0 ||
        seconds.get<double>() > 5) {
        Log::Error("{}: \"sceneFade\" needs \"seconds\" (0..5) and \"color\" [r, g, b] (0..1)",
                   file.string());
        return;
    }
    ui_.SetSceneFade(seconds.get<float>(),
                     {color[0].get<float>(), color[1].get<float>(), color[2].get<float>(), 1});
}

// content/input.json: the virtual axes and buttons (platform/core/input_config.h).
void Engine::LoadInputBindings() {
    if (config_.contentDir.empty()) return;
    std::string error;
    if (!LoadInputConfig(config_.contentDir / "input.json", input_, error))
        Log::Error("{} (no virtual axes or buttons)", error);
}

// content/layers.json: {"layers": ["Default", "TransparentFX", "Ignore Raycast", "", ...]},
// up to 32 names by index; an empty name leaves that layer unnamed.
void Engine::LoadLayerNames() {
    std::filesystem::path file = config_.contentDir / "layers.json";
    std::error_code ec;
    if (config_.contentDir.empty() || !std::filesystem::exists(file, ec)) return;
    ParsedFile f = ReadJsonFile(file);
    const nlohmann::json* names =
        f.error.empty() && f.doc.contains("layers") ? &f.doc["layers"] : nullptr;
    // The whole list is checked before the first SetName, so a list with one bad entry changes no
    // layer name.
    if (!names || !names->is_array() || names->size() > Layers::kCount ||
        !std::all_of(names->begin(), names->end(), [](auto& n) { return n.is_string(); })) {
        Log::Error("{}: needs \"layers\": a list of up to 32 names",
                   f.error.empty() ? file.string() : f.error);
        return;
    }
    for (size_t i = 0; i < names->size(); ++i)
        Layers::SetName(static_cast<int>(i), (*names)[i].get<std::string>());
}

// Owned subsystems go in the reverse order of their adoption, each taken off the frame's list
// before it is destroyed so that no dead pointer stays there. The globals are cleared last, so
// current() and the clock work in the hooks and subsystem destructors that run here; the engine's
// own members are destroyed after that, when exists() is already false.
Engine::~Engine() {
    // Close the scenes while the engine's services still answer OnDestroy hooks.
    world_.CloseAll();
    while (!owned_.empty()) {
        RemoveSubsystem(owned_.back().get());
        owned_.pop_back();
    }
    gCurrent = nullptr;
    detail::gTime = nullptr;
}

Engine& Engine::current() {
    ENGINE_ASSERT(gCurrent, "no engine is running");
    return *gCurrent;
}

bool Engine::exists() {
    return gCurrent != nullptr;
}

// Takes the subsystem off the frame's list without destroying it; one not in the list is ignored.
// Don't call it from a subsystem's frame hook, because the loops there are walking this same list.
void Engine::RemoveSubsystem(Subsystem* s) {
    std::erase(subsystems_, s);
}

// The frame's list holds a plain pointer and owned_ holds the object, so the pointer must be taken
// before the move. Subsystems are called in the order they were added.
Subsystem& Engine::AdoptSubsystem(std::unique_ptr<Subsystem> s) {
    subsystems_.push_back(s.get());
    owned_.push_back(std::move(s));
    return *owned_.back();
}

void Engine::OpenUrl(const std::string& url) {
    Trace::Emit("open_url", {{"url", url}});
    if (urlHandler_) urlHandler_(url);
}

void Engine::FixedSteps() {
    // Whole fixed steps of the accumulated game time; the remainder waits for next frame.
    time_.accumulator += time_.delta;
    // With steps of 0.02 s, a frame of 0.05 s runs two and leaves 0.01 s. The small tolerance lets
    // a step run when rounding leaves the sum a hair short, and the test for a positive step keeps
    // a zero one from looping for ever.
    while (time_.accumulator >= time_.fixedDelta - 1e-9 && time_.fixedDelta > 0) {
        time_.accumulator -= time_.fixedDelta;
        time_.fixedTime += time_.fixedDelta;
        time_.inFixedStep = true;
        time_.SyncStep();
        input_.BeginFixedStep();
        world_.RunStarts();
        world_.RunFixedTicks();
        // Subsystems step after the world's fixed ticks, so what a tick changed can count in the
        // same step.
        for (Subsystem* s : subsystems_)
            s->FixedStep(time_.fixedDelta);
        time_.inFixedStep = false;
        time_.SyncStep();
        // Waiters run once the step is over and get the frame's game time, which is the same for
        // each step of one frame.
        scheduler_.RunFixedStepWaiters(time_.time);
        input_.EndFixedStep();
    }
}

void Engine::Frame(float realDelta) {
    if (!inFront_) return;  // in the background nothing moves, not even the frame count
    float unscaled = std::clamp(realDelta, 0.0f, kMaxFrameDelta);
    ++time_.frame;
    time_.unscaledDelta = unscaled;
    // At scale 0 the game's delta is 0 and nothing is added for fixed steps, while the frame count
    // and unscaled time still move on.
    time_.delta = unscaled * time_.scale;
    time_.unscaledTime += unscaled;
    time_.time += time_.delta;
    time_.SyncStep();

    input_.BeginFrame(unscaled);  // 1. input
    for (Subsystem* s : subsystems_)
        s->BeginFrame();
    ui_.HandleInput();
    loader_.ApplyRequests();  // 2. scene loads
    FixedSteps();             // 3. fixed steps and physics
    // Starts run here as well as in each fixed step, because a short frame may have no fixed step
    // at all.
    world_.RunStarts();       // 4. per-frame ticks
    world_.RunTicks();
    scheduler_.RunDue(time_.time);  // 5. delayed calls and routines
    world_.RunLateTicks();          // 6. late ticks
    world_.FlushDestroyed();        // 7. destruction
    // Separate loops keep the layers in order across subsystems: all draw the scene before one
    // draws the interface, and all have drawn before one ends the frame. ui_.Draw() comes between
    // because RenderUi takes the draw list.
    for (Subsystem* s : subsystems_)
        s->Render();  // 8. cameras and post-processing,
    ui_.Draw();       // widgets and GUI passes,
    for (Subsystem* s : subsystems_)
        s->RenderUi(ui_.drawList());  // drawn over the scene,
    for (Subsystem* s : subsystems_)
        s->EndFrame();  // then present
    // A quit request doesn't cut the frame short; the event is emitted at the end of each frame
    // that runs while the request stands.
    if (quitRequested_) Trace::Emit("quit");
}

// ------------------------------------------------------------------ engine/time.h

namespace detail {
TimeState* gTime = nullptr;
}

namespace Time {
void SetFixedDeltaTime(float seconds) {
    ENGINE_ASSERT(seconds > 0, "the fixed step must be positive");
    Engine::current().time().fixedDelta = seconds;
    Engine::current().time().SyncStep();
}
// A negative scale counts as 0. The present frame's delta is already worked out, so a change made
// in a tick shows from the next frame.
void SetTimeScale(float scale) {
    Engine::current().time().scale = std::max(0.0f, scale);
}
}  // namespace Time

// ----------------------------------------------------------------- engine/scenes.h

namespace SceneManager {
int buildSceneCount();
namespace {
SceneLoader& L() {
    return Engine::current().loader();
}
const char* ModeName(LoadMode m) {
    return m == LoadMode::Single ? "single" : "additive";
}

// An unknown name is logged here and goes on as a negative index, so Request still traces the
// failed load.
int Resolve(std::string_view name) {
    int index = L().IndexOf(name);
    if (index < 0) Log::Error("there is no scene \"{}\" in the build list", name);
    return index;
}

// `asked` carries the name or build index for the trace. An async caller gets an object even when
// the load fails; a plain load has none, so the result is null.
std::shared_ptr<AsyncLoad> Request(int index, LoadMode mode, bool async, nlohmann::json asked) {
    asked["mode"] = ModeName(mode);
    asked["async"] = async;
    Trace::Emit("scene_load_request", asked);
    if (index < 0 || index >= buildSceneCount()) {
        if (index >= 0) Log::Error("there is no scene with build index {}", index);
        asked.erase("mode");
        asked.erase("async");
        Trace::Emit("scene_load_failed", asked);  // the scene as asked: name or build index
        return async ? SceneLoader::FailedLoad() : nullptr;
    }
    auto op = async ? std::make_shared<AsyncLoad>() : nullptr;
    L().Request(index, mode, op);
    return op;
}
}  // namespace

int buildSceneCount() {
    return static_cast<int>(L().buildNames().size());
}
// An index outside the build list gives an empty name.
std::string BuildSceneName(int index) {
    const auto& n = L().buildNames();
    return index >= 0 && index < static_cast<int>(n.size()) ? n[index] : std::string();
}
int BuildIndexOf(std::string_view name) {
    return L().IndexOf(name);
}

void LoadScene(std::string_view name, LoadMode mode) {
    Request(Resolve(name), mode, false, {{"scene", name}});
}
void LoadScene(int buildIndex, LoadMode mode) {
    Request(buildIndex, mode, false, {{"buildIndex", buildIndex}});
}
std::shared_ptr<AsyncLoad> LoadSceneAsync(std::string_view name, LoadMode mode) {
    return Request(Resolve(name), mode, true, {{"scene", name}});
}
std::shared_ptr<AsyncLoad> LoadSceneAsync(int buildIndex, LoadMode mode) {
    return Request(buildIndex, mode, true, {{"buildIndex", buildIndex}});
}
void UnloadScene(std::string_view name) {
    L().Unload(name);
}
Scene& activeScene() {
    return Engine::current().world().activeScene();
}
std::vector<Scene*> openScenes() {
    return Engine::current().world().openScenes();
}
}  // namespace SceneManager

// --------------------------------------------------------------- the app on a phone

void Engine::EnterBackground() {
    if (!inFront_) return;
    // Set before the handlers run, so one that asks inFront() sees the new state.
    inFront_ = false;
    // A phone may end a background app without a word: nothing the player chose is lost.
    if (!settings_.Save()) Log::Error("the settings could not be saved on the way out");
    Trace::Emit("app", {{"state", "background"}});
    // Handlers hear of the background before the subsystems do, and of the return after them, so
    // they run while the subsystems are still in the foreground state.
    NotifyFocusHandlers(false);
    for (Subsystem* s : subsystems_)
        s->AppFocus(false);
}

void Engine::EnterForeground() {
    if (inFront_) return;
    inFront_ = true;
    NoteStall();
    Trace::Emit("app", {{"state", "foreground"}});
    for (Subsystem* s : subsystems_)
        s->AppFocus(true);
    NotifyFocusHandlers(true);
}

// A handler removed by an earlier one is not called; one added waits for the next change.
void Engine::NotifyFocusHandlers(bool inFront) {
    // Walks a copy, so a handler may add or remove handlers without upsetting the loop; each id is
    // then looked up in the live list.
    const auto handlers = focusHandlers_;
    for (const auto& [id, handler] : handlers) {
        const int wanted = id;
        if (std::any_of(focusHandlers_.begin(), focusHandlers_.end(),
                        [wanted](auto& h) { return h.first == wanted; }))
            handler(inFront);
    }
}

// Ids count up and are not handed out again, so removing with an old id can't hit a newer handler.
int Engine::AddFocusHandler(std::function<void(bool)> handler) {
    focusHandlers_.emplace_back(++lastFocusHandler_, std::move(handler));
    return lastFocusHandler_;
}

void Engine::RemoveFocusHandler(int id) {
    std::erase_if(focusHandlers_, [id](auto& h) { return h.first == id; });
}

void Engine::LowMemory() {
    Log::Info("low memory: dropping content not in use");
    for (Subsystem* s : subsystems_)
        s->LowMemory();
}

// --------------------------------------------------------------- application

namespace Application {
void Quit() {
    Engine::current().RequestQuit();
}
bool quitRequested() {
    return Engine::current().quitRequested();
}

// Only an address that UrlProblem accepts gets to the trace and the handler; a refused one is
// logged.
void OpenURL(std::string_view url) {
    std::string u(url);
    if (std::string problem = UrlProblem(u); !problem.empty()) {
        Log::Error("refused to open \"{}\": {}", u, problem);
        return;
    }
    Engine::current().OpenUrl(u);
}

const std::string& contentPath() {
    return Engine::current().contentPath();
}

bool inFront() {
    return Engine::current().inFront();
}
int AddFocusHandler(FocusHandler handler) {
    return Engine::current().AddFocusHandler(std::move(handler));
}
void RemoveFocusHandler(int id) {
    // A component's OnDisable may run as the engine itself goes away.
    if (Engine::exists()) Engine::current().RemoveFocusHandler(id);
}
}  // namespace Application

}  // namespace engine
