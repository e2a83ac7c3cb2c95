// SDL's keyboard, mouse, multi-touch and game controllers fed into the engine's input
// state (and, when recording, into the runner's input format, so a drive replays headless).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "engine/input.h"
#include "engine/screen.h"

union SDL_Event;
struct _SDL_GameController;

namespace engine {
class InputState;
class InputRecorder;
}  // namespace engine

namespace sdl {

// The game's name of an SDL key ("a", "escape", "left", "f9", "left shift", "[4]");
// "" for keys the game has no name for.
std::string KeyName(int32_t sdlKeycode);

// Controller buttons as the game names them: "joystick button N" with N from this table.
// Sticks and triggers feed "joystick axis 0".."joystick axis 5" (left x, left y, right x,
// right y, left trigger, right trigger; y positive downward as the stick reports it).
int ControllerButtonNumber(int sdlButton);

class Devices {
  public:
    explicit Devices(engine::InputState& input);
    ~Devices();

    void SetRecorder(engine::InputRecorder* recorder) { recorder_ = recorder; }
    // Sizes for converting positions: the window in points and its drawable in pixels.
    void SetScreen(int pointsW, int pointsH, int pixelsW, int pixelsH);

    // Reads every waiting SDL event; `frame` is the frame these events belong to (for
    // recording). Returns false once the window has been asked to close.
    bool Pump(int64_t frame);
    // One event (Pump calls it; tests feed events directly).
    void Handle(const SDL_Event& event);

    // The app's life on a phone, as SDL reports it.
    enum class AppEvent { EnteringBackground, EnteredForeground, LowMemory };
    void SetAppHandler(std::function<void(AppEvent)> handler) { app_ = std::move(handler); }
    // Lets go of everything held: keys and buttons go up, fingers end (an ended phase where
    // each last was: the system sends no lift), so no pedal or key stays down when the
    // window loses focus or the app goes away.
    void ReleaseAll();

    // Events first seen by someone else (the developer overlay); true swallows the event.
    void SetObserver(std::function<bool(const SDL_Event&)> observer) {
        observer_ = std::move(observer);
    }
    // While a text field has the keyboard: SDL's text input is on (typed characters, and the
    // on-screen keyboard on a phone, placed clear of `guiRect`, the field in GUI pixels), and
    // held editing keys (backspace, delete, the arrows, home, end) repeat.
    void SetTextInput(bool on, const engine::Rect& guiRect);
    bool textInput() const { return textInput_; }

    bool closeRequested() const { return closeRequested_; }
    bool resized() const { return resized_; }
    void ClearResized() { resized_ = false; }
    int controllerCount() const { return static_cast<int>(controllers_.size()); }

  private:
    void Key(const std::string& name, bool down);
    void Axis(const std::string& name, float value);
    void Touch(int finger, engine::TouchPhase phase, engine::Vector2 at);
    void Pointer(engine::Vector2 at);
    void App(AppEvent event);
    void MouseButton(int button, bool down, engine::Vector2 at);
    int FingerId(int64_t sdlFinger, bool allocate);
    engine::Vector2 FromPoints(int x, int y) const;

    engine::InputState& input_;
    engine::InputRecorder* recorder_ = nullptr;
    int64_t frame_ = 0;
    std::function<bool(const SDL_Event&)> observer_;
    std::function<void(AppEvent)> app_;
    std::set<std::string> held_;               // keys and buttons down, by the game's name
    std::map<int, engine::Vector2> touching_;  // the game's finger ids down, where they are
    std::map<int32_t, _SDL_GameController*> controllers_;  // by joystick instance id
    std::map<int64_t, int> fingers_;  // SDL finger ids to the game's small finger ids
    bool mouseFinger_ = false;        // the primary mouse button is held as a finger
    int mouseFingerId_ = -1;
    float scaleX_ = 1, scaleY_ = 1;
    int pixelsW_ = 1280, pixelsH_ = 720;
    bool closeRequested_ = false, resized_ = false;
    bool textInput_ = false;
};

}  // namespace sdl
