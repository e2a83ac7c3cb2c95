/*
 * Builds scene JSON from the bottom up: small functions return finished fragments, Add and Child
 * hang them on an object in place, and SceneText turns the whole tree into text. Poses, sizes and
 * anchors pass through Arr and so through Round, while font sizes and call arguments are stored as
 * given. Add and Child create their list on first use, so an object without parts carries no empty
 * lists and keys follow the order of the calls.
 */
#include "tools/scene_build.h"

#include <cmath>

namespace levelgen {

// Rounding -0.0004 yields -0, which would be printed with its sign; the comparison holds for both
// zeros and swaps in the plain one.
double Round(double v) {
    double r = std::round(v * 1000.0) / 1000.0;
    return r == 0 ? 0.0 : r;
}

Json Arr(Vec3 v) {
    return Json::array({Round(v.x), Round(v.y), Round(v.z)});
}

Json Arr(double x, double y) {
    return Json::array({Round(x), Round(y)});
}

Json Object(std::string_view name, Vec3 position, Vec3 rotation, Vec3 scale) {
    Json o = {{"name", name}};
    // Tests the rounded values, so a scale of 1.0004 counts as 1 and its key is left out.
    auto isZero = [](Vec3 v) { return Round(v.x) == 0 && Round(v.y) == 0 && Round(v.z) == 0; };
    if (!isZero(position)) o["position"] = Arr(position);
    if (!isZero(rotation)) o["rotation"] = Arr(rotation);
    if (!isZero(scale - Vec3{1, 1, 1})) o["scale"] = Arr(scale);
    return o;
}

Json& Add(Json& object, Json component) {
    object["components"].push_back(std::move(component));
    return object;
}

// The reference points into the parent's array. Another Child on the same parent may move the
// elements, so finish one child before adding the next.
Json& Child(Json& object, Json child) {
    object["children"].push_back(std::move(child));
    return object["children"].back();
}

Json Component(std::string_view type) {
    return {{"type", type}};
}

Json BoxCollider(Vec3 center, Vec3 size) {
    Json c = Component("BoxCollider");
    c["center"] = Arr(center);
    c["size"] = Arr(size);
    return c;
}

Json TriggerBox() {
    Json c = Component("BoxCollider");
    c["isTrigger"] = true;
    return c;
}

Json TriggerBox(Vec3 center, Vec3 size) {
    Json c = TriggerBox();
    c["center"] = Arr(center);
    c["size"] = Arr(size);
    return c;
}

Json Shape(std::string_view name, std::string_view mesh, Vec3 position, Vec3 rotation, Vec3 scale,
           std::string_view color) {
    Json o = Object(name, position, rotation, scale);
    Json renderer = Component("MeshRenderer");
    renderer["mesh"] = mesh;
    renderer["color"] = color;
    Add(o, renderer);
    return o;
}

Json Layout(const Rect& r) {
    Json c = Component("RectLayout");
    c["anchorMin"] = Arr(r.anchorX, r.anchorY);
    c["anchorMax"] = Arr(r.anchorX, r.anchorY);
    // A negative pivot takes the anchor's value, each axis by itself: anchorX 1 with pivotX -1
    // writes a pivot x of 1.
    c["pivot"] = Arr(r.pivotX < 0 ? r.anchorX : r.pivotX, r.pivotY < 0 ? r.anchorY : r.pivotY);
    c["position"] = Arr(r.x, r.y);
    c["size"] = Arr(r.width, r.height);
    return c;
}

Json Fill() {
    Json c = Component("RectLayout");
    c["anchorMin"] = Arr(0, 0);
    c["anchorMax"] = Arr(1, 1);
    c["size"] = Arr(0, 0);
    return c;
}

Json TextComponent(std::string_view text, int fontSize, std::string_view color,
                   std::string_view alignment) {
    Json c = Component("Text");
    c["text"] = text;
    c["fontSize"] = fontSize;
    c["color"] = color;
    c["alignment"] = alignment;
    return c;
}

Json ImageComponent(std::string_view color, bool raycastTarget) {
    Json c = Component("Image");
    c["color"] = color;
    if (!raycastTarget) c["raycastTarget"] = false;
    return c;
}

Json Call(std::string_view target, std::string_view component, std::string_view method) {
    return {{"target", target}, {"component", component}, {"method", method}};
}

Json Call(std::string_view target, std::string_view component, std::string_view method,
          Json argument) {
    Json c = Call(target, component, method);
    c["argument"] = std::move(argument);
    return c;
}

Json ButtonWidget(std::string_view name, const Rect& r, std::string_view color, Json onClick) {
    Json o = Object(name);
    Add(o, Layout(r));
    Json button = Component("Button");
    button["color"] = color;
    button["onClick"] = std::move(onClick);
    Add(o, button);
    return o;
}

Json ButtonWidget(std::string_view name, const Rect& r, std::string_view color,
                  std::string_view caption, int fontSize, Json onClick) {
    Json o = ButtonWidget(name, r, color, std::move(onClick));
    Json& text = Child(o, Object("Caption"));
    Add(text, TextComponent(caption, fontSize, "#ffffff"));
    return o;
}

std::string SceneText(const Json& scene) {
    // Indents by one space and keeps non-ASCII text as UTF-8 instead of escaping it; dump throws
    // if a string is not valid UTF-8.
    return scene.dump(1, ' ', false) + "\n";
}

}  // namespace levelgen
