// Widgets: the retained-mode user interface. Widgets are components on scene objects, laid
// out in screen pixels with the origin at the bottom left (engine/screen.h), drawn after
// the cameras and before the immediate-mode GUI (engine/gui.h), and hit by the pointer and
// by touches every frame.
//
//   Canvas        scales its widgets with the screen, and orders canvases
//   RectLayout    where an object's widgets sit: anchors in the parent's rectangle + size
//   Text          a text label                 Image          a picture or a plain colour
//   ScreenTexture an on-screen picture that game code hit-tests against screen points
//   Button        click and pointer-enter events
//   Toggle        an on / off box with a change event
//   Slider        a value between a minimum and a maximum
//   Dropdown      a choice among options, with a caption and a change event
//   EventSystem   the selected widget and keyboard / gamepad navigation
//
// Events bound in scene files (WidgetEvent) call named operations of components on other
// objects, with an optional constant argument (docs/scene-format.md, "Widgets").
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/reflect.h"
#include "engine/screen.h"

namespace engine {

class DrawList;  // what the renderer draws (platform/core/draw_list.h)

// ------------------------------------------------------------------ events

// One call bound in a scene file: the first component of type `component` on `target`
// gets its registered operation `method` called. `argument` is the constant the scene
// gives; when it gives none, the event's own value (a slider's value, a dropdown's index,
// a toggle's state) is passed to an operation that takes an argument.
struct EventBinding {
    Ref<SceneObject> target;
    std::string component;  // registered type name
    std::string method;     // registered operation name
    MethodArg argument;     // std::monostate: none
};

namespace detail {
// Runs the scene's bindings in order; a target gone or a component missing is one error
// line naming the binding (the other bindings still run).
void CallBindings(const std::vector<EventBinding>& bindings, const MethodArg& value);
// One error line for an event raised again while it runs (a button whose click clicks it).
void ReportEventLoop(const std::vector<EventBinding>& bindings);
inline MethodArg ToMethodArg() {
    return {};
}
template <class A>
MethodArg ToMethodArg(A a) {
    return MethodArg(a);
}
}  // namespace detail

// An event of a widget: the scene's bindings, then the listeners code added, in the order
// they were added. `A` is empty (a click) or one bool, int or float (the new value).
template <class... A>
class WidgetEvent {
    static_assert(sizeof...(A) <= 1, "a widget event passes at most one value");

  public:
    using Listener = std::function<void(A...)>;

    // Adds a listener from code (lives as long as the widget); returns an id.
    int AddListener(Listener listener) {
        listeners_.push_back({++lastId_, std::move(listener)});
        return lastId_;
    }
    void RemoveListener(int id) {
        std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
    }
    // Removes the listeners added from code; the scene's bindings stay.
    void RemoveAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }

    // Raises the event. A listener may add or remove listeners; those take effect on the
    // next Invoke. An event raised again from inside its own calls (directly or through
    // other widgets) is skipped with an error line, so a loop in a scene cannot recurse
    // without end.
    void Invoke(A... value) const {
        if (raising_) return detail::ReportEventLoop(bindings);
        raising_ = true;
        detail::CallBindings(bindings, detail::ToMethodArg(value...));
        auto copy = listeners_;
        for (auto& [id, listener] : copy)
            listener(value...);
        raising_ = false;
    }

    std::vector<EventBinding> bindings;  // from the scene file

  private:
    std::vector<std::pair<int, Listener>> listeners_;
    int lastId_ = 0;
    mutable bool raising_ = false;
};

namespace detail {
// Scene-file side of WidgetEvent (platform/core/ui_events.cpp).
void ReadBindings(std::vector<EventBinding>& out, const Json& j, FieldContext& ctx);
Json WriteBindings(const std::vector<EventBinding>& bindings);
}  // namespace detail

// A list of {"target": "Path/To/Object", "component": "Type", "method": "Name",
// "argument": constant (optional)}. Unknown types or operations, and a target without the
// component, are load errors.
template <class... A>
struct FieldCodec<WidgetEvent<A...>> {
    static const char* Name() { return "event"; }
    static void Read(WidgetEvent<A...>& v, const Json& j, FieldContext& ctx) {
        detail::ReadBindings(v.bindings, j, ctx);
    }
    static Json Write(const WidgetEvent<A...>& v) { return detail::WriteBindings(v.bindings); }
};

// ------------------------------------------------------------------ layout

template <>
struct EnumNames<TextAnchor> {
    static constexpr std::array<std::pair<TextAnchor, const char*>, 9> kNames = {{
        {TextAnchor::UpperLeft, "upper left"},
        {TextAnchor::UpperCenter, "upper center"},
        {TextAnchor::UpperRight, "upper right"},
        {TextAnchor::MiddleLeft, "middle left"},
        {TextAnchor::MiddleCenter, "middle center"},
        {TextAnchor::MiddleRight, "middle right"},
        {TextAnchor::LowerLeft, "lower left"},
        {TextAnchor::LowerCenter, "lower center"},
        {TextAnchor::LowerRight, "lower right"},
    }};
};

enum class CanvasScale {
    Constant,  // one layout pixel is one screen pixel
    Height,    // layout pixels scale with the screen height / referenceSize
    Width,     // ... with the screen width / referenceSize
};
template <>
struct EnumNames<CanvasScale> {
    static constexpr std::array<std::pair<CanvasScale, const char*>, 3> kNames = {{
        {CanvasScale::Constant, "constant"},
        {CanvasScale::Height, "height"},
        {CanvasScale::Width, "width"},
    }};
};

// The root of a screen-space user interface. Widgets under it are drawn when the canvas is
// enabled and active; canvases draw in `sortOrder` (lower first, ties in scene order), so
// a higher one lies on top and gets the pointer first. Sizes, positions and font sizes of
// the widgets under it are in layout pixels, which this canvas turns into screen pixels,
// so one scene fits a phone and a tablet.
class Canvas : public Component {
  public:
    static void Reflect(TypeBuilder<Canvas>& t);

    int sortOrder = 0;
    CanvasScale scaleWith = CanvasScale::Height;
    float referenceSize = 720;  // pixels of the screen side named by scaleWith
    // A modal canvas (a full-screen ad, a dialog) takes all input while it is shown: game
    // code's key, axis, button, touch and pointer-button queries answer as if nothing were
    // pressed, only its own widgets get the pointer and touches, navigation and the
    // immediate-mode GUI get none, and it is drawn over everything, the GUI included. Of
    // several, the one with the highest sortOrder is the modal one.
    bool modal = false;
    // While this canvas is the modal one: the back key ("Cancel": Escape, the phone's back
    // button, a pad's B) went down.
    WidgetEvent<> onBack;

    // Screen pixels per layout pixel, for the current screen.
    float scaleFactor() const;

  private:
    void OnEnable() override;
    void OnDisable() override;
};

// The modal canvas now up (shown, `modal` set), or nullptr.
Canvas* ModalCanvas();
namespace detail {
// The running engine's list of enabled canvases, which ModalCanvas looks through.
void EnrollCanvas(Canvas& canvas, bool enabled);
}  // namespace detail

// Where the widgets of an object sit, relative to the rectangle of the nearest ancestor
// with a RectLayout (the whole screen when there is none). Anchors are fractions of that
// rectangle from its bottom-left corner; `size` is added to the span between the anchors,
// and `position` moves the pivot away from its anchor point, both in layout pixels.
//
//   fixed 200 x 60 box, centred:      anchorMin = anchorMax = (0.5, 0.5), size (200, 60)
//   strip along the bottom, 80 high:  anchorMin (0, 0), anchorMax (1, 0), size (0, 80),
//                                     pivot (0.5, 0)
//   fill the parent:                  anchorMin (0, 0), anchorMax (1, 1), size (0, 0)
//
// An object with widgets but no RectLayout fills its parent's rectangle.
class RectLayout : public Component {
  public:
    static void Reflect(TypeBuilder<RectLayout>& t);

    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};  // fraction of this rectangle that sits on the anchor point
    Vector2 position;           // layout pixels from the anchor point to the pivot
    Vector2 size{100, 100};     // layout pixels added to the anchors' span

    // This rectangle in screen pixels (bottom-left origin), for the current screen.
    Rect screenRect() const;
};

// The screen rectangle of `object`'s widgets: its RectLayout, or its parent's rectangle.
Rect ScreenRectOf(const SceneObject& object);
// Screen pixels per layout pixel for `object`: its nearest Canvas ancestor's factor, or 1.
float ScaleFactorOf(const SceneObject& object);

// Whether a screen point (bottom-left origin) lies on a shown widget that stops the
// pointer: a press there belongs to the user interface, not to the world behind it.
bool PointerOverWidget(Vector2 screenPoint);

// ------------------------------------------------------------------ widgets

// Which pointer an event comes from, and where (screen pixels, bottom-left origin).
struct PointerEvent {
    int pointerId = -1;  // -1 the mouse, otherwise a touch's finger id
    Vector2 position;
    Vector2 delta;  // since the previous event of this pointer
};

enum class MoveDirection { Left, Right, Up, Down };

// The base of every widget: where it is, whether it is shown, and the pointer and
// navigation hooks the event system calls (after input is read, at the start of the frame).
class Widget : public Component {
  public:
    // Screen pixels, bottom-left origin (ScreenRectOf this object).
    Rect screenRect() const { return ScreenRectOf(object()); }
    float scaleFactor() const { return ScaleFactorOf(object()); }
    // Enabled, on an active object, and under an enabled canvas if there is one.
    bool shown() const;
    // Whether the pointer and touches stop at this widget (and reach it).
    virtual bool raycastTarget() const { return false; }
    // Whether a screen point (bottom-left origin) is on the widget: its rectangle, and for
    // an open dropdown its list too.
    virtual bool Contains(Vector2 screenPoint) const { return screenRect().Contains(screenPoint); }

    // ----- called by the event system, never by game code
    virtual void OnPointerEnter(const PointerEvent&) {}
    virtual void OnPointerExit(const PointerEvent&) {}
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    // Down and up on this same widget.
    virtual void OnPointerClick(const PointerEvent&) {}
    // The pointer moved while it was pressed on this widget.
    virtual void OnDrag(const PointerEvent&) {}
    // Adds this widget's shapes to the frame's draw list (GUI space).
    virtual void Paint(DrawList&) const {}

    void DumpState(DumpWriter& out) const override;  // "rect", "shown"
};

// A text label. `fontSize` is in layout pixels (scaled by the canvas); the text is drawn
// with the bundled font, on one line unless it holds line breaks.
class Text : public Widget {
  public:
    static void Reflect(TypeBuilder<Text>& t);

    std::string text;
    int fontSize = 14;
    Color color{0.2f, 0.2f, 0.2f, 1};
    TextAnchor alignment = TextAnchor::UpperLeft;

    void Paint(DrawList& list) const override;
};

// A picture (`sprite`: a content path, "" for a plain rectangle) tinted by `color`.
class Image : public Widget {
  public:
    static void Reflect(TypeBuilder<Image>& t);

    std::string sprite;
    Color color;
    bool raycast = true;  // whether it stops the pointer ("raycastTarget" in scene files)

    bool raycastTarget() const override { return raycast; }
    void Paint(DrawList& list) const override;
};

// An on-screen picture that game code tests screen points against (touch pedals). It does
// not take part in pointer events itself: touches pass through it to the game.
class ScreenTexture : public Widget {
  public:
    static void Reflect(TypeBuilder<ScreenTexture>& t);

    std::string texture;  // content path, "" for a plain rectangle
    Color color;

    // Whether a screen point (pixels, bottom-left origin; z is ignored) lies on the element.
    // False while the element is not shown.
    bool HitTest(Vector3 screenPoint) const;
    void Paint(DrawList& list) const override;
};

// What Button, Toggle, Slider and Dropdown share: interactable, hovered, pressed, and a
// place in keyboard / gamepad navigation.
class Selectable : public Widget {
  public:
    bool interactable = true;

    // Under the mouse or a finger (enter and exit are counted per pointer).
    bool hovered() const { return hoverCount_ > 0; }
    bool pressed() const { return pressed_; }
    bool selected() const;
    bool raycastTarget() const override { return true; }

    // Called by the event system while this widget is selected: the "Submit" button, and a
    // navigation move (true when the widget used it, as a slider does left and right).
    virtual void OnSubmit() {}
    virtual bool OnMove(MoveDirection) { return false; }

    void OnPointerEnter(const PointerEvent&) override;
    void OnPointerExit(const PointerEvent&) override;
    void OnPointerDown(const PointerEvent&) override;
    void OnPointerUp(const PointerEvent&) override;
    void DumpState(DumpWriter& out) const override;  // adds "selected"

  protected:
    // Background colour for the present state, for Paint.
    Color StateColor(Color normal) const;

  private:
    int hoverCount_ = 0;
    bool pressed_ = false;
};

// A push button. `onClick` runs when a press and release both land on it (or "Submit" while
// it is selected); `onPointerEnter` when the mouse or a finger comes onto it while no other
// pointer is on it. Its caption is a Text on a child object.
class Button : public Selectable {
  public:
    static void Reflect(TypeBuilder<Button>& t);

    Color color{0.92f, 0.92f, 0.92f, 1};
    WidgetEvent<> onClick;
    WidgetEvent<> onPointerEnter;

    // As if clicked (when interactable and shown).
    void Click();

    void OnPointerEnter(const PointerEvent& e) override;
    void OnPointerClick(const PointerEvent& e) override;
    void OnSubmit() override { Click(); }
    void Paint(DrawList& list) const override;
};

// An on / off box; clicking flips it. Its caption is a Text on a child object.
class Toggle : public Selectable {
  public:
    static void Reflect(TypeBuilder<Toggle>& t);

    Color color{0.92f, 0.92f, 0.92f, 1};
    WidgetEvent<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    // Raises onValueChanged when the state changes.
    void SetIsOn(bool on);

    void OnPointerClick(const PointerEvent& e) override;
    void OnSubmit() override;
    void Paint(DrawList& list) const override;
    void DumpState(DumpWriter& out) const override;  // adds "isOn"

  private:
    bool isOn_ = false;
};

// A value between minValue and maxValue, moved by dragging along it or by left / right
// while selected (a tenth of the range, or 1 for whole numbers).
class Slider : public Selectable {
  public:
    static void Reflect(TypeBuilder<Slider>& t);

    Color color{0.92f, 0.92f, 0.92f, 1};
    Color fillColor{0.3f, 0.6f, 0.95f, 1};
    WidgetEvent<float> onValueChanged;

    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    bool wholeNumbers() const { return wholeNumbers_; }
    float value() const { return value_; }
    // 0 at minValue, 1 at maxValue (0 when the range is empty).
    float normalizedValue() const;

    // Clamps to the range (and rounds half to even for whole numbers); raises
    // onValueChanged when the stored value changes.
    void SetValue(float v);
    // New range; the value is clamped into it again (raising the event if it moves).
    void SetRange(float minValue, float maxValue);
    void SetWholeNumbers(bool whole);

    void OnPointerDown(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    bool OnMove(MoveDirection d) override;
    void Paint(DrawList& list) const override;
    void DumpState(DumpWriter& out) const override;  // adds "value"

  private:
    void Init() override;  // applies the scene's value through the range
    float Constrain(float v) const;
    void SetFromPoint(Vector2 screenPoint);

    float minValue_ = 0, maxValue_ = 1;
    bool wholeNumbers_ = false;
    float value_ = 0;
};

// A choice among `options`. Clicking it opens the list of options below it; clicking an
// entry chooses it. The caption shows the chosen option, on `captionText` when one is set
// (otherwise the dropdown draws it itself).
class Dropdown : public Selectable {
  public:
    static void Reflect(TypeBuilder<Dropdown>& t);

    Color color{0.92f, 0.92f, 0.92f, 1};
    Ref<Text> captionText;
    int fontSize = 14;  // layout pixels, for the options and the own caption
    WidgetEvent<int> onValueChanged;

    const std::vector<std::string>& options() const { return options_; }
    // New options; the value is clamped into them again (raising the event if it moves).
    void SetOptions(std::vector<std::string> options);
    int value() const { return value_; }
    // Clamps to 0 .. options - 1 (0 with no options). When the result differs from the
    // shown value: stores it, updates the caption and raises onValueChanged with it. An
    // unchanged value raises nothing.
    void SetValue(int v);
    // The chosen option's text ("" with no options).
    std::string caption() const;

    bool expanded() const { return expanded_; }
    void Show();
    void Hide();
    // Screen rectangle of entry `i` of the open list (below the dropdown, one entry high).
    Rect OptionRect(int i) const;

    bool Contains(Vector2 screenPoint) const override;
    void OnPointerClick(const PointerEvent& e) override;
    void OnSubmit() override;
    bool OnMove(MoveDirection d) override;
    void Paint(DrawList& list) const override;
    void DumpState(DumpWriter& out) const override;  // adds "value", "caption", "expanded"

  private:
    int OptionAt(Vector2 screenPoint) const;  // -1: none
    void Init() override;                     // clamps the scene's value and writes the caption
    void OnDisable() override { Hide(); }
    int Clamped(int v) const;
    void RefreshCaption();

    std::vector<std::string> options_;
    int value_ = 0;
    bool expanded_ = false;
};

// The selected widget for keyboard and gamepad navigation. The arrow keys (and the
// "Horizontal" / "Vertical" axes, on each push past half way) move the selection to the
// nearest shown, interactable widget in that direction; "Submit" clicks the selected one.
// Pointer and touch input reach widgets whether or not a scene has an event system; one is
// needed only for a selection and navigation. Of several, the one enabled first is current.
class EventSystem : public Component {
  public:
    static void Reflect(TypeBuilder<EventSystem>& t);

    // Selected when the event system starts (may be unset).
    Ref<SceneObject> firstSelected;

    static EventSystem* current();
    SceneObject* selected() const { return selected_.get(); }
    // Makes `object` the selected one (nullptr: none).
    void SetSelected(SceneObject* object) { selected_ = object; }

    void DumpState(DumpWriter& out) const override;  // "selected": its path or null

  private:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    Ref<SceneObject> selected_;
};

}  // namespace engine
