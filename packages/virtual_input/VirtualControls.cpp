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
#include "engine/screen.h"
#include "engine/time.h"
#include "packages/virtual_input/VirtualInput.h"

namespace VirtualInput {
namespace {

// Drawn above the game's own canvases.
constexpr int kCanvasOrder = 50;
// A stick's knob, as a share of its pad, and the share of its travel read as 0.
constexpr float kKnobShare = 0.42f;
// Compared with the offset as a share of the reach, before the curve bends it, and not rescaled:
// on a reach of 100 pixels a thumb 7 pixels out reads 0, one 10 pixels out reads 0.1 at curve 1.
constexpr float kStickDeadZone = 0.08f;
// A caption's size as a share of its control's smaller side.
constexpr float kCaptionShare = 0.42f;

// Function-local, so it exists at its first use whatever the order of static initialisation. The
// pointers do not own: OnEnable adds one and OnDisable takes it out.
std::vector<VirtualControls*>& LiveList() {
    static std::vector<VirtualControls*> live;
    return live;
}

// A finger can still be listed for the look in which it ends, so ReadStick and ReadTouches test
// this before treating a touch as down.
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
    // Fingers down now are new ones when it comes back.
    frameView_ = View{};
    // With frame back at -1 the next look passes a time step of 0, so the time spent switched off
    // moves no axis; Refresh grows the emptied controls again.
    stepView_ = View{};
}

// Builds the controls ahead of the first Tick, unless a reader has asked already.
void VirtualControls::Start() {
    Current();
}

void VirtualControls::Tick() {
    Current();  // every frame, so the controls are lit and shown even when nobody reads
}

// The first call in a frame or fixed step refreshes the view, later calls get the same results.
// Every reader goes through here before touching controls_ or a view, because this is also what
// builds them.
VirtualControls::View& VirtualControls::Current() {
    if (!built_) Build();
    int64_t frame = engine::Time::frameCount();
    if (engine::Time::inFixedStep()) {
        double step = engine::Time::time();
        // Several fixed steps can fall in one frame and share its count, so the step's time is
        // compared too; each step then gets its own look at the touches.
        if (stepView_.frame != frame || stepView_.stepTime != step) {
            float dt = stepView_.frame < 0 ? 0.0f : engine::Time::fixedDeltaTime();
            stepView_.frame = frame;
            stepView_.stepTime = step;
            Refresh(stepView_, dt);
        }
        return stepView_;
    }
    if (frameView_.frame != frame) {
        // Unscaled, so button-driven axes keep their pace for ticks while game time is slowed or
        // stopped. The first look passes 0, having no earlier one to measure from.
        float dt = frameView_.frame < 0 ? 0.0f : engine::Time::unscaledDeltaTime();
        frameView_.frame = frame;
        Refresh(frameView_, dt);
        // Visibility and colours follow the frame view alone, not the fixed steps. Refresh must
        // come before Paint, which indexes frameView_.controls by control.
        UpdateShown();
        Paint();
    }
    return frameView_;
}

// The order matters: touches are tested against the rectangles PlaceAll sets, and SmoothAxes reads
// the held flags ReadTouches sets. The resize keeps state from the last look, which presses and
// releases are worked out from.
void VirtualControls::Refresh(View& view, float dt) {
    view.controls.resize(controls_.size());
    PlaceAll();
    ReadTouches(view);
    SmoothAxes(view, dt);
}

void VirtualControls::Build() {
    // Set before loading, so a bad layout is reported once and not every frame. controls_ then
    // stays empty and canvas_ null, and readers get 0, false or an empty rectangle.
    built_ = true;
    shown_ = startShown || engine::Screen::touchScreen();
    Layout specs;
    std::string error;
    if (!LoadLayout(engine::ReadContentJson(layoutFile), layoutFile, layout, specs, error)) {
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
        // Anchor and pivot at the lower left let PlaceAll copy a rectangle's x and y straight into
        // the position.
        place.anchorMin = place.anchorMax = place.pivot = {0, 0};
        c.face = &o.AddComponent<engine::ScreenTexture>();
        if (spec.kind == ControlKind::Stick) {
            engine::SceneObject& knob = engine::CreateObject("Knob", &o.transform());
            c.knob = &knob.AddComponent<engine::RectLayout>();
            // Centred on the pad, so position 0 is the pad's middle, the same origin
            // ControlState::knob is measured from.
            c.knob->anchorMin = c.knob->anchorMax = c.knob->pivot = {0.5f, 0.5f};
            knob.AddComponent<engine::ScreenTexture>();
        }
        if (!spec.label.empty()) {
            engine::SceneObject& caption = engine::CreateObject("Caption", &o.transform());
            auto& text = caption.AddComponent<engine::Text>();
            text.text = spec.label;
            text.color = {1, 1, 1, 0.9f};
            text.alignment = engine::TextAnchor::MiddleCenter;
        }
        // Moved last, since the name, kind and label are read from it above.
        c.spec = std::move(spec);
    }
}

// Sizes follow the screen and its density; placing is redone only when they change.
void VirtualControls::PlaceAll() {
    int w = engine::Screen::width(), h = engine::Screen::height();
    float ppm = PixelsPerMillimetre();
    // The stored sizes start at 0, so the first call with a real screen places everything.
    if (w == placedWidth_ && h == placedHeight_ && ppm == placedPpm_) return;
    placedWidth_ = w, placedHeight_ = h, placedPpm_ = ppm;
    Layout specs;
    for (const Control& c : controls_)
        specs.push_back(c.spec);
    // One rectangle per control in the same order, so index i means the same control in both
    // lists.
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
        // For a control of 84 by 60 pixels the caption comes to about 60 * 0.42 = 25; a side of 15
        // would give 6 and is raised to 8.
        for (engine::Text* caption : c.face->object().GetComponentsInChildren<engine::Text>(true))
            caption->fontSize = std::max(
                8, engine::SaturatingInt(std::min(c.rect.width, c.rect.height) * kCaptionShare));
    }
}

int VirtualControls::ControlAt(engine::Vector2 point) const {
    // Backwards, so that of two overlapping controls the later in the layout wins. Testing before
    // the decrement keeps the unsigned index from wrapping in the body, also for an empty list.
    for (size_t i = controls_.size(); i-- > 0;)
        if (controls_[i].rect.Contains(point)) return static_cast<int>(i);
    return kOnNothing;
}

engine::Vector2 VirtualControls::StickReach(const Control& c) {
    // The pad's width gives the scale for both directions: a reach of 10 on a pad 30 mm wide that
    // is placed 150 pixels wide is 10 / 30 * 150 = 50 pixels.
    if (c.spec.reach > 0 && c.spec.size.x > 0) {
        // Millimetres of the layout, shrunk with the control if the screen is small.
        float r = c.spec.reach / c.spec.size.x * c.rect.width;
        // At least one pixel, because ReadStick divides by it.
        return {std::max(r, 1.0f), std::max(r, 1.0f)};
    }
    return {std::max(c.rect.width / 2, 1.0f), std::max(c.rect.height / 2, 1.0f)};
}

// Expects `origin` to be set and `held` to be cleared for this look, as ReadTouches does. A lifted
// finger gives the stick back and zeroes it at once, leaving `held` false.
void VirtualControls::ReadStick(const Control& c, ControlState& stick, const engine::Touch& touch) {
    if (Lifted(touch)) {
        stick.stickFinger = -1;
        stick.stick = stick.knob = {};
        return;
    }
    stick.held = true;
    const engine::Vector2 reach = StickReach(c);
    const float curve = c.spec.curve;
    // With curve 2 and a radius of 100, an offset of -50 gives v = -0.5 and a reading of -0.25.
    // The power is taken of the absolute value, as a negative base with a fractional exponent has
    // no real result, and the sign is put back after.
    auto axis = [curve](float offset, float radius) {
        float v = std::clamp(offset / radius, -1.0f, 1.0f);
        if (std::fabs(v) < kStickDeadZone) return 0.0f;
        return curve == 1 ? v : std::copysign(std::pow(std::fabs(v), curve), v);
    };
    const engine::Vector2 off = touch.position - stick.origin;
    stick.stick = {axis(off.x, reach.x), axis(off.y, reach.y)};
    // The knob follows the thumb within the reach, from the middle it took.
    const engine::Vector2 from = stick.origin - c.rect.center();
    stick.knob = {from.x + std::clamp(off.x, -reach.x, reach.x),
                  from.y + std::clamp(off.y, -reach.y, reach.y)};
}

// Where a stick's middle is for the finger `t` that just took it: the pad's centre, or where
// the thumb landed. The other view may have seen the finger first (a finger that lands in a
// frame with no physics step reaches the steps a frame later, maybe moved): its middle
// holds for both.
engine::Vector2 VirtualControls::StickOrigin(const View& view, int stick,
                                             const engine::Touch& t) const {
    const Control& c = controls_[stick];
    if (!c.spec.originAtTouch) return c.rect.center();
    // Told apart by address, so `view` must be one of the two members, not a copy. The other may
    // hold no controls yet, before its first refresh or after OnDisable, hence the size check.
    const View& other = &view == &frameView_ ? stepView_ : frameView_;
    if (static_cast<size_t>(stick) < other.controls.size() &&
        other.controls[stick].stickFinger == t.fingerId)
        return other.controls[stick].origin;
    return t.position;
}

void VirtualControls::ReadTouches(View& view) const {
    for (ControlState& c : view.controls) {
        // Kept before clearing, as ButtonUp compares the last look with this one.
        c.wasHeld = c.held;
        c.held = c.pressed = false;
    }
    // Built afresh from the touches still down, so a finger that lifted or vanished is forgotten
    // and its id counts as new if it comes back.
    std::map<int, int> now;
    for (int i = 0; i < engine::Input::touchCount(); ++i) {
        engine::Touch t = engine::Input::GetTouch(i);
        int stick = kOnNothing;
        for (size_t k = 0; k < view.controls.size(); ++k)
            if (view.controls[k].stickFinger == t.fingerId) stick = static_cast<int>(k);
        auto before = view.fingers.find(t.fingerId);
        int was = before == view.fingers.end() ? kOnNothing : before->second;
        // A finger known but on no control has an entry of kOnNothing and is not fresh, so sliding
        // onto a stick does not take it; it has to land there.
        bool fresh = before == view.fingers.end();  // went down since the last look
        int at = ControlAt(t.position);
        if (stick < 0 && at >= 0 && fresh && controls_[at].spec.kind == ControlKind::Stick &&
            view.controls[at].stickFinger < 0) {
            stick = at;
            view.controls[at].stickFinger = t.fingerId;
            view.controls[at].origin = StickOrigin(view, at, t);
        }
        if (stick >= 0) {
            // A finger that owns a stick is done here, so it presses no button it wanders across.
            ReadStick(controls_[stick], view.controls[stick], t);
            if (!Lifted(t)) now[t.fingerId] = kOnStick;
            continue;
        }
        if (at >= 0 && controls_[at].spec.kind == ControlKind::Button) {
            // A finger that reaches a button presses it, also while another holds it; one
            // lifted already still holds it for now if it only just came (a tap).
            bool arrived = was != at;
            // A quick tap, down and up between two looks, is held and pressed in this look and
            // gives ButtonUp in the next. A finger lifting from the button it was already on
            // leaves `held` false, which is the release.
            if (!Lifted(t) || arrived) view.controls[at].held = true;
            if (arrived) view.controls[at].pressed = true;
        } else {
            // Over a stick it does not own, a finger counts as being on nothing.
            at = kOnNothing;
        }
        if (!Lifted(t)) now[t.fingerId] = at;
    }
    view.fingers = std::move(now);
    // A stick whose finger is gone without a lift (a focus loss) lets go.
    for (ControlState& c : view.controls)
        if (c.stickFinger >= 0 && !c.held) {
            // ReadStick sets `held` for each owning finger still down and clears stickFinger for
            // one that lifted, so an owner without `held` means its touch was not listed.
            c.stickFinger = -1;
            c.stick = {};
        }
}

void VirtualControls::SmoothAxes(View& view, float dt) const {
    std::map<std::string, float, std::less<>> goal;
    for (size_t i = 0; i < controls_.size(); ++i) {
        const ControlSpec& spec = controls_[i].spec;
        // Buttons that are not held add 0, which still enters the axis in `goal`, so it travels
        // back to 0 after a release. Opposite buttons of -1 and 1 held together cancel out.
        if (spec.kind == ControlKind::Button && !spec.axis.empty())
            goal[spec.axis] += view.controls[i].held ? spec.value : 0.0f;
    }
    for (auto& [axis, g] : goal) {
        float target = std::clamp(g, -1.0f, 1.0f);
        float& v = view.axes[axis];
        if (axisSpeed <= 0) {
            v = target;
            continue;
        }
        // With v = -0.5, target 1, speed 4 and a step of 0.02, v drops to 0 and then moves to
        // 0.08. A target of 0 makes the product 0, so a released axis glides back without the
        // jump.
        if (v * target < 0) v = 0;  // the other way jumps through the middle, as keys do
        v = engine::MoveTowards(v, target, axisSpeed * dt);
    }
}

// Up with a finger on the screen; down once keys or a gamepad drive what the controls do.
void VirtualControls::UpdateShown() {
    // Checked first, so a finger landing in the same frame as a key press keeps the controls up.
    for (int i = 0; i < engine::Input::touchCount(); ++i)
        if (engine::Input::GetTouch(i).phase == engine::TouchPhase::Began) {
            shown_ = true;
            return;
        }
    for (const Control& c : controls_) {
        // Input for axes, buttons and keys the layout does not name leaves the controls showing.
        for (const std::string* axis : {&c.spec.axis, &c.spec.axisY})
            if (!axis->empty() && engine::Input::GetAxisRaw(*axis) != 0) shown_ = false;
        if (!c.spec.button.empty() && engine::Input::GetButtonDown(c.spec.button)) shown_ = false;
        if (!c.spec.key.empty() && engine::Input::GetKeyDown(c.spec.key)) shown_ = false;
    }
}

void VirtualControls::Paint() {
    if (canvas_) canvas_->SetActive(shown_);
    for (size_t i = 0; i < controls_.size(); ++i) {
        Control& c = controls_[i];
        const ControlState& state = frameView_.controls[i];
        if (c.face) c.face->color = state.held ? c.spec.litColor : c.spec.color;
        if (c.knob) {
            engine::Color knob = state.held ? c.spec.litColor : c.spec.color;
            // The default colours give 0.22 * 2.5 = 0.55 at rest, and 0.65 * 2.5 capped to 1 while
            // held.
            knob.a = std::min(1.0f, knob.a * 2.5f);  // stands out on its pad
            c.knob->GetComponent<engine::ScreenTexture>()->color = knob;
            // Inside its pad, however far the thumb goes.
            float x = (c.rect.width - std::min(c.rect.width, c.rect.height) * kKnobShare) / 2;
            float y = (c.rect.height - std::min(c.rect.width, c.rect.height) * kKnobShare) / 2;
            // On a pad of 150 by 150 the knob is 63 wide and stops 43.5 from the middle, though
            // the reading may go on rising until the full reach.
            c.knob->position = {std::clamp(state.knob.x, -x, x), std::clamp(state.knob.y, -y, y)};
        }
    }
}

int VirtualControls::Find(std::string_view name) const {
    // With a name used twice, the first control in the layout answers.
    for (size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i].spec.name == name) return static_cast<int>(i);
    return kOnNothing;
}

float VirtualControls::Axis(std::string_view axis) {
    View& view = Current();
    float v = 0;
    // Smoothed buttons and raw sticks on one axis add up, so 0.6 and 0.7 read as 1 after the
    // clamp.
    if (auto it = view.axes.find(axis); it != view.axes.end()) v = it->second;
    for (size_t i = 0; i < controls_.size(); ++i) {
        const ControlSpec& spec = controls_[i].spec;
        if (spec.kind != ControlKind::Stick) continue;
        if (spec.axis == axis) v += view.controls[i].stick.x;
        if (spec.axisY == axis) v += view.controls[i].stick.y;
    }
    return std::clamp(v, -1.0f, 1.0f);
}

// `by` picks which name of the spec is matched, the virtual button or the key, and `test` picks
// the state asked for, so the public queries share one search.
bool VirtualControls::AnyButton(std::string_view button, bool (*test)(const ControlState&),
                                std::string ControlSpec::*by) {
    // Controls without a button or key store "", which an empty name would match.
    if (button.empty()) return false;
    View& view = Current();
    for (size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i].spec.*by == button && test(view.controls[i])) return true;
    return false;
}

bool VirtualControls::Key(std::string_view key) {
    return AnyButton(
        key, [](const ControlState& c) { return c.held; }, &ControlSpec::key);
}

bool VirtualControls::KeyDown(std::string_view key) {
    return AnyButton(
        key, [](const ControlState& c) { return c.pressed; }, &ControlSpec::key);
}

bool VirtualControls::Button(std::string_view button) {
    return AnyButton(button, [](const ControlState& c) { return c.held; });
}

bool VirtualControls::ButtonDown(std::string_view button) {
    return AnyButton(button, [](const ControlState& c) { return c.pressed; });
}

bool VirtualControls::ButtonUp(std::string_view button) {
    return AnyButton(button, [](const ControlState& c) { return c.wasHeld && !c.held; });
}

bool VirtualControls::shown() {
    // Needed before reading shown_, which Build sets. Within a fixed step the answer is that of
    // the last frame refresh.
    Current();
    return shown_;
}

engine::Rect VirtualControls::ControlRect(std::string_view name) {
    Current();
    int i = Find(name);
    return i >= 0 ? controls_[i].rect : engine::Rect{};
}

engine::Vector2 VirtualControls::StickPoint(std::string_view name, float x, float y) {
    Current();
    int i = Find(name);
    if (i < 0) return {};
    const Control& c = controls_[i];
    const engine::Vector2 reach = StickReach(c);
    // The inverse of the reading in ReadStick: at curve 2 and a reach of 100, asking for 0.25
    // gives the root 0.5 and a point 50 pixels out, which reads 0.5 squared = 0.25 again. A point
    // inside the dead zone still reads 0.
    auto offset = [&c](float v, float r) {
        v = std::clamp(v, -1.0f, 1.0f);
        float raw = c.spec.curve == 1 ? std::fabs(v) : std::pow(std::fabs(v), 1 / c.spec.curve);
        return std::copysign(raw * r, v);
    };
    return c.rect.center() + engine::Vector2{offset(x, reach.x), offset(y, reach.y)};
}

bool VirtualControls::Held(std::string_view name) {
    View& view = Current();
    int i = Find(name);
    return i >= 0 && view.controls[i].held;
}

void VirtualControls::DumpState(engine::DumpWriter& out) const {
    nlohmann::json held = nlohmann::json::array(), axes = nlohmann::json::object();
    // Being const, the dump reports the last frame view without refreshing it. That view may still
    // be empty while controls_ is not, so both sizes bound the loop.
    for (size_t i = 0; i < controls_.size() && i < frameView_.controls.size(); ++i)
        if (frameView_.controls[i].held) held.push_back(controls_[i].spec.name);
    for (auto& [axis, v] : frameView_.axes)
        axes[axis] = v;
    out.Set("shown", shown_);
    out.Set("held", held);
    out.Set("axes", axes);
}

}  // namespace VirtualInput
