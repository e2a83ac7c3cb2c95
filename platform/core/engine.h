// The engine instance: owns the world of scenes, time, the scheduler, scene loading,
// input state and settings, and runs the frame. One engine exists at a time; the static
// interfaces of engine/ reach it through Engine::current().
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/time.h"
#include "platform/core/input_state.h"
#include "platform/core/scene_loader.h"
#include "platform/core/scheduler.h"
#include "platform/core/settings_store.h"
#include "platform/core/subsystem.h"
#include "platform/core/ui_system.h"
#include "platform/core/world.h"

namespace engine {

struct EngineConfig {
    std::filesystem::path contentDir;    // holds build.json, layers.json, scenes, prefabs
    std::filesystem::path settingsFile;  // empty: the user's config directory
    float fixedDeltaTime = 0.02f;
    int screenWidth = 1280;
    int screenHeight = 720;
    float screenDpi = 0;       // dots per inch of the display; 0: not known
    bool touchScreen = false;  // the display takes touches (a phone, a tablet)
};

// Opens addresses for Application::OpenURL; each platform sets its own.
using UrlHandler = std::function<void(const std::string& url)>;

class Engine {
  public:
    explicit Engine(EngineConfig config);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();
    static bool exists();

    // One whole frame of `realDelta` seconds (capped at 1/3 s, then scaled).
    void Frame(float realDelta);

    World& world() { return world_; }
    Scheduler& scheduler() { return scheduler_; }
    SceneLoader& loader() { return loader_; }
    InputState& input() { return input_; }
    UiSystem& ui() { return ui_; }
    SettingsStore& settings() { return settings_; }
    const EngineConfig& config() const { return config_; }
    const std::string& contentPath() const { return contentPath_; }

    // Backends, driven in the order added; the engine does not own them.
    void AddSubsystem(Subsystem* s) { subsystems_.push_back(s); }
    void RemoveSubsystem(Subsystem* s);
    // Like AddSubsystem, and the engine owns it: it goes after the scenes have closed (their
    // OnDestroy hooks may still use it).
    Subsystem& AdoptSubsystem(std::unique_ptr<Subsystem> s);
    const std::vector<Subsystem*>& subsystems() const { return subsystems_; }
    void SetUrlHandler(UrlHandler h) { urlHandler_ = std::move(h); }
    void OpenUrl(const std::string& url);

    // ----- time state (read through engine/time.h)
    using TimeState = detail::TimeState;
    TimeState& time() { return time_; }

    // ----- the app on a phone (SDL's lifecycle events; the runner's "app" script lines)
    // To the background: the stored settings are saved, focus handlers hear false, then
    // subsystems (sound stops). The driver calls no Frame until EnterForeground, which tells
    // subsystems, then handlers, and starts the next frame's clock afresh.
    void EnterBackground();
    void EnterForeground();
    bool inFront() const { return inFront_; }
    int AddFocusHandler(std::function<void(bool)> handler);
    void RemoveFocusHandler(int id);
    // Drops what can be read again: unused content files, the subsystems' caches.
    void LowMemory();

    void RequestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    void SetScreenSize(int w, int h) {
        if (w != config_.screenWidth || h != config_.screenHeight) NoteStall();
        config_.screenWidth = w, config_.screenHeight = h;
    }
    // The display's dots per inch (0: not known), from the platform when it learns it.
    void SetScreenDpi(float dpi) { config_.screenDpi = dpi > 0 ? dpi : 0; }
    // Whether the display takes touches, from the platform when it learns it.
    void SetTouchScreen(bool touch) { config_.touchScreen = touch; }

    // Work in this frame that is not the cost of drawing it: a scene built or woken, the app
    // back from the background, a new screen size. The quality governor leaves such a frame
    // out however long it took; TakeStall reads and clears the mark.
    void NoteStall() { stall_ = true; }
    bool TakeStall() { return std::exchange(stall_, false); }

  private:
    void FixedSteps();
    void LoadLayerNames();
    void LoadInputBindings();
    void LoadGuiScale();
    void NotifyFocusHandlers(bool inFront);

    EngineConfig config_;
    TimeState time_;
    std::string contentPath_;
    Scheduler scheduler_;  // before world_: OnDestroy hooks may still cancel calls
    World world_;
    SceneLoader loader_;
    InputState input_;
    UiSystem ui_{*this};
    SettingsStore settings_;
    std::vector<Subsystem*> subsystems_;
    std::vector<std::unique_ptr<Subsystem>> owned_;
    UrlHandler urlHandler_;
    bool quitRequested_ = false;
    bool inFront_ = true;
    bool stall_ = false;
    std::vector<std::pair<int, std::function<void(bool)>>> focusHandlers_;
    int lastFocusHandler_ = 0;
};

}  // namespace engine
