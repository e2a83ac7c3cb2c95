// Engine events (scene loads, log lines, quit, opened addresses, screenshots, ads and
// network events) for the runner's trace and for tests. Emitting with nobody listening
// costs one branch.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string_view>

namespace engine::Trace {

// True while someone listens; check before building an expensive event.
bool enabled();
// `fields` is a JSON object; the listener adds the frame and the game time.
void Emit(std::string_view event, nlohmann::json fields = nlohmann::json::object());

using Listener = std::function<void(std::string_view event, const nlohmann::json& fields)>;
int Listen(Listener listener);
void Unlisten(int id);

}  // namespace engine::Trace
