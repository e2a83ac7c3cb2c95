// The loading-screen service: one shared instance, made on first use and kept across scene
// loads. It puts up the loading-screen scene while a scene loads in the background, loads
// scenes additively with start and end notifications, and reports progress in percent.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "engine/scenes.h"

class LoadingScreen : public engine::Component {
  public:
    // The single instance; made (on an object kept across loads) the first time it is asked
    // for. Callers take it at the moment of a call and keep no reference.
    static LoadingScreen& Instance();

    // Abandons any running load, sets progress to 0, replaces the current scene with
    // `loadingScene` (at the next frame) and loads `scene` in the background; it replaces the
    // loading scene as soon as it has loaded. With `manualActivation` the loaded scene waits
    // until AllowActivation().
    void Load(const std::string& scene, bool manualActivation = false,
              const std::string& loadingScene = "LoadScreen");
    // Abandons any running load, sets progress to 0, fires the start notification before it
    // returns, and adds `scene` to the open scenes in the background; once it has loaded, or
    // failed to (a scene not in the build list, a broken file), the end notification fires
    // and both notifications lose their subscribers.
    void LoadAdditive(const std::string& scene);
    void AllowActivation();

    // Handlers run in the order they subscribed.
    void OnAdditiveStart(std::function<void()> handler) {
        startHandlers_.push_back(std::move(handler));
    }
    void OnAdditiveEnd(std::function<void()> handler) {
        endHandlers_.push_back(std::move(handler));
    }

    // 0 when a load starts, then each frame while it runs the load fraction x 100 rounded
    // half to even; it keeps its last value when the load completes (it is not set to 100).
    int32_t progress() const { return progress_; }
    bool loading() const { return op_ != nullptr; }

    void Tick() override;
    static void Reflect(engine::TypeBuilder<LoadingScreen>& t);

  private:
    void Abandon();
    void Begin(std::shared_ptr<engine::AsyncLoad> op, bool additive);

    std::shared_ptr<engine::AsyncLoad> op_;
    bool additive_ = false;
    int32_t progress_ = 0;
    std::vector<std::function<void()>> startHandlers_, endHandlers_;
};
