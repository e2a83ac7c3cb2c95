// Reading the on-screen control layouts and placing them on a screen.
#include "packages/virtual_input/TouchLayout.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <set>

#include "engine/input.h"
#include "engine/ui.h"

namespace VirtualInput {
namespace {

using nlohmann::json;

// The largest offset or size a control takes: a good deal more than the longest side of a
// tablet, so that a typing slip cannot make the placing arithmetic overflow.
constexpr float kMaxMillimetres = 1000;

// Problems found in one control, reported as "layouts.<name>[i]: ..." by the caller.
class Reader {
  public:
    // Holds a reference, so the JSON must outlive the reader.
    explicit Reader(const json& j) : j_(j) {}
    std::string error;

    // An absent key leaves `out` as it was, so the defaults of ControlSpec stand. The other
    // readers here that take an `out` value of their own follow the same rule, apart from Kind.
    void String(const char* key, std::string& out) {
        if (!Has(key)) return;
        if (!j_[key].is_string()) return Fail(fmt::format("\"{}\" must be a string", key));
        out = j_[key].get<std::string>();
    }
    void Number(const char* key, float& out, float lo, float hi) {
        if (!Has(key)) return;
        float f = 0;
        // The value goes through a local so that a wrong type or a number out of range leaves
        // `out` unchanged.
        if (!engine::detail::JsonAs(j_[key], f) || f < lo || f > hi)
            return Fail(fmt::format("\"{}\" must be a number from {} to {}", key, lo, hi));
        out = f;
    }
    // [x, y] millimetres, each at most kMaxMillimetres and not below 0 (above 0 when
    // `positive`).
    void Pair(const char* key, engine::Vector2& out, bool positive) {
        if (!Has(key)) return;
        const json& v = j_[key];
        float x = 0, y = 0;
        bool ok = v.is_array() && v.size() == 2 && engine::detail::JsonAs(v[0], x) &&
                  engine::detail::JsonAs(v[1], y);
        auto fits = [positive](float f) {
            return (positive ? f > 0 : f >= 0) && f <= kMaxMillimetres;
        };
        // Both numbers must fit before either is stored, so a bad pair cannot leave half of itself
        // behind.
        if (ok) {
            ok = fits(x) && fits(y);
            if (ok) out = {x, y};
        }
        if (!ok)
            Fail(fmt::format("\"{}\" must be [x, y] in millimetres, {} and at most {}", key,
                             positive ? "both above 0" : "neither below 0", kMaxMillimetres));
    }
    void Colour(const char* key, engine::Color& out) {
        if (!Has(key)) return;
        const json& v = j_[key];
        bool ok = v.is_array() && (v.size() == 3 || v.size() == 4);
        // Alpha starts at 1, so [1, 0.5, 0] comes out opaque.
        float c[4] = {0, 0, 0, 1};
        for (size_t i = 0; ok && i < v.size(); ++i) {
            float f = 0;
            ok = engine::detail::JsonAs(v[i], f) && f >= 0 && f <= 1;
            if (ok) c[i] = f;
        }
        if (!ok) return Fail(fmt::format("\"{}\" must be [r, g, b] or [r, g, b, a], 0..1", key));
        out = {c[0], c[1], c[2], c[3]};
    }
    void Anchor(const char* key, engine::TextAnchor& out) {
        std::string name;
        String(key, name);
        // Empty covers an absent key, an empty string and a value of the wrong type; for the last,
        // String has already recorded the error.
        if (name.empty()) return;
        for (auto& [value, text] : engine::EnumNames<engine::TextAnchor>::kNames)
            if (name == text) return void(out = value);
        Fail(fmt::format("\"{}\" is not an anchor (\"lower left\", \"upper right\", ...)", name));
    }
    void Kind(ControlKind& out) {
        std::string kind;
        String("kind", kind);
        // A control without a "kind" is a button. A value of the wrong type takes this branch too,
        // but its error is already recorded and the control is refused in the end.
        if (kind.empty() || kind == "button")
            out = ControlKind::Button;
        else if (kind == "stick")
            out = ControlKind::Stick;
        else
            Fail(fmt::format("\"kind\" must be \"button\" or \"stick\", not \"{}\"", kind));
    }
    void Fail(std::string message) {
        // Keeps the first problem, so the order of the checks in ReadControl decides which one is
        // reported.
        if (error.empty()) error = std::move(message);
    }

  private:
    // Must be asked before j_[key]: on a const json, operator[] with a missing key is undefined
    // behaviour.
    bool Has(const char* key) const { return j_.contains(key); }
    const json& j_;
};

// A key the engine knows by this (lower-case) name.
bool IsKey(const std::string& name) {
    // Compares the name of every value from A to JoystickButton19, exactly and with case, so the
    // caller lower-cases first. A key numbered outside that range is not accepted.
    for (int k = static_cast<int>(engine::KeyCode::A);
         k <= static_cast<int>(engine::KeyCode::JoystickButton19); ++k)
        if (engine::KeyName(static_cast<engine::KeyCode>(k)) == name) return true;
    return false;
}

// Unknown keys are refused before any value is read, so a misspelt key is reported instead of
// quietly leaving a default. After that all the checks run, and the first failure becomes the
// error. On failure `c` may be partly filled, so the caller must drop it.
bool ReadControl(const json& j, ControlSpec& c, std::string& error) {
    // "comment" is accepted but not read: JSON has no comments of its own, so a note can go there.
    // A new control key has to be added here as well as read below.
    static const std::set<std::string> kKeys = {
        "name",  "kind",  "axis",     "value",   "axisY",  "button", "anchor", "offset", "size",
        "label", "color", "litColor", "comment", "origin", "reach",  "curve",  "key"};
    // The comma operator sets the error and then returns false; the functions below use the same
    // form.
    if (!j.is_object()) return error = "expected an object", false;
    for (auto& [key, value] : j.items())
        if (!kKeys.count(key))
            return error = fmt::format("\"{}\" is not a control key", key), false;
    Reader r(j);
    r.String("name", c.name);
    r.Kind(c.kind);
    r.String("axis", c.axis);
    r.Number("value", c.value, -1, 1);
    r.String("axisY", c.axisY);
    r.String("button", c.button);
    r.String("key", c.key);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(c.key.begin(), c.key.end(), c.key.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (!c.key.empty() && !IsKey(c.key))
        r.Fail(fmt::format("\"{}\" is not a key name (\"up\", \"space\", \"a\", ...)", c.key));
    r.Anchor("anchor", c.anchor);
    r.Pair("offset", c.offset, false);
    r.Pair("size", c.size, true);
    r.String("label", c.label);
    r.Colour("color", c.color);
    r.Colour("litColor", c.litColor);
    std::string origin;
    r.String("origin", origin);
    if (!origin.empty() && origin != "touch" && origin != "middle")
        r.Fail(fmt::format("\"origin\" must be \"middle\" or \"touch\", not \"{}\"", origin));
    // Without an "origin" this is false, the same as "middle".
    c.originAtTouch = origin == "touch";
    r.Number("reach", c.reach, 0, kMaxMillimetres);
    r.Number("curve", c.curve, 1, 3);
    // Asks the JSON and not `c`, whose defaults cannot show whether the key was written.
    if (c.kind == ControlKind::Button &&
        (j.contains("origin") || j.contains("reach") || j.contains("curve")))
        r.Fail("\"origin\", \"reach\" and \"curve\" are a stick's");
    if (c.name.empty()) r.Fail("a control needs a \"name\"");
    // A control that drives nothing is an error: a button needs one of three outputs, a stick at
    // least one of its two axes.
    bool drives = c.kind == ControlKind::Button
                      ? !c.axis.empty() || !c.button.empty() || !c.key.empty()
                      : !c.axis.empty() || !c.axisY.empty();
    if (!drives)
        r.Fail(c.kind == ControlKind::Button
                   ? "a button needs an \"axis\", a \"button\" or a \"key\""
                   : "a stick needs an \"axis\" or an \"axisY\"");
    if (c.kind == ControlKind::Stick && !c.key.empty()) r.Fail("a stick holds no \"key\"");
    error = r.error;
    return error.empty();
}

// The anchor as a fraction of the screen from the bottom-left corner.
engine::Vector2 AnchorPoint(engine::TextAnchor a) {
    // Relies on the enum running row by row from the top left, three to a row: 0 is (0, 1), 5 is
    // (1, 0.5) and 6 is (0, 0). Halves are exact in a float, so Place can compare with == 1.
    int i = static_cast<int>(a);
    return {static_cast<float>(i % 3) * 0.5f, 1.0f - static_cast<float>(i / 3) * 0.5f};
}

// `ppm` turns millimetres into the units of `w` and `h`. Sizes and offsets both scale with it,
// which PlaceControls uses to shrink a whole layout in proportion.
engine::Rect Place(const ControlSpec& c, float w, float h, float ppm) {
    engine::Vector2 f = AnchorPoint(c.anchor);
    // Offsets point toward the middle: away from a right or top edge, else right and up.
    float sx = f.x == 1 ? -1.0f : 1.0f, sy = f.y == 1 ? -1.0f : 1.0f;
    float width = c.size.x * ppm, height = c.size.y * ppm;
    float px = f.x * w + sx * c.offset.x * ppm, py = f.y * h + sy * c.offset.y * ppm;
    // The control's own matching point sits on (px, py): its right edge for a right anchor, its
    // centre for a middle one. With w = 1000, ppm = 5, a right anchor, an offset of 10 and a size
    // of 20, px is 950 and the control spans 850 to 950.
    return {px - f.x * width, py - f.y * height, width, height};
}

// The two must share some area; rectangles that merely touch along an edge do not overlap.
bool Overlap(const engine::Rect& a, const engine::Rect& b) {
    engine::Rect i = a.Intersect(b);
    return i.width > 0 && i.height > 0;
}

}  // namespace

bool LoadLayout(const std::filesystem::path& file, const std::string& name, Layout& out,
                std::string& error) {
    return LoadLayout(engine::ReadJsonAt(file), file.string(), name, out, error);
}

bool LoadLayout(const engine::ContentJson& doc, const std::string& file, const std::string& name,
                Layout& out, std::string& error) {
    if (!doc.error.empty()) return error = doc.error, false;
    const json& j = doc.doc;
    // contains() is false for anything but an object, so a document that is an array or a number
    // ends here too.
    if (!j.contains("layouts") || !j["layouts"].is_object())
        return error = fmt::format("{}: no \"layouts\" object", file), false;
    if (!j["layouts"].contains(name) || !j["layouts"][name].is_array())
        return error = fmt::format("{}: no layout \"{}\"", file, name), false;
    // Built apart and moved out at the end, so a bad control anywhere in the list leaves the
    // caller's layout as it was.
    Layout layout;
    const json& list = j["layouts"][name];
    for (size_t i = 0; i < list.size(); ++i) {
        ControlSpec c;
        std::string problem;
        if (!ReadControl(list[i], c, problem))
            return error = fmt::format("{}: layouts.{}[{}]: {}", file, name, i, problem), false;
        layout.push_back(std::move(c));
    }
    out = std::move(layout);
    return true;
}

// Places the controls at full size if they fit, and otherwise shrinks them all by one common
// factor found by bisection. The rectangles come back in the layout's order.
std::vector<engine::Rect> PlaceControls(const Layout& layout, float w, float h, float ppm) {
    auto placeAll = [&](float scale) {
        std::vector<engine::Rect> rects;
        for (const ControlSpec& c : layout)
            rects.push_back(Place(c, w, h, ppm * scale));
        return rects;
    };
    // Pairs that overlap even when shrunk to almost nothing are meant to (a knob on a pad).
    std::vector<engine::Rect> tiny = placeAll(0.01f);
    auto fits = [&](const std::vector<engine::Rect>& rects) {
        for (size_t i = 0; i < rects.size(); ++i) {
            const engine::Rect& r = rects[i];
            if (r.x < 0 || r.y < 0 || r.xMax() > w || r.yMax() > h) return false;
            // Compares each pair once. Indices match between `rects` and `tiny` because both
            // follow the layout's order.
            for (size_t k = i + 1; k < rects.size(); ++k)
                if (Overlap(r, rects[k]) && !Overlap(tiny[i], tiny[k])) return false;
        }
        return true;
    };
    std::vector<engine::Rect> rects = placeAll(1);
    if (fits(rects)) return rects;
    // `hi` has just failed, and `lo` is taken as the floor without a test. The search assumes that
    // a layout which fits at one scale fits at smaller ones. It tries 0.505 first, and 24 halvings
    // bring the gap below a millionth.
    float lo = 0.01f, hi = 1;
    for (int i = 0; i < 24; ++i) {
        float mid = (lo + hi) / 2;
        (fits(placeAll(mid)) ? lo : hi) = mid;
    }
    // `lo` is the largest scale found to fit, while `hi` is one that failed. If no trial fits,
    // `lo` is still 0.01.
    return placeAll(lo);
}

}  // namespace VirtualInput
