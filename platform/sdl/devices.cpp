// SDL input devices to the engine's input state.
#include "platform/sdl/devices.h"

#include <SDL.h>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "platform/core/input_state.h"
#include "platform/headless/input_script.h"

namespace sdl {
using engine::TouchPhase;
using engine::Vector2;

namespace {

// Translates SDL events into the engine's input state: key and button names, axis values, finger
// ids and positions with y pointing up. Pump polls the queue, lets the observer take an event
// first and passes the rest to Handle, which converts them and calls Key, Axis, Touch or Pointer.
// Those four update the engine and, when a recorder is set, write the same step under the current
// frame number. held_, touching_ and fingers_ remember what is down so that ReleaseAll can end it.
// SetScreen has to be kept up to date, since positions are converted with its sizes.
struct NamedKey {
    SDL_Keycode key;
    const char* name;
};

constexpr NamedKey kKeys[] = {
    {SDLK_ESCAPE, "escape"},
    {SDLK_AC_BACK, "escape"},    // a phone's back key
    {SDLK_MENU, "menu"},         // a phone's menu key
    {SDLK_APPLICATION, "menu"},  // a keyboard's menu key
    {SDLK_SPACE, "space"},
    {SDLK_RETURN, "return"},
    {SDLK_KP_ENTER, "enter"},
    {SDLK_TAB, "tab"},
    {SDLK_BACKSPACE, "backspace"},
    {SDLK_DELETE, "delete"},
    {SDLK_INSERT, "insert"},
    {SDLK_HOME, "home"},
    {SDLK_END, "end"},
    {SDLK_PAGEUP, "page up"},
    {SDLK_PAGEDOWN, "page down"},
    {SDLK_LEFT, "left"},
    {SDLK_RIGHT, "right"},
    {SDLK_UP, "up"},
    {SDLK_DOWN, "down"},
    {SDLK_LSHIFT, "left shift"},
    {SDLK_RSHIFT, "right shift"},
    {SDLK_LCTRL, "left ctrl"},
    {SDLK_RCTRL, "right ctrl"},
    {SDLK_LALT, "left alt"},
    {SDLK_RALT, "right alt"},
    {SDLK_KP_PLUS, "[+]"},
    {SDLK_KP_MINUS, "[-]"},
    {SDLK_KP_MULTIPLY, "[*]"},
    {SDLK_KP_DIVIDE, "[/]"},
    {SDLK_KP_PERIOD, "[.]"},
};

// Our numbering of pad buttons: face buttons, shoulders, stick clicks, then start and back.
constexpr struct {
    SDL_GameControllerButton button;
    int number;
} kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, 0},
    {SDL_CONTROLLER_BUTTON_B, 1},
    {SDL_CONTROLLER_BUTTON_X, 2},
    {SDL_CONTROLLER_BUTTON_Y, 3},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 4},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 5},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 8},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 9},
    {SDL_CONTROLLER_BUTTON_START, 10},
    {SDL_CONTROLLER_BUTTON_BACK, 11},
    {SDL_CONTROLLER_BUTTON_GUIDE, 12},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 13},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 14},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 15},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 16},
};

// Keys a text field acts on again while they are held.
bool RepeatsInTextFields(const std::string& name) {
    return name == "backspace" || name == "delete" || name == "left" || name == "right" ||
           name == "home" || name == "end";
}

const char* PhaseName(TouchPhase p) {
    switch (p) {
        case TouchPhase::Began:
            return "began";
        case TouchPhase::Moved:
            return "moved";
        case TouchPhase::Ended:
            return "ended";
        default:
            return "cancelled";
    }
}

}  // namespace

std::string KeyName(int32_t key) {
    // SDL's codes for letters and digits are their ASCII characters, so the code itself is the
    // name.
    if ((key >= SDLK_a && key <= SDLK_z) || (key >= SDLK_0 && key <= SDLK_9))
        return std::string(1, static_cast<char>(key));
    // Relies on SDL numbering F1 to F12 in a row: SDLK_F9 - SDLK_F1 + 1 is 9, giving "f9".
    if (key >= SDLK_F1 && key <= SDLK_F12) return "f" + std::to_string(key - SDLK_F1 + 1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return "[" + std::to_string(key - SDLK_KP_1 + 1) + "]";
    // SDL puts keypad 0 after keypad 9, so it falls outside the range above.
    if (key == SDLK_KP_0) return "[0]";
    for (const NamedKey& k : kKeys)
        if (k.key == key) return k.name;
    // Punctuation keys are named by their character.
    if (key > ' ' && key < 127) return std::string(1, static_cast<char>(key));
    return "";
}

int ControllerButtonNumber(int sdlButton) {
    for (const auto& b : kPadButtons)
        if (b.button == sdlButton) return b.number;
    // -1 marks a button without a number, which Handle drops.
    return -1;
}

Devices::Devices(engine::InputState& input) : input_(input) {
    // SDL starts with text input on where there is a keyboard; the game turns it on only
    // for a text field, so a phone's on-screen keyboard stays away until one is tapped.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
}

void Devices::SetTextInput(bool on, const engine::Rect& guiRect) {
    // Without SDL video the flag is still kept, so Handle lets editing keys repeat even when no
    // SDL text input runs.
    bool video = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (on != textInput_) {
        textInput_ = on;
        if (video) on ? SDL_StartTextInput() : SDL_StopTextInput();
    }
    // Sent on each call while on, not just at the switch, so the on-screen keyboard can follow a
    // moving field. SDL wants window points: at a scale of 2, a field at x 300 is sent as 150.
    if (on && video) {
        SDL_Rect r{static_cast<int>(guiRect.x / scaleX_), static_cast<int>(guiRect.y / scaleY_),
                   static_cast<int>(guiRect.width / scaleX_),
                   static_cast<int>(guiRect.height / scaleY_)};
        SDL_SetTextInputRect(&r);
    }
}

// The pads have to be closed while SDL's controller subsystem is still up, so this object has to
// go before the Window, whose destructor shuts that subsystem down.
Devices::~Devices() {
    for (auto& [id, pad] : controllers_)
        SDL_GameControllerClose(pad);
}

void Devices::SetScreen(int pointsW, int pointsH, int pixelsW, int pixelsH) {
    // Pixels per point: 2560 pixels across 1280 points give 2. A width or height of zero points
    // falls back to 1 instead of dividing by zero.
    scaleX_ = pointsW > 0 ? static_cast<float>(pixelsW) / static_cast<float>(pointsW) : 1;
    scaleY_ = pointsH > 0 ? static_cast<float>(pixelsH) / static_cast<float>(pointsH) : 1;
    pixelsW_ = pixelsW, pixelsH_ = pixelsH;
}

// SDL counts y from the top, the game from the bottom. With 1440 pixels of height and a scale of
// 2, y 100 becomes 1440 - 200 = 1240.
Vector2 Devices::FromPoints(int x, int y) const {
    return {static_cast<float>(x) * scaleX_,
            static_cast<float>(pixelsH_) - static_cast<float>(y) * scaleY_};
}

bool Devices::Pump(int64_t frame) {
    // Set before polling, because the recorder stamps what Handle produces with it.
    frame_ = frame;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (!observer_ || !observer_(event)) Handle(event);
    // closeRequested_ is never cleared, so once a quit was seen, later calls return false too.
    return !closeRequested_;
}

void Devices::Key(const std::string& name, bool down) {
    if (down) {
        input_.KeyDown(name);
        held_.insert(name);
    } else {
        input_.KeyUp(name);
        held_.erase(name);
    }
    if (recorder_) recorder_->Write(frame_, {{down ? "down" : "up", name}});
}

void Devices::Axis(const std::string& name, float value) {
    input_.SetDeviceAxis(name, value);
    if (recorder_) recorder_->Write(frame_, {{"axis", name}, {"value", value}});
}

void Devices::Touch(int finger, TouchPhase phase, Vector2 at) {
    input_.TouchEvent(finger, phase, at);
    // touching_ keeps the last position of a finger that is down, which is where ReleaseAll ends
    // it.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
        touching_.erase(finger);
    else
        touching_[finger] = at;
    if (recorder_)
        recorder_->Write(
            frame_, {{"touch", finger}, {"phase", PhaseName(phase)}, {"x", at.x}, {"y", at.y}});
}

void Devices::Pointer(Vector2 at) {
    input_.PointerMove(at);
    if (recorder_) recorder_->Write(frame_, {{"pointer", {at.x, at.y}}});
}

// The game's finger ids are small numbers, reused once a finger lifts.
int Devices::FingerId(int64_t sdlFinger, bool allocate) {
    auto it = fingers_.find(sdlFinger);
    if (it != fingers_.end()) return it->second;
    // An unknown finger gets -1 unless it is just going down; this drops motion and lifts that
    // arrive after ReleaseAll forgot the finger.
    if (!allocate) return -1;
    auto taken = [&](int id) {
        for (auto& [finger, id_] : fingers_)
            if (id_ == id) return true;
        return false;
    };
    // Takes the lowest free number: with 0 and 2 in use, the next finger is 1.
    int id = 0;
    while (taken(id))
        ++id;
    fingers_[sdlFinger] = id;
    return id;
}

// The mouse stands in for one finger: the primary button is a touch while held.
void Devices::MouseButton(int button, bool down, Vector2 at) {
    // The pointer moves first, so the press is seen at the place of the click.
    Pointer(at);
    Key("mouse " + std::to_string(button), down);
    if (button != 0) return;
    // The mouse takes its id from the same map as real fingers, so the two do not share a number.
    constexpr int64_t kMouseFinger = -1;
    // mouseFinger_ keeps began and ended in pairs: a button release after ReleaseAll ends no
    // second touch.
    if (down && !mouseFinger_) {
        mouseFinger_ = true;
        mouseFingerId_ = FingerId(kMouseFinger, true);
        Touch(mouseFingerId_, TouchPhase::Began, at);
    } else if (!down && mouseFinger_) {
        mouseFinger_ = false;
        Touch(mouseFingerId_, TouchPhase::Ended, at);
        fingers_.erase(kMouseFinger);
    }
}

void Devices::ReleaseAll() {
    // Loops over copies, since Key and Touch erase from held_ and touching_ and would invalidate
    // the iterators.
    for (const std::string& name : std::set<std::string>(held_))
        Key(name, false);
    for (const auto& [finger, at] : std::map<int, Vector2>(touching_))
        Touch(finger, TouchPhase::Ended, at);
    // With the map empty, a finger still on the glass is ignored until it goes down anew.
    fingers_.clear();
    mouseFinger_ = false;
    mouseFingerId_ = -1;
}

void Devices::App(AppEvent event) {
    if (app_) app_(event);
}

void Devices::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            closeRequested_ = true;
            break;
        case SDL_WINDOWEVENT:
            // A turned phone or a resized window: the game lays its screen out again.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resized_ = true;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAll();
            break;
        // A phone's app lifecycle. A system gesture or another app taking over sends no
        // lift for the fingers that were down: they end where they were, as if lifted, so
        // whatever reads lifts (a latched pedal) lets go.
        case SDL_APP_WILLENTERBACKGROUND:
            // Released first, so the app's handler runs with nothing held any more.
            ReleaseAll();
            App(AppEvent::EnteringBackground);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            App(AppEvent::EnteredForeground);
            break;
        case SDL_APP_LOWMEMORY:
            App(AppEvent::LowMemory);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            std::string name = KeyName(e.key.keysym.sym);
            // An auto-repeat is no new press; while a field is edited it reaches the GUI as
            // one more key event (the key is held, so no key goes down again).
            if (e.key.repeat && !(textInput_ && RepeatsInTextFields(name))) break;
            if (!name.empty()) Key(name, e.type == SDL_KEYDOWN);
            break;
        }
        case SDL_TEXTINPUT:
            input_.TextInput(e.text.text);
            if (recorder_) recorder_->Write(frame_, {{"text", e.text.text}});
            break;
        case SDL_MOUSEMOTION:
            Pointer(FromPoints(e.motion.x, e.motion.y));
            // SDL also reports a real finger as mouse motion; that finger's own events already
            // move its touch.
            if (mouseFinger_ && e.motion.which != SDL_TOUCH_MOUSEID)
                Touch(mouseFingerId_, TouchPhase::Moved, FromPoints(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int button = e.button.button == SDL_BUTTON_LEFT     ? 0
                         : e.button.button == SDL_BUTTON_RIGHT  ? 1
                         : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                : -1;
            // Side buttons have no number in the game.
            if (button < 0) break;
            Vector2 at = FromPoints(e.button.x, e.button.y);
            // A real finger already reports itself; SDL's copy of it only moves the pointer.
            if (e.button.which == SDL_TOUCH_MOUSEID) {
                Pointer(at);
                Key("mouse " + std::to_string(button), e.type == SDL_MOUSEBUTTONDOWN);
            } else {
                MouseButton(button, e.type == SDL_MOUSEBUTTONDOWN, at);
            }
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions come as fractions of the window from the top left: y 0.25 on 1440
            // pixels becomes 0.75 * 1440 = 1080 from the bottom.
            Vector2 at{e.tfinger.x * static_cast<float>(pixelsW_),
                       (1 - e.tfinger.y) * static_cast<float>(pixelsH_)};
            int id = FingerId(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
            if (id < 0) break;
            TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                               : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
            Touch(id, phase, at);
            // Frees the number for the next finger, after Touch has used it.
            if (phase == TouchPhase::Ended) fingers_.erase(e.tfinger.fingerId);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // Here "which" is a device index, but on removal it is the instance id, so the map is
            // keyed by the id read from the opened pad.
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
                controllers_[id] = pad;
                engine::Log::Info("game controller connected: {}", SDL_GameControllerName(pad));
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (auto it = controllers_.find(e.cdevice.which); it != controllers_.end()) {
                SDL_GameControllerClose(it->second);
                controllers_.erase(it);
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (int n = ControllerButtonNumber(e.cbutton.button); n >= 0)
                Key("joystick button " + std::to_string(n), e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION:
            // SDL's range of -32768 to 32767 is brought to about -1 to 1; 16384 gives about 0.5.
            Axis("joystick axis " + std::to_string(e.caxis.axis),
                 static_cast<float>(e.caxis.value) / 32767.0f);
            break;
        default:
            break;
    }
}

}  // namespace sdl
