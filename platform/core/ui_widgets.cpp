// The widgets: their scene-file fields, their rules (clamping, change events) and what they
// draw.
#include <algorithm>

#include "engine/dump.h"
#include "engine/ui.h"
#include "platform/core/draw_list.h"

namespace engine {

namespace {
Json RectJson(const Rect& r) {
    return Json::array({r.x, r.y, r.width, r.height});
}
// Alpha is left alone, so darkening a translucent widget keeps it as translucent as before.
Color Shade(Color c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}
// The widget's rectangle in GUI space, for the draw list.
Rect GuiRect(const Widget& w) {
    // screenRect() has its origin at the bottom left. Hit tests work on that rectangle directly;
    // only painting goes through this flip.
    return Screen::FlipY(w.screenRect());
}
const Color kTextColor{0.2f, 0.2f, 0.2f, 1};
}  // namespace

// The rectangle written is the one in screen space, not the flipped one that is painted.
// Subclasses call their base's DumpState before adding keys of their own.
void Widget::DumpState(DumpWriter& out) const {
    out.Set("rect", RectJson(screenRect()));
    out.Set("shown", shown());
}

// ------------------------------------------------------------------ Text, Image, ScreenTexture

void Text::Reflect(TypeBuilder<Text>& t) {
    t.Field("text", &Text::text);
    t.Field("fontSize", &Text::fontSize, "Layout pixels (the font's em height)");
    t.Field("color", &Text::color);
    t.Field("alignment", &Text::alignment,
            "\"upper left\" ... \"lower right\": where the text sits in the rectangle");
}

void Text::Paint(DrawList& list) const {
    list.AddText(GuiRect(*this), text, static_cast<float>(fontSize) * scaleFactor(), color,
                 alignment);
}

void Image::Reflect(TypeBuilder<Image>& t) {
    t.Field("sprite", &Image::sprite, "Picture (content path); empty for a plain rectangle");
    t.Field("color", &Image::color);
    t.Field("raycastTarget", &Image::raycast, "Whether it stops the pointer and touches");
}

namespace {
void PaintPicture(DrawList& list, const Rect& r, const std::string& picture, Color color) {
    if (picture.empty())
        list.AddRect(r, color);
    else
        list.AddImage(r, picture, color);
}
}  // namespace

void Image::Paint(DrawList& list) const {
    PaintPicture(list, GuiRect(*this), sprite, color);
}

void ScreenTexture::Reflect(TypeBuilder<ScreenTexture>& t) {
    t.Field("texture", &ScreenTexture::texture,
            "Picture (content path); empty for a plain rectangle");
    t.Field("color", &ScreenTexture::color);
}

// Only x and y of the point count; z is ignored. A hidden texture is never hit, whatever its
// rectangle.
bool ScreenTexture::HitTest(Vector3 screenPoint) const {
    return shown() && screenRect().Contains({screenPoint.x, screenPoint.y});
}

void ScreenTexture::Paint(DrawList& list) const {
    PaintPicture(list, GuiRect(*this), texture, color);
}

// ------------------------------------------------------------------ Selectable

bool Selectable::selected() const {
    // Only the current event system's selection counts. With no event system enabled, nothing is
    // selected.
    EventSystem* es = EventSystem::current();
    return es && es->selected() == &object();
}

void Selectable::OnPointerEnter(const PointerEvent&) {
    // A count rather than a flag, because the mouse and several fingers can be over one widget:
    // with two inside, the first to leave takes it from 2 to 1 and the widget still has a pointer
    // over it.
    ++hoverCount_;
}
void Selectable::OnPointerExit(const PointerEvent&) {
    // An exit without a matching enter must not take the count below zero, or the next enter would
    // only bring it back to 0.
    hoverCount_ = std::max(0, hoverCount_ - 1);
}
void Selectable::OnPointerDown(const PointerEvent&) {
    // A disabled widget is neither pressed nor selected. For the others the selection moves on the
    // press, before any click is known.
    if (!interactable) return;
    pressed_ = true;
    if (EventSystem* es = EventSystem::current()) es->SetSelected(&object());
}
void Selectable::OnPointerUp(const PointerEvent&) {
    // Not tied to interactable, so a widget disabled while held down still drops its pressed
    // state.
    pressed_ = false;
}

void Selectable::DumpState(DumpWriter& out) const {
    Widget::DumpState(out);
    out.Set("selected", selected());
}

// The first state that applies wins: disabled, then pressed, then hovered or selected. A channel
// of 0.8 is drawn as 0.56 when pressed and 0.72 when hovered; disabling halves the alpha and keeps
// the hue.
Color Selectable::StateColor(Color normal) const {
    if (!interactable) return {normal.r, normal.g, normal.b, normal.a * 0.5f};
    if (pressed_) return Shade(normal, 0.7f);
    if (hovered() || selected()) return Shade(normal, 0.9f);
    return normal;
}

// ------------------------------------------------------------------ Button

void Button::Reflect(TypeBuilder<Button>& t) {
    t.Field("interactable", &Button::interactable);
    t.Field("color", &Button::color);
    t.Field("onClick", &Button::onClick);
    t.Field("onPointerEnter", &Button::onPointerEnter);
    t.Method("Click", &Button::Click);
}

void Button::Click() {
    // The guard sits here because scripts reach Click through reflection as well as pointers
    // through OnPointerClick; a hidden or disabled button ignores both.
    if (interactable && shown()) onClick.Invoke();
}

void Button::OnPointerEnter(const PointerEvent& e) {
    // Must be read before the base call raises the hover count. A second pointer arriving over the
    // button then raises no second event, and one that came while the button was disabled raises
    // none later.
    bool first = !hovered();
    Selectable::OnPointerEnter(e);
    if (first && interactable) onPointerEnter.Invoke();
}

void Button::OnPointerClick(const PointerEvent&) {
    Click();
}

void Button::Paint(DrawList& list) const {
    list.AddRect(GuiRect(*this), StateColor(color));
}

// ------------------------------------------------------------------ Toggle

void Toggle::Reflect(TypeBuilder<Toggle>& t) {
    t.Field("interactable", &Toggle::interactable);
    t.Field("color", &Toggle::color);
    // Bound to the member and not to SetIsOn, so filling in the field raises no onValueChanged.
    t.Field("isOn", &Toggle::isOn_);
    t.Field("onValueChanged", &Toggle::onValueChanged);
    t.Method("SetIsOn", &Toggle::SetIsOn);
}

// Does not look at interactable, so code can still set a disabled toggle; only user input, through
// OnSubmit, is held back. The new state is stored before the event, so a listener reads the new
// value, and one that sets the same value again returns at once.
void Toggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    onValueChanged.Invoke(on);
}

void Toggle::OnPointerClick(const PointerEvent&) {
    OnSubmit();
}

void Toggle::OnSubmit() {
    if (interactable && shown()) SetIsOn(!isOn_);
}

void Toggle::Paint(DrawList& list) const {
    // A square box at the left end; the caption is a child Text.
    Rect r = GuiRect(*this);
    float side = std::min(r.width, r.height);
    // The box is as large as the shorter side allows and centred vertically: a rectangle 30 wide
    // and 50 high gets a 30 by 30 box, 10 below its top.
    Rect box{r.x, r.y + (r.height - side) / 2, side, side};
    list.AddRect(box, StateColor(color));
    if (isOn_) {
        // A quarter of the side is left free all round, so a box of 40 holds a mark of 20 by 20.
        float inset = side * 0.25f;
        list.AddRect({box.x + inset, box.y + inset, side - 2 * inset, side - 2 * inset},
                     kTextColor);
    }
}

void Toggle::DumpState(DumpWriter& out) const {
    Selectable::DumpState(out);
    out.Set("isOn", isOn_);
}

// ------------------------------------------------------------------ Slider

void Slider::Reflect(TypeBuilder<Slider>& t) {
    t.Field("interactable", &Slider::interactable);
    t.Field("color", &Slider::color);
    t.Field("fillColor", &Slider::fillColor);
    t.Field("minValue", &Slider::minValue_);
    t.Field("maxValue", &Slider::maxValue_);
    t.Field("wholeNumbers", &Slider::wholeNumbers_, "Values are rounded to whole numbers");
    t.Field("value", &Slider::value_, "Clamped to the range when the slider wakes");
    t.Field("onValueChanged", &Slider::onValueChanged);
    t.Method("SetValue", &Slider::SetValue);
}

void Slider::Init() {
    // Assigned directly, so bringing the scene file's value into range raises no change event.
    value_ = Constrain(value_);
}

float Slider::Constrain(float v) const {
    // The ends may be given in reverse (minValue above maxValue); sorting them gives Clamp a
    // proper range.
    float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
    v = Clamp(v, lo, hi);
    return wholeNumbers_ ? RoundHalfEven(v) : v;
}

// Also right for a reversed range: from 10 to 0 with value 8 it is (8 - 10) / -10 = 0.2. Equal
// ends would divide by zero and give 0 instead.
float Slider::normalizedValue() const {
    float span = maxValue_ - minValue_;
    return span == 0 ? 0.0f : (value_ - minValue_) / span;
}

void Slider::SetValue(float v) {
    float c = Constrain(v);
    // Compares the constrained value, so dragging on past an end raises no further events: at 10
    // in a range of 0 to 10, SetValue(15) changes nothing.
    if (c == value_) return;
    value_ = c;
    onValueChanged.Invoke(c);
}

// Both ends are stored before the value is checked against them, so it is never clamped to a
// half-changed range. A value of 8 in a new range of 0 to 5 becomes 5 and listeners are told.
void Slider::SetRange(float minValue, float maxValue) {
    minValue_ = minValue;
    maxValue_ = maxValue;
    SetValue(value_);
}

void Slider::SetWholeNumbers(bool whole) {
    wholeNumbers_ = whole;
    // Turning rounding on may move the value and raise the event.
    SetValue(value_);
}

// The fraction across the width is applied from minValue towards maxValue: at x 150 on a bar
// starting at 100 and 200 wide it is 0.25, which in a range of 0 to 8 gives 2. A bar without width
// gives minValue.
void Slider::SetFromPoint(Vector2 screenPoint) {
    Rect r = screenRect();
    float t = r.width > 0 ? Clamp01((screenPoint.x - r.x) / r.width) : 0.0f;
    SetValue(minValue_ + t * (maxValue_ - minValue_));
}

void Slider::OnPointerDown(const PointerEvent& e) {
    Selectable::OnPointerDown(e);
    // The value jumps to the pressed point at once, without waiting for a drag.
    if (interactable) SetFromPoint(e.position);
}

void Slider::OnDrag(const PointerEvent& e) {
    if (interactable) SetFromPoint(e.position);
}

// Returns whether the slider takes the move. Left and right are taken even when it is disabled and
// nothing changes; up and down are left to the caller.
bool Slider::OnMove(MoveDirection d) {
    if (d != MoveDirection::Left && d != MoveDirection::Right) return false;
    if (!interactable) return true;
    // The tenth keeps the sign of the range, so with fractional values Right heads for maxValue
    // even when the ends are reversed: from 10 to 0 the step is -1.
    float step = wholeNumbers_ ? 1.0f : (maxValue_ - minValue_) * 0.1f;
    SetValue(value_ + (d == MoveDirection::Right ? step : -step));
    return true;
}

void Slider::Paint(DrawList& list) const {
    Rect r = GuiRect(*this);
    list.AddRect(r, StateColor(color));
    list.AddRect({r.x, r.y, r.width * Clamp01(normalizedValue()), r.height}, fillColor);
}

void Slider::DumpState(DumpWriter& out) const {
    Selectable::DumpState(out);
    out.Set("value", value_);
}

// ------------------------------------------------------------------ Dropdown

void Dropdown::Reflect(TypeBuilder<Dropdown>& t) {
    t.Field("interactable", &Dropdown::interactable);
    t.Field("color", &Dropdown::color);
    t.Field("options", &Dropdown::options_);
    t.Field("value", &Dropdown::value_, "Index of the chosen option, clamped when it wakes");
    t.Field("captionText", &Dropdown::captionText,
            "Text that shows the chosen option; unset: the dropdown draws it");
    t.Field("fontSize", &Dropdown::fontSize, "Layout pixels");
    t.Field("onValueChanged", &Dropdown::onValueChanged);
    t.Method("SetValue", &Dropdown::SetValue);
}

void Dropdown::Init() {
    // Clamped before the caption is built from it, and without a change event.
    value_ = Clamped(value_);
    RefreshCaption();
}

int Dropdown::Clamped(int v) const {
    // An empty list has no last index to clamp to, so it counts as 0; callers that read options_
    // must check for empty themselves.
    return options_.empty() ? 0 : Clamp(v, 0, static_cast<int>(options_.size()) - 1);
}

std::string Dropdown::caption() const {
    return options_.empty() ? std::string() : options_[Clamped(value_)];
}

void Dropdown::RefreshCaption() {
    if (Text* t = captionText.get()) t->text = caption();
}

void Dropdown::SetValue(int v) {
    int c = Clamped(v);
    if (c == value_) return;
    value_ = c;
    // The caption is updated before the event, so a listener already finds the new text.
    RefreshCaption();
    onValueChanged.Invoke(c);
}

// The caption is refreshed even when the index stays, since the text at that index may differ. The
// event reports only a moved index: with option 4 chosen, a new list of three gives 2 and raises
// it.
void Dropdown::SetOptions(std::vector<std::string> options) {
    options_ = std::move(options);
    int c = Clamped(value_);
    bool moved = c != value_;
    value_ = c;
    RefreshCaption();
    if (moved) onValueChanged.Invoke(c);
}

void Dropdown::Show() {
    // A disabled dropdown or one without options stays closed.
    expanded_ = interactable && !options_.empty();
}

void Dropdown::Hide() {
    expanded_ = false;
}

Rect Dropdown::OptionRect(int i) const {
    Rect r = screenRect();
    // Rows hang below the face, one face height each, and y grows upwards here: a face at y 300
    // with height 30 puts option 0 at 270 and option 1 at 240.
    return {r.x, r.y - static_cast<float>(i + 1) * r.height, r.width, r.height};
}

bool Dropdown::Contains(Vector2 screenPoint) const {
    if (screenRect().Contains(screenPoint)) return true;
    // The open list lies outside the widget's own rectangle, so its rows have to be counted in for
    // a point on them to belong to the dropdown.
    return expanded_ && OptionAt(screenPoint) >= 0;
}

// Does not ask whether the list is open; both callers check expanded_ first.
int Dropdown::OptionAt(Vector2 screenPoint) const {
    for (int i = 0; i < static_cast<int>(options_.size()); ++i)
        if (OptionRect(i).Contains(screenPoint)) return i;
    return -1;
}

void Dropdown::OnPointerClick(const PointerEvent& e) {
    if (!interactable) return;
    int chosen = expanded_ ? OptionAt(e.position) : -1;
    if (chosen >= 0) {
        // Closed before the value changes, so a listener finds the list shut. Picking the option
        // already chosen only closes it.
        Hide();
        SetValue(chosen);
    } else {
        OnSubmit();
    }
}

void Dropdown::OnSubmit() {
    if (expanded_)
        Hide();
    else
        Show();
}

// A closed list leaves the move to the caller. An open one takes up and down even at its ends,
// where SetValue clamps the index and raises nothing.
bool Dropdown::OnMove(MoveDirection d) {
    if (!expanded_ || (d != MoveDirection::Up && d != MoveDirection::Down)) return false;
    SetValue(value_ + (d == MoveDirection::Down ? 1 : -1));
    return true;
}

void Dropdown::Paint(DrawList& list) const {
    float size = static_cast<float>(fontSize) * scaleFactor();
    Rect r = GuiRect(*this);
    list.AddRect(r, StateColor(color));
    if (!captionText) list.AddText(r, caption(), size, kTextColor, TextAnchor::MiddleCenter);
    if (!expanded_) return;
    // The open list is drawn over everything, this face too, so the caption that was drawn
    // on it in the widgets' order is painted again on top.
    if (captionText) captionText->Paint(list);
    for (int i = 0; i < static_cast<int>(options_.size()); ++i) {
        Rect o = Screen::FlipY(OptionRect(i));
        // Rows use the plain colour, not StateColor, so hovering or pressing the face does not
        // tint the list; only the chosen row is darker.
        list.AddRect(o, i == value_ ? Shade(color, 0.8f) : color);
        list.AddText(o, options_[i], size, kTextColor, TextAnchor::MiddleCenter);
    }
}

void Dropdown::DumpState(DumpWriter& out) const {
    Selectable::DumpState(out);
    out.Set("value", value_);
    out.Set("caption", caption());
    out.Set("expanded", expanded_);
}

// ------------------------------------------------------------------ EventSystem

void EventSystem::Reflect(TypeBuilder<EventSystem>& t) {
    t.Field("firstSelected", &EventSystem::firstSelected,
            "Widget object selected when the scene starts");
}

namespace {
// Event systems receiving hooks, in the order they were enabled.
std::vector<EventSystem*>& LiveEventSystems() {
    static std::vector<EventSystem*> live;
    return live;
}
}  // namespace

EventSystem* EventSystem::current() {
    auto& live = LiveEventSystems();
    // The one enabled longest is current. When it is disabled the next takes over, and enabling it
    // again puts it at the back.
    return live.empty() ? nullptr : live.front();
}

void EventSystem::OnEnable() {
    LiveEventSystems().push_back(this);
}

void EventSystem::OnDisable() {
    // The list holds plain pointers, so an event system has to leave it before it is freed.
    std::erase(LiveEventSystems(), this);
}

void EventSystem::Start() {
    // Without a firstSelected, a selection made before Start is kept.
    if (firstSelected) selected_ = firstSelected;
}

void EventSystem::DumpState(DumpWriter& out) const {
    SceneObject* s = selected();
    out.Set("selected", s ? Json(s->path()) : Json(nullptr));
}

}  // namespace engine
