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
// keys or a gamepad instead, unless `startShown` brings them up from the first frame.
// Touches are read once per frame, before the first reader asks (fixed ticks included).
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
    bool shown();

    // The live components, in the order they were switched on.
    static const std::vector<VirtualControls*>& live();

    // Where control `name` is on screen this frame (pixels, bottom-left origin); an empty
    // rectangle when the layout has no such control.
    engine::Rect ControlRect(std::string_view name);
    bool Held(std::string_view name);

    void Start() override;
    void Tick() override;
    void OnEnable() override;
    void OnDisable() override;
    void DumpState(engine::DumpWriter& out) const override;  // shown, held controls, axes

  private:
    struct Control {
        ControlSpec spec;
        engine::Rect rect;
        bool held = false, wasHeld = false, pressed = false;
        int stickFinger = -1;   // the finger steering a stick, -1 for none
        engine::Vector2 stick;  // -1..1 each
        engine::Ref<engine::ScreenTexture> face;
        engine::Ref<engine::RectLayout> knob;  // a stick's
    };

    // Reads this frame's touches once; every query calls it first.
    void Refresh();
    void Build();
    void PlaceAll();
    void ReadTouches();
    void SmoothAxes(float dt);
    void UpdateShown();
    void Paint();
    Control* Find(std::string_view name);
    int ControlAt(engine::Vector2 point) const;  // the topmost, or kOnNothing
    void ReadStick(Control& stick, const engine::Touch& touch);

    bool built_ = false, shown_ = false;
    int64_t refreshedFrame_ = -1;
    int placedWidth_ = 0, placedHeight_ = 0;
    float placedPpm_ = 0;
    std::vector<Control> controls_;
    // The control each finger down was on last frame: an index, kOnNothing or kOnStick.
    static constexpr int kOnNothing = -1, kOnStick = -2;
    std::map<int, int> fingers_;
    std::map<std::string, float, std::less<>> axes_;
    engine::Ref<engine::SceneObject> canvas_;
};

}  // namespace VirtualInput
