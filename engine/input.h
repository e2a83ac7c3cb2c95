// Input as the game sees it: keys by name, virtual axes and buttons, touches, the pointer.
// Edges ("went down this frame") hold for the whole frame in which they happened.
#pragma once

#include <string_view>

#include "engine/math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
    int fingerId = 0;
    Vector2 position;       // pixels from the bottom-left corner
    Vector2 deltaPosition;  // since the last frame
    TouchPhase phase = TouchPhase::Began;
};

namespace Input {

// Keys by name: "a", "p", "escape", "space", "left", "f9", "joystick button 9", ...
// Names are case-insensitive ("P" and "p" are the same key).
bool GetKey(std::string_view name);
bool GetKeyDown(std::string_view name);
bool GetKeyUp(std::string_view name);
bool anyKey();
bool anyKeyDown();

// Virtual axes ("Horizontal", "Vertical"), -1..1, smoothed; raw: without smoothing.
float GetAxis(std::string_view name);
float GetAxisRaw(std::string_view name);
// Virtual buttons ("Jump", "Fire2", "Cancel", ...).
bool GetButton(std::string_view name);
bool GetButtonDown(std::string_view name);
bool GetButtonUp(std::string_view name);

int touchCount();
// The i-th touch of this frame (0 <= i < touchCount()).
Touch GetTouch(int i);

// Pointer buttons: 0 primary, 1 secondary, 2 middle.
bool GetMouseButton(int button);
bool GetMouseButtonDown(int button);
bool GetMouseButtonUp(int button);
// Pixels from the bottom-left corner.
Vector2 mousePosition();

}  // namespace Input

namespace Screen {
// The drawable size in pixels.
int width();
int height();
}  // namespace Screen

}  // namespace engine
