/*
 * Runs one scene load at a time, held in op_. Load and LoadAdditive drop the running operation,
 * start another and hand it to Begin; Tick then polls it each frame until it is done. An additive
 * load finishes by running the end handlers, a replacing one without any notification.
 */
#include "packages/loading_screen/LoadingScreen.h"

#include "engine/math.h"
#include "engine/reflect.h"
#include "engine/trace.h"

namespace {
engine::Ref<LoadingScreen> gInstance;
}

LoadingScreen& LoadingScreen::Instance() {
    if (!gInstance) {
        engine::SceneObject& o = engine::CreateObject("LoadingScreen");
        engine::KeepAcrossLoads(o);
        gInstance = &o.AddComponent<LoadingScreen>();
    }
    return *gInstance;
}

void LoadingScreen::Reflect(engine::TypeBuilder<LoadingScreen>&) {}

void LoadingScreen::Abandon() {
    if (op_) op_->Abandon();
    op_ = nullptr;
}

void LoadingScreen::Begin(std::shared_ptr<engine::AsyncLoad> op, bool additive) {
    op_ = std::move(op);
    additive_ = additive;
    progress_ = 0;
}

void LoadingScreen::Load(const std::string& scene, bool manualActivation,
                         const std::string& loadingScene) {
    Abandon();
    progress_ = 0;
    engine::Trace::Emit("loading_screen", {{"scene", scene}, {"loadingScene", loadingScene}});
    engine::SceneManager::LoadScene(loadingScene);
    auto op = engine::SceneManager::LoadSceneAsync(scene);
    op->SetAllowActivation(!manualActivation);
    Begin(std::move(op), false);
}

void LoadingScreen::LoadAdditive(const std::string& scene) {
    Abandon();
    // Zeroed ahead of Begin so that start handlers reading progress() don't see the previous
    // load's last value.
    progress_ = 0;
    engine::Trace::Emit("loading_screen_additive", {{"scene", scene}});
    auto handlers = startHandlers_;  // a handler may subscribe more
    for (auto& h : handlers)
        h();
    Begin(engine::SceneManager::LoadSceneAsync(scene, engine::LoadMode::Additive), true);
}

void LoadingScreen::AllowActivation() {
    if (op_) op_->SetAllowActivation(true);
}

void LoadingScreen::Tick() {
    if (!op_) return;
    if (!op_->isDone()) {
        progress_ = engine::RoundHalfEvenToInt(op_->progress() * 100.0f);
        return;
    }
    // An additive load that failed ends too: its bar goes away (the failure is one error
    // line and a scene_load_failed event of the scene manager's).
    op_ = nullptr;
    if (!additive_) return;
    // The lists are emptied and op_ released before any handler runs, so a handler can subscribe
    // again or start another load without this pass wiping it.
    auto handlers = std::move(endHandlers_);
    startHandlers_.clear();
    endHandlers_.clear();
    for (auto& h : handlers)
        h();
}
