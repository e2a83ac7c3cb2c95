// The on-screen control layouts: a data file (content/touch_controls.json) of named layouts,
// each a list of controls placed in millimetres from a corner of the screen, so that a
// layout can be moved and resized without touching code:
//
//   {"layouts": {"car": [
//     {"name": "Left", "kind": "button", "axis": "Horizontal", "value": -1,
//      "anchor": "lower left", "offset": [6, 6], "size": [17, 17], "label": "<"},
//     {"name": "Steer", "kind": "stick", "axis": "Horizontal", "axisY": "Vertical",
//      "anchor": "lower left", "offset": [6, 6], "size": [30, 30]},
//     {"name": "Reset", "kind": "button", "button": "reset", "anchor": "upper right",
//      "offset": [6, 6], "size": [14, 10], "label": "Reset"} ]}}
//
// `anchor` is the screen point the control hangs from (a text-anchor name: "lower left",
// "middle center", ...); `offset` moves it from there toward the middle of the screen (from
// a centre anchor: to the right and up), `size` is its width and height; all millimetres.
// A button drives `axis` to `value` while held, or the virtual button `button`, or holds
// the key `key` (a key name of engine/input.h, for a car that reads keys); a stick
// drives `axis` (and `axisY`) by how far the finger is from its middle. A stick's middle is
// the pad's centre, or with `"origin": "touch"` wherever the thumb lands on the pad (so a
// thumb that comes down off-centre does not steer at once); the finger reads full at
// `reach` millimetres from the middle (0: at the pad's edge), and `curve` (1 to 3) bends the
// reading, |v|^curve with its sign, so a thumb's small movements steer finely and the whole
// reach still gives 1. `color` and `litColor` ([r, g, b, a]) tint the control at rest and
// while held.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/content.h"
#include "engine/math.h"
#include "engine/screen.h"

namespace VirtualInput {

enum class ControlKind { Button, Stick };

struct ControlSpec {
    std::string name;
    ControlKind kind = ControlKind::Button;
    std::string axis;    // "" for none
    float value = 1;     // a button's axis value while held, -1..1
    std::string axisY;   // a stick's vertical axis, "" for none
    std::string button;  // a button's virtual button, "" for none
    std::string key;     // a button's key ("up", "space", "a"), lower case; "" for none
    engine::TextAnchor anchor = engine::TextAnchor::LowerLeft;
    engine::Vector2 offset{5, 5};  // millimetres toward the middle of the screen
    engine::Vector2 size{15, 15};  // millimetres
    std::string label;
    bool originAtTouch = false;  // a stick's middle is where its finger landed
    float reach = 0;             // millimetres from the middle to a full reading; 0: the pad's
    float curve = 1;             // exponent of a stick's reading
    engine::Color color{1, 1, 1, 0.22f};
    engine::Color litColor{1, 0.85f, 0.3f, 0.65f};
};

using Layout = std::vector<ControlSpec>;

// Reads layout `name` from the layout file `doc`, read the checked way (engine/content.h)
// and called `file` in messages; false with `error` ("file: layouts.car[2]: what is
// wrong") when the file, the layout or one of its controls is bad.
bool LoadLayout(const engine::ContentJson& doc, const std::string& file, const std::string& name,
                Layout& out, std::string& error);
// The same for a file named by its own path.
bool LoadLayout(const std::filesystem::path& file, const std::string& name, Layout& out,
                std::string& error);

// Where each control of `layout` lies on a `screenWidth` x `screenHeight` screen (pixels,
// bottom-left origin) at `pixelsPerMm`. Should the controls not fit (overlapping each other
// or running off a small screen), every one is shrunk by the same factor until they do.
std::vector<engine::Rect> PlaceControls(const Layout& layout, float screenWidth, float screenHeight,
                                        float pixelsPerMm);

}  // namespace VirtualInput
