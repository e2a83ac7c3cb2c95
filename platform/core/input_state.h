// The input state behind engine/input.h. Devices (SDL, the runner's script, tests) push
// events; BeginFrame turns them into this frame's held / went-down / went-up state.
//
// Fixed steps see the edges of their own: every key down / up and every touch that began
// or ended since the last fixed step, so an edge in a frame without a fixed step reaches
// the next one, and an edge in a frame with several reaches only the first.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.h"

namespace engine {

// A virtual axis: keys for each end, an optional device axis, and how it moves.
struct AxisBinding {
    std::string name;
    std::vector<std::string> negative, positive;  // key names
    std::string deviceAxis;                       // e.g. "joystick axis 0"; "" for none
    bool invertDevice = false;
    float gravity = 3;      // units per second back to 0 with no key held
    float sensitivity = 3;  // units per second toward a held key's end
    float deadZone = 0.19f;
    bool snap = true;  // a key for the other end jumps through 0 at once
};

struct ButtonBinding {
    std::string name;
    std::vector<std::string> keys;
};

// One input event as it happened during the frame, in order: the immediate-mode GUI runs
// one pass per event.
struct InputEvent {
    enum class Kind { KeyDown, KeyUp, PointerDown, PointerUp, PointerMove, Touch, Text };
    Kind kind = Kind::KeyDown;
    std::string key;  // KeyDown, KeyUp: the key's name
    int button = 0;   // PointerDown, PointerUp: the button; Touch: the finger id
    TouchPhase phase = TouchPhase::Began;  // Touch: began, moved, ended or cancelled
    Vector2 position;                      // pointer and touch events: pixels from the bottom-left
    std::string text;                      // Text: typed characters, UTF-8
};

class InputState {
  public:
    // ----- events from devices, applied at the next BeginFrame
    void KeyDown(std::string_view name);
    void KeyUp(std::string_view name);
    // A device axis value (gamepad stick, scripted axis), -1..1.
    void SetDeviceAxis(std::string_view name, float value);
    void PointerMove(Vector2 position);  // pixels from the bottom-left
    void PointerButton(int button, bool down);
    // A touch event; `phase` Began, Moved, Ended or Cancelled (Stationary is worked out).
    void TouchEvent(int fingerId, TouchPhase phase, Vector2 position);
    // Characters typed (UTF-8), for text fields; the keys come as KeyDown as well.
    void TextInput(std::string_view utf8);

    // Step 1: this frame's state; `dt` is the real frame delta, for axis smoothing.
    void BeginFrame(float dt);
    // Step 3, around each fixed step: queries answer with the edges since the last fixed
    // step; at its end those edges are spent.
    void BeginFixedStep() { fixedView_ = true; }
    void EndFixedStep();

    // ----- queries (engine/input.h)
    bool Key(std::string_view name) const;
    bool KeyDown_(std::string_view name) const;
    bool KeyUp_(std::string_view name) const;
    bool AnyKey() const { return !held_.empty(); }
    bool AnyKeyDown() const { return !Down().empty(); }
    float Axis(std::string_view name) const;
    float AxisRaw(std::string_view name) const;
    bool Button(std::string_view name) const;
    bool ButtonDown(std::string_view name) const;
    bool ButtonUp(std::string_view name) const;
    // This frame's touches; inside a fixed step, the ones since the last fixed step.
    const std::vector<Touch>& touches() const { return fixedView_ ? fixedTouches_ : touches_; }
    bool Mouse(int b) const;
    bool MouseDown(int b) const;
    bool MouseUp(int b) const;
    Vector2 pointer() const { return pointer_; }
    // This frame's events in the order they came (key, pointer and text events).
    const std::vector<InputEvent>& frameEvents() const { return frame_; }

    void SetBindings(std::vector<AxisBinding> axes, std::vector<ButtonBinding> buttons);
    // Forget everything held (focus lost, scene tests).
    void Reset();

    static std::string Normalise(std::string_view keyName);
    // Whether `name` is one of the key names of engine/input.h (case does not matter).
    static bool IsKeyName(std::string_view name);
    // Whether `name` is a device axis ("joystick axis 0" .. "joystick axis 5") or one of the
    // virtual axes of the bindings (case does not matter).
    bool IsAxisName(std::string_view name) const;
    // Fingers have ids from 0 up to below this.
    static constexpr int kMaxFingers = 10;

  private:
    using KeySet = std::set<std::string, std::less<>>;
    struct TouchEv {
        int id;
        TouchPhase phase;
        Vector2 pos;
    };
    InputEvent& Push(InputEvent::Kind kind);
    const ButtonBinding* FindButton(std::string_view name) const;
    const AxisBinding* FindAxis(std::string_view name) const;
    float RawOf(const AxisBinding& a) const;
    void ApplyTouchEvents();
    void CarryTouchesToFixedStep();
    const KeySet& Down() const { return fixedView_ ? fixedDown_ : down_; }
    const KeySet& Up() const { return fixedView_ ? fixedUp_ : up_; }

    std::vector<InputEvent> events_, frame_;
    std::vector<TouchEv> touchEvents_;
    KeySet held_, down_, up_;
    // Edges and touches not yet seen by a fixed step, and whether one is running.
    KeySet fixedDown_, fixedUp_;
    std::vector<Touch> fixedTouches_;
    bool fixedView_ = false;
    std::map<std::string, float, std::less<>> deviceAxes_;
    std::map<std::string, float, std::less<>> smoothed_;
    std::vector<AxisBinding> axes_;
    std::vector<ButtonBinding> buttons_;
    std::vector<Touch> touches_;
    Vector2 pointer_;
    bool mouseHeld_[3] = {}, mouseDown_[3] = {}, mouseUp_[3] = {};
};

}  // namespace engine
