// Decoding sound files into clips: WAV (RIFF PCM 8/16/24/32-bit, 32-bit float) by our own
// reader, Ogg Vorbis through stb_vorbis. Bad or truncated data is an error, never a crash.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/audio.h"

namespace engine {

// Decodes `bytes` (a whole .wav or .ogg file, told apart by its first bytes) into a clip
// called `name`; nullptr with `error` set when it cannot.
std::shared_ptr<const AudioClip> DecodeAudio(std::span<const uint8_t> bytes, std::string name,
                                             std::string& error);
std::shared_ptr<const AudioClip> DecodeWav(std::span<const uint8_t> bytes, std::string name,
                                           std::string& error);
std::shared_ptr<const AudioClip> DecodeOgg(std::span<const uint8_t> bytes, std::string name,
                                           std::string& error);

}  // namespace engine
