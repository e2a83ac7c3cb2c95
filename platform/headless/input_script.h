// Scripted input: JSON lines, each an input event at a frame. The runner plays them; the
// windowed game records what the player does in the same format (--record).
//
//   {"frame": 10, "down": "up"}                   key or button goes down ("joystick button 9")
//   {"frame": 40, "up": "up"}                     ... and up
//   {"frame": 12, "press": "p"}                   down at 12, up at 13
//   {"frame": 5, "axis": "Horizontal", "value": -1}   a device axis (stick) value, kept
//   {"frame": 3, "touch": 0, "phase": "began", "x": 100, "y": 50}  (pixels, bottom-left)
//   {"frame": 3, "pointer": [640, 360]}           pointer moves (pixels, bottom-left)
//   {"frame": 3, "click": [640, 360]}             primary button down at 3, up at 4, there
//   {"frame": 3, "click": "Canvas/Play"}          ... on the middle of that widget
//   {"frame": 7, "text": "Ann"}                   characters typed (into a text field)
//
// Lines starting with "#" and blank lines are skipped.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math.h"

namespace engine {

class InputState;
class SceneObject;

class InputScript {
  public:
    // Reads a script; false with `error` set ("file:line: what") on bad input.
    bool Load(const std::filesystem::path& file, std::string& error);
    bool Parse(const std::string& text, const std::string& name, std::string& error);

    // Feeds the events of `frame` (and releases of earlier presses and clicks).
    void Apply(int64_t frame, InputState& input);
    int64_t lastFrame() const { return lastFrame_; }

    // Finds the screen point (bottom-left pixels) of a widget for clicks by path; the UI
    // backend sets it. Without one, a click by path is an error line and does nothing.
    static void SetWidgetLocator(std::function<std::optional<Vector2>(SceneObject&)> locate);

  private:
    std::multimap<int64_t, nlohmann::json> events_;
    int64_t lastFrame_ = 0;
};

// Writes what the player does as script lines, frame by frame.
class InputRecorder {
  public:
    explicit InputRecorder(const std::filesystem::path& file);
    bool ok() const { return ok_; }
    void Write(int64_t frame, nlohmann::json event);

  private:
    std::FILE* out_ = nullptr;
    bool ok_ = false;

  public:
    ~InputRecorder();
};

}  // namespace engine
