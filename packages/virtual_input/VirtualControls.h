// The on-screen controls of the virtual input layer: one component per scene builds the
// controls of a layout (packages/virtual_input/TouchLayout.h) on a canvas of its own and
// turns the fingers on them into the layer's axes and buttons (VirtualInput.h).
//
// Every finger counts (multi-touch): a finger on a button holds it, also after sliding onto
// it from another one; a finger that goes down on a stick takes it and steers it until it
// lifts, wherever it wanders. A held control is lit. Axes driven by buttons move toward
// their value at `axisSpeed` per second (like keys), sticks are read as they stand.
//
// The controls show when a finger touches the screen and hide when the player drives with
// keys or a gamepad instead. On a touch screen (engine::Screen::touchScreen()), or with
// `startShown`, they are up from the first frame, so a phone player sees how to drive.
// Touches are read when the first reader asks: once per frame for ticks, once per fixed
// step for fixed ticks, each from the engine's own view of the touches for that reader.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "packages/virtual_input/TouchLayout.h"

namespace VirtualInput {

class VirtualControls final : public engine::Component {
  public:
    static void Reflect(engine::TypeBuilder<VirtualControls>& t);

    // The layout file under content/ and the layout in it.
    std::string layoutFile = "touch_controls.json";
    std::string layout = "car";
    bool startShown = false;
    float axisSpeed = 4;  // units per second a button-driven axis moves

    // ----- what the layer reads (this frame)
    // The summed value of the controls driving `axis`, -1..1, or 0.
    float Axis(std::string_view axis);
    bool Button(std::string_view button);
    bool ButtonDown(std::string_view button);
    bool ButtonUp(std::string_view button);
    // A key (lower-case name) held, or pressed this frame, by a button of the layout.
    bool Key(std::string_view key);
    bool KeyDown(std::string_view key);
    bool shown();

    // The live components, in the order they were switched on.
    static const std::vector<VirtualControls*>& live();

    // Where control `name` is on screen this frame (pixels, bottom-left origin); an empty
    // rectangle when the layout has no such control.
    engine::Rect ControlRect(std::string_view name);
    bool Held(std::string_view name);
    // Where a finger that went down on the middle of stick `name` reads `x` (and `y`), -1..1:
    // the screen point (pixels, bottom-left origin) for a scripted thumb.
    engine::Vector2 StickPoint(std::string_view name, float x, float y = 0);

    void Start() override;
    void Tick() override;
    void OnEnable() override;
    void OnDisable() override;
    void DumpState(engine::DumpWriter& out) const override;  // shown, held controls, axes

  private:
    // A control as placed and drawn.
    struct Control {
        ControlSpec spec;
        engine::Rect rect;
        engine::Ref<engine::ScreenTexture> face;
        engine::Ref<engine::RectLayout> knob;  // a stick's
    };
    // What the fingers do to a control, in one view.
    struct ControlState {
        bool held = false, wasHeld = false, pressed = false;
        int stickFinger = -1;    // the finger steering a stick, -1 for none
        engine::Vector2 stick;   // -1..1 each
        engine::Vector2 origin;  // a stick's middle while a finger holds it (screen pixels)
        engine::Vector2 knob;    // where its knob is drawn, pixels from the pad's centre
    };
    // The controls as one kind of reader sees them: ticks see this frame's fingers, fixed
    // ticks those since the last fixed step (the engine's two views of the touches), so a
    // press reaches each kind of reader exactly once.
    struct View {
        int64_t frame = -1;    // when it was last brought up to date
        double stepTime = -1;  // and, for the fixed-step view, which step
        std::vector<ControlState> controls;
        // The control each finger down was on last time: an index, kOnNothing or kOnStick.
        std::map<int, int> fingers;
        std::map<std::string, float, std::less<>> axes;  // button-driven axes, smoothed
    };
    static constexpr int kOnNothing = -1, kOnStick = -2;

    // The view of the current reader, brought up to date once per frame or fixed step.
    View& Current();
    void Refresh(View& view, float dt);
    void Build();
    void PlaceAll();
    void ReadTouches(View& view) const;
    void SmoothAxes(View& view, float dt) const;
    void UpdateShown();
    void Paint();
    int Find(std::string_view name) const;       // an index, or kOnNothing
    int ControlAt(engine::Vector2 point) const;  // the topmost, or kOnNothing
    static void ReadStick(const Control& c, ControlState& stick, const engine::Touch& touch);
    engine::Vector2 StickOrigin(const View& view, int stick, const engine::Touch& t) const;
    // Pixels from a stick's middle to a full reading, across and up.
    static engine::Vector2 StickReach(const Control& c);
    bool AnyButton(std::string_view button, bool (*test)(const ControlState&),
                   std::string ControlSpec::*by = &ControlSpec::button);

    bool built_ = false, shown_ = false;
    int placedWidth_ = 0, placedHeight_ = 0;
    float placedPpm_ = 0;
    std::vector<Control> controls_;
    View frameView_, stepView_;
    engine::Ref<engine::SceneObject> canvas_;
};

}  // namespace VirtualInput
