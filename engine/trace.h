// Engine events (scene loads, log lines, quit, opened addresses, screenshots, ads and
// network events) for the runner's trace and for tests. Emitting with nobody listening
// costs one branch.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace engine::Trace {

// True while someone listens; check before building an expensive event.
bool enabled();
// `fields` is a JSON object; the listener adds the frame and the game time.
void Emit(std::string_view event, nlohmann::json fields = nlohmann::json::object());

// `value` as JSON text for an output (a trace line, the dump): a string or key holding bytes
// that are not UTF-8 has them escaped as EscapeText does (`\xff`), where a plain dump would
// throw.
std::string JsonText(const nlohmann::json& value, int indent = -1);

using Listener = std::function<void(std::string_view event, const nlohmann::json& fields)>;
int Listen(Listener listener);
void Unlisten(int id);

}  // namespace engine::Trace
