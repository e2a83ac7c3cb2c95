// Decoding sound files into clips: WAV (RIFF PCM 8/16/24/32-bit, 32-bit float) by our own
// reader, Ogg Vorbis through the reference decoder (libvorbisfile). Bad or truncated data
// is an error, never a crash; both readers are fuzzed (tests/fuzz).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/audio.h"

namespace engine {

// The most samples (all channels) a decoded clip may hold: 2^26, over eleven minutes of
// 48 kHz stereo.
constexpr size_t kMaxClipSamples = size_t{1} << 26;

// Decodes `bytes` (a whole .wav or .ogg file, told apart by its first bytes) into a clip
// called `name`; nullptr with `error` set when it cannot.
std::shared_ptr<const AudioClip> DecodeAudio(std::span<const uint8_t> bytes, std::string name,
                                             std::string& error);
std::shared_ptr<const AudioClip> DecodeWav(std::span<const uint8_t> bytes, std::string name,
                                           std::string& error);
std::shared_ptr<const AudioClip> DecodeOgg(std::span<const uint8_t> bytes, std::string name,
                                           std::string& error);

}  // namespace engine
