// Screen capture: the finished frame (before it is presented) read back and written as PNG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gl {

// RGBA pixels of the screen's back buffer, top row first.
std::vector<uint8_t> ReadScreen(int width, int height);

// Writes the back buffer to `file` as PNG, each pixel `superSize` x `superSize` times, as
// engine::WritePngFile does (a new file, or the empty file of a claimed name); false with
// `error` set when it cannot.
bool CaptureScreen(int width, int height, const std::filesystem::path& file, std::string& error,
                   int superSize = 1, bool claimed = false);

}  // namespace gl
