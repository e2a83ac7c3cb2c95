// The virtual input layer: named axes ("Horizontal", "Vertical", -1..1) and buttons
// ("reset") that read the same on every device. On a desktop they come from the engine's
// bindings (keys and gamepads, content/input.json); on a touch screen from the on-screen
// controls of a VirtualControls component in the scene. Both feed every name at once: an
// axis reads whichever source is further from 0, a button is held when either holds it.
//
// Reading rules the game relies on:
// - axes are -1..1, 0 when nothing drives them; they hold a level, so reading them in a
//   fixed tick is safe;
// - GetButtonDown is true during the whole frame in which the press happened (a tap that
//   begins and ends inside one frame too); read in a fixed tick, it is true in the first
//   physics step after the press, as the engine's own key edges are, so a press in a frame
//   that has no physics step is not lost.
//
// On-screen controls are sized in millimetres. The layer converts with the screen's dots
// per inch (engine::Screen::dpi(), which the platform feeds); when the platform does not
// know it, a screen is taken to be 160 dpi at 720 pixels high and proportionally denser
// when it is higher, so a control keeps its share of the screen on any window.
#pragma once

#include <string_view>

#include "engine/input.h"

namespace VirtualInput {

// A key held, or pressed during this frame (in a fixed tick: since the last physics step),
// on the keyboard or by an on-screen button that stands for it.
bool GetKey(engine::KeyCode key);
bool GetKeyDown(engine::KeyCode key);

// The dots per inch used when the platform reports none, at the reference height.
inline constexpr float kFallbackDpi = 160;
inline constexpr float kFallbackReferenceHeight = 720;  // pixels, the screen's shorter side
inline constexpr float kMillimetresPerInch = 25.4f;

// -1..1: the on-screen controls or the engine's axis of that name, whichever is further
// from 0.
float GetAxis(std::string_view name);
// Whether GetAxis(name) gives the on-screen controls' reading (thumbs, not keys or a pad).
bool AxisByTouch(std::string_view name);
// Held this frame: an on-screen button or a bound key.
bool GetButton(std::string_view name);
// Pressed (or released) during this frame; in a fixed tick, since the last physics step.
bool GetButtonDown(std::string_view name);
bool GetButtonUp(std::string_view name);

// The dots per inch the layer sizes controls with: the platform's, or the fallback above.
float dpi();
// Screen pixels per millimetre at dpi().
float PixelsPerMillimetre();

}  // namespace VirtualInput
