// Building blocks of generated scene files: objects, components, widgets and the rounding
// that keeps the files short and the same on every machine.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace levelgen {

// Keys stay in the order they are written, so generated files read like hand-made ones.
using Json = nlohmann::ordered_json;

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}

// A number rounded to a millimetre (or a thousandth of a degree), -0 written as 0.
double Round(double v);
Json Arr(Vec3 v);
Json Arr(double x, double y);

// A scene object: name, then the pose keys that differ from the defaults.
Json Object(std::string_view name, Vec3 position = {}, Vec3 rotation = {}, Vec3 scale = {1, 1, 1});
Json& Add(Json& object, Json component);  // appends to "components", returns the object
Json& Child(Json& object, Json child);    // appends to "children", returns the child
Json Component(std::string_view type);
// A box collider of a centre and size in the object's space.
Json BoxCollider(Vec3 center, Vec3 size);
// A trigger box (reports what enters it, stops nothing): the object's own box, or one of a
// centre and size.
Json TriggerBox();
Json TriggerBox(Vec3 center, Vec3 size);

// A coloured shape; with `solid` it also gets a box collider (boxes only).
Json Shape(std::string_view name, std::string_view mesh, Vec3 position, Vec3 rotation, Vec3 scale,
           std::string_view color);

// ----- widgets (layout pixels of a canvas scaled with the screen height over 720)

struct Rect {
    double anchorX = 0.5, anchorY = 0.5;  // anchor point in the parent, 0..1
    double x = 0, y = 0;                  // pivot's offset from the anchor
    double width = 100, height = 100;
    double pivotX = -1, pivotY = -1;  // -1: the same as the anchor
};
Json Layout(const Rect& r);
// A layout that fills the parent.
Json Fill();
Json TextComponent(std::string_view text, int fontSize, std::string_view color,
                   std::string_view alignment = "middle center");
Json ImageComponent(std::string_view color, bool raycastTarget = true);
// A call for a widget event: the target object, component and operation.
Json Call(std::string_view target, std::string_view component, std::string_view method);
Json Call(std::string_view target, std::string_view component, std::string_view method,
          Json argument);

// A coloured button (it draws itself, lighter when pointed at or selected).
Json ButtonWidget(std::string_view name, const Rect& r, std::string_view color, Json onClick);
// The same with a caption that fills it.
Json ButtonWidget(std::string_view name, const Rect& r, std::string_view color,
                  std::string_view caption, int fontSize, Json onClick);

// A generated file: where it goes under content/ and its text.
struct GeneratedFile {
    std::string path;  // relative to content/, e.g. "scenes/Win.json"
    std::string text;
};

// The text of a scene file as it is written to content/.
std::string SceneText(const Json& scene);

}  // namespace levelgen
