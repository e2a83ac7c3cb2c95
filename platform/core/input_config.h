// The virtual axes and buttons from content/input.json:
//
//   {"axes": [{"name": "Horizontal", "negative": ["left", "a"], "positive": ["right", "d"],
//              "deviceAxis": "joystick axis 0", "invertDevice": false,
//              "gravity": 3, "sensitivity": 3, "deadZone": 0.19, "snap": true}],
//    "buttons": [{"name": "Jump", "keys": ["space", "joystick button 0"]}]}
//
// Only "name" and the key lists are required; the rest take the defaults of AxisBinding.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/input_state.h"

namespace engine {

// Reads the file into `input`'s bindings; on bad data returns false with `error` set
// ("file: axes[1]: what is wrong") and leaves the bindings as they were.
bool LoadInputConfig(const std::filesystem::path& file, InputState& input, std::string& error);

}  // namespace engine
