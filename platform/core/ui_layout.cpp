// Widget layout: canvases scale layout pixels to the screen, RectLayout places an object's
// widgets inside its parent's rectangle.
#include "engine/ui.h"

namespace engine {

// Turns layout pixels into screen rectangles by walking up the object tree. A RectLayout asks
// ScreenRectOf for its parent's rectangle, which climbs until a Canvas or the root answers with
// the whole screen, then applies its own anchors and the canvas scale. No result is stored, so
// each query follows the current screen size and fields.
void Canvas::Reflect(TypeBuilder<Canvas>& t) {
    t.Field("sortOrder", &Canvas::sortOrder, "Canvases with a higher order lie on top");
    t.Field("scaleWith", &Canvas::scaleWith,
            "\"height\", \"width\" or \"constant\": which screen side layout pixels follow");
    t.Field("referenceSize", &Canvas::referenceSize,
            "Screen pixels on that side at which one layout pixel is one screen pixel");
    t.Field("modal", &Canvas::modal,
            "While shown it takes all input and is drawn over everything (an ad, a dialog)");
    t.Field("onBack", &Canvas::onBack, "While it is the modal canvas: the back key went down");
}

void Canvas::OnEnable() {
    detail::EnrollCanvas(*this, true);
}

void Canvas::OnDisable() {
    detail::EnrollCanvas(*this, false);
}

float Canvas::scaleFactor() const {
    // A zero or negative reference would give an infinite or mirrored scale.
    if (referenceSize <= 0) return 1;
    switch (scaleWith) {
        case CanvasScale::Height:
            // A screen 1080 high with a reference of 720 gives 1.5 screen pixels per layout pixel.
            return static_cast<float>(Screen::height()) / referenceSize;
        case CanvasScale::Width:
            return static_cast<float>(Screen::width()) / referenceSize;
        case CanvasScale::Constant:
            break;
    }
    return 1;
}

void RectLayout::Reflect(TypeBuilder<RectLayout>& t) {
    t.Field("anchorMin", &RectLayout::anchorMin,
            "Lower-left anchor, fraction of the parent's rectangle from its lower-left corner");
    t.Field("anchorMax", &RectLayout::anchorMax, "Upper-right anchor, likewise");
    t.Field("pivot", &RectLayout::pivot, "Point of this rectangle that sits on the anchors");
    t.Field("position", &RectLayout::position, "Layout pixels from the anchors to the pivot");
    t.Field("size", &RectLayout::size, "Layout pixels added to the anchors' span");
}

namespace {
Rect FullScreen() {
    return {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}
}  // namespace

// With a parent of 1000 by 500 at the origin, anchors and pivot at 0.5, position (10, 0), size 200
// by 100 and scale 2, the anchors meet at (500, 250), the pivot lands on (520, 250) and the result
// is 400 by 200 at (320, 150).
Rect RectLayout::screenRect() const {
    const Transform* parent = transform().parent();
    Rect p = parent ? ScreenRectOf(parent->object()) : FullScreen();
    float s = ScaleFactorOf(object());
    Vector2 lo{p.x + anchorMin.x * p.width, p.y + anchorMin.y * p.height};
    Vector2 hi{p.x + anchorMax.x * p.width, p.y + anchorMax.y * p.height};
    // The anchors' span is already in screen pixels, so only size is scaled. With anchors at 0 and
    // 1, a negative size insets the rectangle from its parent.
    float w = hi.x - lo.x + size.x * s, h = hi.y - lo.y + size.y * s;
    Vector2 pivotAt{lo.x + (hi.x - lo.x) * pivot.x + position.x * s,
                    lo.y + (hi.y - lo.y) * pivot.y + position.y * s};
    return {pivotAt.x - pivot.x * w, pivotAt.y - pivot.y * h, w, h};
}

Rect ScreenRectOf(const SceneObject& object) {
    // A canvas is the whole screen; below it, each RectLayout places itself in its parent.
    if (object.GetComponent<Canvas>()) return FullScreen();
    // An object with neither component passes on its parent's rectangle, so plain grouping objects
    // do not disturb the layout.
    if (const RectLayout* layout = object.GetComponent<RectLayout>()) return layout->screenRect();
    const Transform* parent = object.transform().parent();
    return parent ? ScreenRectOf(parent->object()) : FullScreen();
}

float ScaleFactorOf(const SceneObject& object) {
    const Canvas* canvas = object.GetComponentInParent<Canvas>();
    return canvas ? canvas->scaleFactor() : 1.0f;
}

bool Widget::shown() const {
    if (!isActiveAndEnabled()) return false;
    // Disabling the Canvas component leaves the objects below it active, so it is checked apart
    // from the widget's own state.
    const Canvas* canvas = object().GetComponentInParent<Canvas>();
    return !canvas || canvas->enabled();
}

}  // namespace engine
