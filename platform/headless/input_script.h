// Scripted input: JSON lines, each an input event at a frame. The runner plays them; the
// windowed game records what the player does in the same format (--record).
//
//   {"frame": 10, "down": "up"}                   key or button goes down ("joystick button 9")
//   {"frame": 40, "up": "up"}                     ... and up
//   {"frame": 12, "press": "p"}                   down at 12, up at 13
//   {"frame": 5, "axis": "Horizontal", "value": -1}   a device axis (stick) value, kept
//   {"frame": 3, "touch": 0, "phase": "began", "x": 100, "y": 50}  (pixels, bottom-left)
//   {"frame": 3, "pointer": [640, 360]}           pointer moves (pixels, bottom-left)
//   {"frame": 3, "click": [640, 360]}             primary button down and up there, in frame 3
//   {"frame": 3, "click": "Canvas/Play"}          ... on the middle of that widget
//   {"frame": 7, "text": "Ann"}                   characters typed (into a text field)
//
// Lines starting with "#" and blank lines are skipped. Key and button names are those of
// engine/input.h, axes those of content/input.json or "joystick axis 0".."joystick axis 5",
// finger ids 0..9; anything else is an error naming the line.
#pragma once

#include <cstdint>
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
    // Reads a script (added to any read before); false with `error` set ("file:line: what")
    // on bad input, and nothing of it is kept.
    bool Load(const std::filesystem::path& file, std::string& error);
    bool Parse(std::string text, const std::string& name, std::string& error);
    // Whether every axis the script moves is one of `input`'s (once the bindings are read).
    bool CheckAxes(const InputState& input, std::string& error) const;

    // Feeds the events of `frame` (and releases of earlier presses), in file order.
    void Apply(int64_t frame, InputState& input);
    int64_t lastFrame() const { return lastFrame_; }

    // Finds the screen point (bottom-left pixels) of a widget for clicks by path; the UI
    // backend sets it. Without one, a click by path is an error line and does nothing.
    static void SetWidgetLocator(std::function<std::optional<Vector2>(SceneObject&)> locate);

  private:
    void ApplyEvent(int64_t frame, const nlohmann::json& e, InputState& input);
    // A checked line of `text_`, read again when its frame comes: a long script costs its
    // text and 16 bytes a line, not a parsed document per event.
    struct Line {
        int64_t frame;
        uint32_t offset, length;
    };
    std::string text_;         // every script read, one after another
    std::vector<Line> lines_;  // by frame, in the order read within a frame
    // Each axis moved, and the first line moving it (file, line number).
    std::map<std::string, std::pair<std::string, int>> axes_;
    std::multimap<int64_t, std::string> releases_;  // keys up at a frame, after a press
    int64_t lastFrame_ = 0;
};

// Writes what the player does as script lines, frame by frame, into a new file (an
// existing one only with `replace`). A write the disk refuses stops the recording with one
// error line; what was written before stays a readable script.
class InputRecorder {
  public:
    InputRecorder(const std::filesystem::path& file, bool replace = false);
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;
    bool ok() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }
    void Write(int64_t frame, nlohmann::json event);
    // Flushes the recording to disk and closes it; false with `error()` when any of it was
    // lost (a full disk stopped it, or the flush failed).
    bool Finish();

  private:
    void Stop();
    std::filesystem::path file_;
    std::string error_;  // before fd_: opening sets it
    int fd_ = -1;
    int64_t written_ = 0;  // bytes of whole lines
    bool lost_ = false;    // a write or the flush failed
};

}  // namespace engine
