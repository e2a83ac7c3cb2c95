// Engine events for the runner's trace and for tests.
#include "engine/trace.h"

#include <vector>

namespace engine::Trace {
namespace {
std::vector<std::pair<int, Listener>>& Listeners() {
    static std::vector<std::pair<int, Listener>> listeners;
    return listeners;
}
int gNextId = 1;
}  // namespace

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
