// Debug lines, kept per frame: a line marked in an earlier frame is dropped when the next
// one is marked or read.
#include "platform/core/debug_lines.h"

#include "engine/time.h"

namespace engine::Debug {
namespace {

struct Store {
    int64_t frame = -1;
    std::vector<Line> lines;
    std::vector<Line>& Current() {
        if (frame != Time::frameCount()) {
            frame = Time::frameCount();
            lines.clear();
        }
        return lines;
    }
};

Store& TheStore() {
    static Store store;
    return store;
}

}  // namespace

void DrawRay(Vector3 origin, Vector3 direction, Color color) {
    TheStore().Current().push_back({origin, origin + direction, color});
}

const std::vector<Line>& LinesThisFrame() {
    return TheStore().Current();
}

}  // namespace engine::Debug
