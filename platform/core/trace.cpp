// Engine events for the runner's trace and for tests.
#include "engine/trace.h"

#include <vector>

#include "engine/log.h"

namespace engine::Trace {
namespace {
std::vector<std::pair<int, Listener>>& Listeners() {
    static std::vector<std::pair<int, Listener>> listeners;
    return listeners;
}
int gNextId = 1;

// A copy of `j` with every string and key escaped for bad UTF-8.
nlohmann::json Escaped(const nlohmann::json& j) {
    if (j.is_string()) return EscapeText(j.get_ref<const std::string&>(), /*keepControls=*/true);
    if (j.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const nlohmann::json& e : j)
            out.push_back(Escaped(e));
        return out;
    }
    if (j.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (auto& [key, e] : j.items())
            out[EscapeText(key, /*keepControls=*/true)] = Escaped(e);
        return out;
    }
    return j;
}
}  // namespace

std::string JsonText(const nlohmann::json& value, int indent) {
    try {
        return value.dump(indent);
    } catch (const nlohmann::json::type_error&) {
        return Escaped(value).dump(indent);  // only strings can fail, and now none does
    }
}

bool enabled() {
    return !Listeners().empty();
}

void Emit(std::string_view event, nlohmann::json fields) {
    auto& ls = Listeners();
    if (ls.empty()) return;
    auto copy = ls;  // a listener may detach itself
    for (auto& [id, l] : copy)
        l(event, fields);
}

int Listen(Listener listener) {
    Listeners().emplace_back(gNextId, std::move(listener));
    return gNextId++;
}

void Unlisten(int id) {
    std::erase_if(Listeners(), [id](const auto& p) { return p.first == id; });
}

}  // namespace engine::Trace
