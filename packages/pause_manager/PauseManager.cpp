#include "packages/pause_manager/PauseManager.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/time.h"

void PauseManager::SetStatus(bool paused) {
    const bool changed = paused != status;
    status = paused;
    engine::Log::Info("Pause status set to {}", paused ? "True" : "False");
    engine::Time::SetTimeScale(paused ? 0.0f : 1.0f);
    if (!changed) return;
    // A handler may unsubscribe others (a menu that hides another menu's object): those
    // are skipped; handlers subscribed meanwhile wait for the next change.
    auto handlers = handlers_;
    for (auto& [id, handler] : handlers)
        if (IsSubscribed(id)) handler(paused);
}

bool PauseManager::IsSubscribed(int id) {
    return std::any_of(handlers_.begin(), handlers_.end(),
                       [id](const auto& h) { return h.first == id; });
}

int PauseManager::Subscribe(PauseAction handler) {
    handlers_.emplace_back(++lastId_, std::move(handler));
    return lastId_;
}

void PauseManager::Unsubscribe(int id) {
    std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
}
