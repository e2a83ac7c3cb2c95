// The on-screen controls: building them from a layout, reading the fingers on them once a
// frame, lighting the held ones.
#include "packages/virtual_input/VirtualControls.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/dump.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/scenes.h"
#include "engine/time.h"
#include "packages/virtual_input/VirtualInput.h"

namespace VirtualInput {
namespace {

// Drawn above the game's own canvases.
constexpr int kCanvasOrder = 50;
// A stick's knob, as a share of its pad, and the share of its travel read as 0.
constexpr float kKnobShare = 0.42f;
constexpr float kStickDeadZone = 0.08f;
// A caption's size as a share of its control's smaller side.
constexpr float kCaptionShare = 0.42f;

std::vector<VirtualControls*>& LiveList() {
    static std::vector<VirtualControls*> live;
    return live;
}

bool Lifted(const engine::Touch& t) {
    return t.phase == engine::TouchPhase::Ended || t.phase == engine::TouchPhase::Cancelled;
}

}  // namespace

void VirtualControls::Reflect(engine::TypeBuilder<VirtualControls>& t) {
    t.Field("layoutFile", &VirtualControls::layoutFile, "Layout file under content/");
    t.Field("layout", &VirtualControls::layout, "Layout name in the file (\"car\", \"bike\")");
    t.Field("startShown", &VirtualControls::startShown, "Show the controls from the start");
    t.Field("axisSpeed", &VirtualControls::axisSpeed,
            "Units per second a button moves its axis (0: at once)");
}

const std::vector<VirtualControls*>& VirtualControls::live() {
    return LiveList();
}

void VirtualControls::OnEnable() {
    LiveList().push_back(this);
}

void VirtualControls::OnDisable() {
    std::erase(LiveList(), this);
    if (canvas_) canvas_->SetActive(false);
    refreshedFrame_ = -1;
}

void VirtualControls::Start() {
    Refresh();
}

void VirtualControls::Tick() {
    Refresh();
}

void VirtualControls::Refresh() {
    if (!built_) Build();
    int64_t frame = engine::Time::frameCount();
    if (frame == refreshedFrame_) return;
    float dt = refreshedFrame_ < 0 ? 0.0f : engine::Time::unscaledDeltaTime();
    refreshedFrame_ = frame;
    PlaceAll();
    ReadTouches();
    SmoothAxes(dt);
    UpdateShown();
    Paint();
}

void VirtualControls::Build() {
    built_ = true;
    shown_ = startShown;
    Layout specs;
    std::string error;
    auto file = std::filesystem::path(engine::Application::contentPath()) / layoutFile;
    if (!LoadLayout(file, layout, specs, error)) {
        engine::Log::Error("VirtualControls on \"{}\": {}", object().path(), error);
        return;
    }
    engine::SceneObject& root = engine::CreateObject("Touch Controls", &transform());
    auto& canvas = root.AddComponent<engine::Canvas>();
    canvas.sortOrder = kCanvasOrder;
    canvas.scaleWith = engine::CanvasScale::Constant;  // controls are placed in screen pixels
    canvas_ = &root;
    for (ControlSpec& spec : specs) {
        Control& c = controls_.emplace_back();
        engine::SceneObject& o = engine::CreateObject(spec.name, &root.transform());
        auto& place = o.AddComponent<engine::RectLayout>();
        place.anchorMin = place.anchorMax = place.pivot = {0, 0};
        c.face = &o.AddComponent<engine::ScreenTexture>();
        if (spec.kind == ControlKind::Stick) {
            engine::SceneObject& knob = engine::CreateObject("Knob", &o.transform());
            c.knob = &knob.AddComponent<engine::RectLayout>();
            c.knob->anchorMin = c.knob->anchorMax = c.knob->pivot = {0.5f, 0.5f};
            knob.AddComponent<engine::ScreenTexture>().color = spec.litColor;
        }
        if (!spec.label.empty()) {
            engine::SceneObject& caption = engine::CreateObject("Caption", &o.transform());
            auto& text = caption.AddComponent<engine::Text>();
            text.text = spec.label;
            text.color = {1, 1, 1, 0.9f};
            text.alignment = engine::TextAnchor::MiddleCenter;
        }
        c.spec = std::move(spec);
    }
}

// Sizes follow the screen and its density; placing is redone only when they change.
void VirtualControls::PlaceAll() {
    int w = engine::Screen::width(), h = engine::Screen::height();
    float ppm = PixelsPerMillimetre();
    if (w == placedWidth_ && h == placedHeight_ && ppm == placedPpm_) return;
    placedWidth_ = w, placedHeight_ = h, placedPpm_ = ppm;
    Layout specs;
    for (const Control& c : controls_)
        specs.push_back(c.spec);
    std::vector<engine::Rect> rects =
        PlaceControls(specs, static_cast<float>(w), static_cast<float>(h), ppm);
    for (size_t i = 0; i < controls_.size(); ++i) {
        Control& c = controls_[i];
        c.rect = rects[i];
        if (auto* place = c.face ? c.face->GetComponent<engine::RectLayout>() : nullptr) {
            place->position = {c.rect.x, c.rect.y};
            place->size = {c.rect.width, c.rect.height};
        }
        if (c.knob) {
            float side = std::min(c.rect.width, c.rect.height) * kKnobShare;
            c.knob->size = {side, side};
        }
        for (engine::Text* caption : c.face->object().GetComponentsInChildren<engine::Text>(true))
            caption->fontSize = std::max(
                8, static_cast<int>(std::min(c.rect.width, c.rect.height) * kCaptionShare));
    }
}

int VirtualControls::ControlAt(engine::Vector2 point) const {
    for (size_t i = controls_.size(); i-- > 0;)
        if (controls_[i].rect.Contains(point)) return static_cast<int>(i);
    return kOnNothing;
}

void VirtualControls::ReadStick(Control& stick, const engine::Touch& touch) {
    if (Lifted(touch)) {
        stick.stickFinger = -1;
        stick.stick = {};
        return;
    }
    stick.held = true;
    engine::Vector2 centre = stick.rect.center();
    float rx = std::max(stick.rect.width / 2, 1.0f), ry = std::max(stick.rect.height / 2, 1.0f);
    auto axis = [](float offset, float radius) {
        float v = std::clamp(offset / radius, -1.0f, 1.0f);
        return std::fabs(v) < kStickDeadZone ? 0.0f : v;
    };
    stick.stick = {axis(touch.position.x - centre.x, rx), axis(touch.position.y - centre.y, ry)};
}

void VirtualControls::ReadTouches() {
    for (Control& c : controls_) {
        c.wasHeld = c.held;
        c.held = false;
    }
    std::map<int, int> now;
    for (int i = 0; i < engine::Input::touchCount(); ++i) {
        engine::Touch t = engine::Input::GetTouch(i);
        auto stick = std::find_if(controls_.begin(), controls_.end(),
                                  [&](const Control& c) { return c.stickFinger == t.fingerId; });
        auto before = fingers_.find(t.fingerId);
        int was = before == fingers_.end() ? kOnNothing : before->second;
        bool fresh = before == fingers_.end();  // went down this frame
        int at = ControlAt(t.position);
        if (stick == controls_.end() && at >= 0 && fresh &&
            controls_[at].spec.kind == ControlKind::Stick) {
            stick = controls_.begin() + at;
            stick->stickFinger = t.fingerId;
        }
        if (stick != controls_.end()) {
            ReadStick(*stick, t);
            if (!Lifted(t)) now[t.fingerId] = kOnStick;
            continue;
        }
        if (at >= 0 && controls_[at].spec.kind == ControlKind::Button) {
            // A finger lifted this frame still holds a button it only just reached (a tap).
            if (!Lifted(t) || was != at) controls_[at].held = true;
        } else {
            at = kOnNothing;
        }
        if (!Lifted(t)) now[t.fingerId] = at;
    }
    fingers_ = std::move(now);
    // A stick whose finger is gone without a lift (a focus loss) lets go.
    for (Control& c : controls_)
        if (c.stickFinger >= 0 && !c.held) {
            c.stickFinger = -1;
            c.stick = {};
        }
    for (Control& c : controls_)
        c.pressed = c.held && !c.wasHeld;
}

void VirtualControls::SmoothAxes(float dt) {
    std::map<std::string, float, std::less<>> goal;
    for (const Control& c : controls_)
        if (c.spec.kind == ControlKind::Button && !c.spec.axis.empty())
            goal[c.spec.axis] += c.held ? c.spec.value : 0.0f;
    for (auto& [axis, g] : goal) {
        float target = std::clamp(g, -1.0f, 1.0f);
        float& v = axes_[axis];
        if (axisSpeed <= 0) {
            v = target;
            continue;
        }
        if (v * target < 0) v = 0;  // the other way jumps through the middle, as keys do
        v = engine::MoveTowards(v, target, axisSpeed * dt);
    }
}

// Up with a finger on the screen; down once keys or a gamepad drive what the controls do.
void VirtualControls::UpdateShown() {
    for (int i = 0; i < engine::Input::touchCount(); ++i)
        if (engine::Input::GetTouch(i).phase == engine::TouchPhase::Began) {
            shown_ = true;
            return;
        }
    for (const Control& c : controls_) {
        for (const std::string* axis : {&c.spec.axis, &c.spec.axisY})
            if (!axis->empty() && engine::Input::GetAxisRaw(*axis) != 0) shown_ = false;
        if (!c.spec.button.empty() && engine::Input::GetButtonDown(c.spec.button)) shown_ = false;
    }
}

void VirtualControls::Paint() {
    if (canvas_) canvas_->SetActive(shown_);
    for (Control& c : controls_) {
        if (c.face) c.face->color = c.held ? c.spec.litColor : c.spec.color;
        if (c.knob) {
            float travel = (std::min(c.rect.width, c.rect.height) * (1 - kKnobShare)) / 2;
            c.knob->position = {c.stick.x * travel, c.stick.y * travel};
        }
    }
}

VirtualControls::Control* VirtualControls::Find(std::string_view name) {
    for (Control& c : controls_)
        if (c.spec.name == name) return &c;
    return nullptr;
}

float VirtualControls::Axis(std::string_view axis) {
    Refresh();
    float v = 0;
    if (auto it = axes_.find(axis); it != axes_.end()) v = it->second;
    for (const Control& c : controls_)
        if (c.spec.kind == ControlKind::Stick) {
            if (c.spec.axis == axis) v += c.stick.x;
            if (c.spec.axisY == axis) v += c.stick.y;
        }
    return std::clamp(v, -1.0f, 1.0f);
}

bool VirtualControls::Button(std::string_view button) {
    Refresh();
    return std::any_of(controls_.begin(), controls_.end(),
                       [&](const Control& c) { return c.spec.button == button && c.held; });
}

bool VirtualControls::ButtonDown(std::string_view button) {
    Refresh();
    return std::any_of(controls_.begin(), controls_.end(),
                       [&](const Control& c) { return c.spec.button == button && c.pressed; });
}

bool VirtualControls::ButtonUp(std::string_view button) {
    Refresh();
    return std::any_of(controls_.begin(), controls_.end(), [&](const Control& c) {
        return c.spec.button == button && c.wasHeld && !c.held;
    });
}

bool VirtualControls::shown() {
    Refresh();
    return shown_;
}

engine::Rect VirtualControls::ControlRect(std::string_view name) {
    Refresh();
    Control* c = Find(name);
    return c ? c->rect : engine::Rect{};
}

bool VirtualControls::Held(std::string_view name) {
    Refresh();
    Control* c = Find(name);
    return c && c->held;
}

void VirtualControls::DumpState(engine::DumpWriter& out) const {
    nlohmann::json held = nlohmann::json::array(), axes = nlohmann::json::object();
    for (const Control& c : controls_)
        if (c.held) held.push_back(c.spec.name);
    for (auto& [axis, v] : axes_)
        axes[axis] = v;
    out.Set("shown", shown_);
    out.Set("held", held);
    out.Set("axes", axes);
}

}  // namespace VirtualInput
