// Input as the game sees it: keys by name, virtual axes and buttons, touches, the pointer.
// Edges ("went down this frame") hold for the whole frame in which they happened. Inside a
// fixed step they are the edges since the last fixed step: each one reaches exactly one
// step, also from a frame that had none.
#pragma once

#include <string>
#include <string_view>

#include "engine/math.h"
#include "engine/screen.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
    int fingerId = 0;
    Vector2 position;       // pixels from the bottom-left corner
    Vector2 deltaPosition;  // since the last frame
    TouchPhase phase = TouchPhase::Began;
};

// Keys by code; each has the name GetKey(name) takes (KeyName). Letters, digits, function
// keys and joystick buttons run in order, so `KeyCode(int(KeyCode::F1) + 8)` is F9.
enum class KeyCode {
    None,
    // clang-format off
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,  // "a".."z"
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,  // "0".."9"
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,  // "f1".."f12"
    // clang-format on
    UpArrow,          // "up"
    DownArrow,        // "down"
    LeftArrow,        // "left"
    RightArrow,       // "right"
    Space,            // "space"
    Return,           // "return"
    Escape,           // "escape" (also Android's back key)
    Backspace,        // "backspace"
    Delete,           // "delete"
    Tab,              // "tab"
    Home,             // "home"
    End,              // "end"
    LeftShift,        // "left shift"
    RightShift,       // "right shift"
    LeftControl,      // "left ctrl"
    RightControl,     // "right ctrl"
    LeftAlt,          // "left alt"
    RightAlt,         // "right alt"
    Menu,             // "menu" (Android's menu key)
    Mouse0,           // "mouse 0", the primary pointer button
    Mouse1,           // "mouse 1"
    Mouse2,           // "mouse 2"
    JoystickButton0,  // "joystick button 0" .. "joystick button 19"
    JoystickButton19 = JoystickButton0 + 19,
};

// The name of a key ("left shift", "f9", "joystick button 8"); "" for None.
std::string KeyName(KeyCode key);

namespace Input {

// Keys by name: "a", "p", "escape", "space", "left", "f9", "joystick button 9", ...
// Names are case-insensitive ("P" and "p" are the same key).
bool GetKey(std::string_view name);
bool GetKeyDown(std::string_view name);
bool GetKeyUp(std::string_view name);
bool GetKey(KeyCode key);
bool GetKeyDown(KeyCode key);
bool GetKeyUp(KeyCode key);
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
// The i-th touch of this frame (0 <= i < touchCount()); inside a fixed step, of the touches
// since the last one (a touch whose end no step has seen yet is still there, ended).
Touch GetTouch(int i);

// Pointer buttons: 0 primary, 1 secondary, 2 middle.
bool GetMouseButton(int button);
bool GetMouseButtonDown(int button);
bool GetMouseButtonUp(int button);
// Pixels from the bottom-left corner.
Vector2 mousePosition();

}  // namespace Input

}  // namespace engine
