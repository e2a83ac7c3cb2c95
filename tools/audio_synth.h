// The game's generated sounds: an engine loop, a tyre-skid loop, a win and a lose sting, a
// button click and a hover blip, a checkpoint chime, a knock and a splash, synthesised from
// sines and noise so that no recording is needed, and the WAV writer that stores them
// under content/audio/.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace audiogen {

// Every sound is mono 16-bit PCM at this rate.
inline constexpr int kSampleRate = 22050;

// Samples in -1..1 at kSampleRate.
using Wave = std::vector<float>;

// One second of a low engine note: a 45 Hz fundamental and a few of its harmonics, with a
// firing pulse on the amplitude. Every partial completes a whole number of cycles in the
// clip, so it loops without a seam; the car bends its pitch with the speed.
Wave EngineLoop();
// One second of tyre squeal: a high note with a vibrato and overtones over smoothed noise,
// looping without a seam like the engine; the keyboard car sets its volume by the slide.
Wave SkidLoop();
// A rising major arpeggio of bell-like notes, about 1.4 s.
Wave WinSting();
// A falling minor line with a long last note, about 1.6 s.
Wave LoseSting();
// A 30 ms tick for buttons.
Wave Click();
// Two quick bright notes for a checkpoint passed (and the bell prop), about 0.5 s.
Wave Chime();
// A short hollow knock for a cone or crate driven into, about 0.18 s.
Wave Knock();
// A falling rush of noise for a splash into the water before a respawn, about 0.7 s.
Wave Splash();
// A 20 ms high blip for a pointer coming onto a button.
Wave Hover();

// Rounds to 16-bit samples (clamped to the 16-bit range).
std::vector<int16_t> ToPcm16(const Wave& wave);
// A RIFF / WAVE file of mono 16-bit PCM at kSampleRate.
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples);

struct Sound {
    std::string fileName;  // under content/audio/
    Wave (*make)();
};
// Every generated sound with its file name.
const std::vector<Sound>& AllSounds();

// Writes every sound into `directory` (created if missing); false with a message on
// stderr when a file cannot be written.
bool WriteAll(const std::filesystem::path& directory);

}  // namespace audiogen
