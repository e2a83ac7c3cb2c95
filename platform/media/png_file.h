// Screenshots as PNG files: encoded in memory, then written as a new file (an existing file
// is never replaced) with every byte checked, so a full disk is a failure, never a
// screenshot reported as written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

// `pixels`: `width` x `height` of `channels` (3 or 4) bytes, top row first. The file is made
// new; with `claimed` it is the empty file made earlier to claim the name
// (ScreenCapture::CaptureNewScreenshot), filled only while it is still empty.
bool WritePngFile(const std::filesystem::path& file, int width, int height, int channels,
                  const uint8_t* pixels, bool claimed, std::string& error);

}  // namespace engine
