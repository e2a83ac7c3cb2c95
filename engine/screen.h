// The screen: its size in pixels, screen rectangles, text alignment, and the one helper that
// converts between the two screen origins.
//
// Two origins are in use, and only FlipY moves between them:
// - bottom left: pointer and touch positions, widget rectangles, hit-tests (engine/input.h,
//   engine/ui.h);
// - top left: immediate-mode GUI rectangles (engine/gui.h) and the draw list the renderer
//   reads.
#pragma once

#include "engine/math.h"

namespace engine {

// An axis-aligned rectangle in pixels: x, y is the corner nearest the origin of whichever
// space it is in (bottom-left corner for screen space, top-left corner for GUI space).
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    constexpr Vector2 center() const { return {x + width / 2, y + height / 2}; }
    // Edges included on the low side, excluded on the high side, so two rectangles that
    // share an edge never both hold a point on it.
    constexpr bool Contains(Vector2 p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    // The overlap of two rectangles (width or height 0 when they do not overlap).
    Rect Intersect(const Rect& o) const;
    constexpr bool operator==(const Rect&) const = default;
};

// Where text sits inside its rectangle. "Upper" is toward the top of the screen in both
// spaces.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

namespace Screen {

// The drawable size in pixels (the window, or the runner's --width / --height).
int width();
int height();
// Dots per inch of the display, as the platform reports it; 0 when it does not know
// (the headless runner unless given --dpi, a desktop window). Code that sizes things in
// millimetres picks its own fallback for 0.
float dpi();
// Whether the display takes touches: a phone or a tablet (the headless runner with
// --touch). On-screen controls show from a level's first frame there, and hints speak of
// taps rather than keys. A desktop's mouse also sends touches, so touches alone say
// nothing about the device.
bool touchScreen();

// Mirrors a point or a rectangle top to bottom on a screen `screenHeight` pixels high:
// bottom-left screen space to top-left GUI space and back (it is its own inverse).
constexpr Vector2 FlipY(Vector2 p, float screenHeight) {
    return {p.x, screenHeight - p.y};
}
constexpr Rect FlipY(const Rect& r, float screenHeight) {
    return {r.x, screenHeight - r.y - r.height, r.width, r.height};
}
// The same on the current screen.
Vector2 FlipY(Vector2 p);
Rect FlipY(const Rect& r);

}  // namespace Screen

}  // namespace engine
