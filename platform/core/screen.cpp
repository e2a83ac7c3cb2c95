// Screen rectangles and the flip between the bottom-left and top-left origins.
#include "engine/screen.h"

#include <algorithm>

namespace engine {

Rect Rect::Intersect(const Rect& o) const {
    float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    float x1 = std::min(xMax(), o.xMax()), y1 = std::min(yMax(), o.yMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

namespace Screen {
Vector2 FlipY(Vector2 p) {
    return FlipY(p, static_cast<float>(height()));
}
Rect FlipY(const Rect& r) {
    return FlipY(r, static_cast<float>(height()));
}
}  // namespace Screen

}  // namespace engine
