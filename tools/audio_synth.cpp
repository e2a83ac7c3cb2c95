// Synthesis of the game's sounds and the WAV writer.
#include "tools/audio_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <span>

namespace audiogen {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Sounds are scaled so that their loudest sample sits here, leaving headroom.
constexpr float kPeak = 0.8f;

int SamplesFor(double seconds) {
    return static_cast<int>(std::lround(seconds * kSampleRate));
}

void Normalise(Wave& wave) {
    float peak = 0;
    for (float s : wave)
        peak = std::max(peak, std::abs(s));
    if (peak == 0) return;
    for (float& s : wave)
        s *= kPeak / peak;
}

// A note: partials (multiples of the frequency with their amplitudes) under a linear
// attack, an exponential decay and a linear release that ends the note at silence.
struct Partial {
    double multiple;
    double amplitude;
};
struct Note {
    double start;      // seconds into the sound
    double duration;   // seconds, release included
    double frequency;  // Hz
    double decay;      // seconds for the level to fall to 1/e
};
struct Voice {
    std::span<const Partial> partials;
    double attack;   // seconds
    double release;  // seconds
};

void AddNote(Wave& wave, const Note& n, const Voice& v) {
    int first = SamplesFor(n.start);
    int count = SamplesFor(n.duration);
    for (int i = 0; i < count && first + i < static_cast<int>(wave.size()); ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        double left = n.duration - t;
        double envelope = std::min({1.0, t / v.attack, left / v.release}) * std::exp(-t / n.decay);
        double tone = 0;
        for (const Partial& p : v.partials)
            tone += p.amplitude * std::sin(kTwoPi * n.frequency * p.multiple * t);
        wave[first + i] += static_cast<float>(envelope * tone);
    }
}

Wave Render(double seconds, std::span<const Note> notes, const Voice& voice) {
    Wave wave(SamplesFor(seconds), 0.0f);
    for (const Note& n : notes)
        AddNote(wave, n, voice);
    Normalise(wave);
    return wave;
}

// A small fixed-seed generator, so the noise (and the files) are the same on every build.
class Lcg {
  public:
    float Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24) * 2 - 1;
    }

  private:
    uint32_t state_ = 12345;
};

void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

Wave EngineLoop() {
    constexpr double kFundamental = 45;  // Hz: 45 whole cycles in the one-second clip
    constexpr int kFiringsPerCycle = 2;  // a four-stroke four: two firings per turn
    constexpr Partial kHarmonics[] = {{1, 1.0},  {2, 0.7}, {3, 0.45}, {4, 0.6},
                                      {5, 0.25}, {6, 0.3}, {7, 0.12}, {8, 0.15}};
    constexpr int kFiringPeriod =
        static_cast<int>(kSampleRate / (kFundamental * kFiringsPerCycle));  // 245 samples
    static_assert(kSampleRate % kFiringPeriod == 0, "the firing noise must loop with the clip");

    // One firing's burst of combustion noise, repeated every firing so it loops too.
    Lcg random;
    std::vector<float> burst(kFiringPeriod);
    for (int i = 0; i < kFiringPeriod; ++i)
        burst[i] = random.Next() * std::exp(-static_cast<float>(i) / (kFiringPeriod / 6.0f));

    Wave wave(kSampleRate);
    for (int i = 0; i < kSampleRate; ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        double tone = 0;
        for (size_t k = 0; k < std::size(kHarmonics); ++k)
            tone += kHarmonics[k].amplitude *
                    std::sin(kTwoPi * kFundamental * kHarmonics[k].multiple * t + 0.7 * k);
        double pulse = 1 + 0.35 * std::cos(kTwoPi * kFundamental * kFiringsPerCycle * t);
        wave[i] = static_cast<float>(tone * pulse + 0.6 * burst[i % kFiringPeriod]);
    }
    Normalise(wave);
    return wave;
}

Wave SkidLoop() {
    // Whole numbers of cycles in the one-second clip, as for the engine, so it loops.
    constexpr double kSqueal = 1040;     // Hz
    constexpr double kWobble = 7;        // Hz of the squeal's vibrato
    constexpr double kWobbleDepth = 35;  // Hz either way
    constexpr Partial kOvertones[] = {{1, 1.0}, {1.5, 0.35}, {2, 0.2}};
    // Rubber noise, smoothed by a one-pole low-pass run round the clip twice: the second
    // pass starts from where the first ended, so the noise joins up at the seam.
    Lcg random;
    std::vector<float> noise(kSampleRate);
    for (float& n : noise)
        n = random.Next();
    float state = 0;
    Wave hiss(kSampleRate);
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < kSampleRate; ++i)
            hiss[i] = state += 0.25f * (noise[i] - state);

    Wave wave(kSampleRate);
    for (int i = 0; i < kSampleRate; ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        double phase = kSqueal * t + kWobbleDepth / kWobble * std::sin(kTwoPi * kWobble * t);
        double tone = 0;
        for (const Partial& p : kOvertones)
            tone += p.amplitude * std::sin(kTwoPi * p.multiple * phase);
        double flutter = 1 + 0.3 * std::sin(kTwoPi * 13 * t);
        wave[i] = static_cast<float>(tone * flutter + 0.8 * hiss[i]);
    }
    Normalise(wave);
    return wave;
}

Wave WinSting() {
    constexpr Partial kBell[] = {{1, 1.0}, {2, 0.35}, {3, 0.1}};
    constexpr Note kNotes[] = {
        {0.00, 0.50, 523.25, 0.35},  // C5
        {0.12, 0.50, 659.26, 0.35},  // E5
        {0.24, 0.50, 783.99, 0.35},  // G5
        {0.36, 1.04, 1046.50, 0.6},  // C6, held
    };
    return Render(1.4, kNotes, {kBell, 0.005, 0.05});
}

Wave LoseSting() {
    constexpr Partial kHollow[] = {{1, 1.0}, {3, 0.3}, {5, 0.12}};
    constexpr Note kNotes[] = {
        {0.0, 0.32, 392.00, 0.5},  // G4
        {0.3, 0.32, 369.99, 0.5},  // F#4
        {0.6, 0.32, 349.23, 0.5},  // F4
        {0.9, 0.70, 329.63, 0.6},  // E4, held
    };
    return Render(1.6, kNotes, {kHollow, 0.01, 0.08});
}

Wave Click() {
    constexpr Partial kTick[] = {{1, 1.0}, {1.0 / 3, 0.4}};
    constexpr Note kNotes[] = {{0, 0.03, 1800, 0.004}};
    return Render(0.03, kNotes, {kTick, 0.0005, 0.005});
}

Wave Chime() {
    constexpr Partial kBell[] = {{1, 1.0}, {2.76, 0.3}, {5.4, 0.1}};
    constexpr Note kNotes[] = {
        {0.00, 0.22, 1318.51, 0.12},  // E6
        {0.09, 0.41, 1760.00, 0.18},  // A6
    };
    return Render(0.5, kNotes, {kBell, 0.002, 0.04});
}

Wave Knock() {
    constexpr Partial kWood[] = {{1, 1.0}, {1.6, 0.5}, {2.3, 0.25}};
    constexpr Note kNotes[] = {{0, 0.18, 190, 0.035}};
    return Render(0.18, kNotes, {kWood, 0.001, 0.03});
}

Wave Splash() {
    constexpr double kSeconds = 0.7;
    Lcg random;
    Wave wave(SamplesFor(kSeconds));
    double low = 0;  // a one-pole low-pass whose corner falls as the splash settles
    for (size_t i = 0; i < wave.size(); ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        double corner = 0.6 * std::exp(-t / 0.25) + 0.05;
        low += corner * (random.Next() - low);
        double envelope =
            std::min(1.0, t / 0.01) * std::exp(-t / 0.18) * std::min(1.0, (kSeconds - t) / 0.05);
        wave[i] = static_cast<float>(low * envelope);
    }
    Normalise(wave);
    return wave;
}

Wave Hover() {
    constexpr Partial kBlip[] = {{1, 1.0}, {2, 0.15}};
    constexpr Note kNotes[] = {{0, 0.02, 2600, 0.006}};
    return Render(0.02, kNotes, {kBlip, 0.002, 0.008});
}

std::vector<int16_t> ToPcm16(const Wave& wave) {
    std::vector<int16_t> out(wave.size());
    for (size_t i = 0; i < wave.size(); ++i)
        out[i] =
            static_cast<int16_t>(std::lround(std::clamp(wave[i] * 32767.0f, -32768.0f, 32767.0f)));
    return out;
}

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples) {
    constexpr int kChannels = 1, kBytesPerSample = 2;
    auto dataBytes = static_cast<uint32_t>(samples.size() * kBytesPerSample);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    PutLittleEndian(out, 36 + dataBytes, 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutLittleEndian(out, 16, 4);  // size of the format chunk
    PutLittleEndian(out, 1, 2);   // PCM
    PutLittleEndian(out, kChannels, 2);
    PutLittleEndian(out, kSampleRate, 4);
    PutLittleEndian(out, kSampleRate * kChannels * kBytesPerSample, 4);  // bytes per second
    PutLittleEndian(out, kChannels * kBytesPerSample, 2);                // bytes per frame
    PutLittleEndian(out, 8 * kBytesPerSample, 2);                        // bits per sample
    PutTag(out, "data");
    PutLittleEndian(out, dataBytes, 4);
    for (int16_t s : samples)
        PutLittleEndian(out, static_cast<uint16_t>(s), 2);
    return out;
}

const std::vector<Sound>& AllSounds() {
    static const std::vector<Sound> kSounds = {
        {"engine_loop.wav", EngineLoop},
        {"skid_loop.wav", SkidLoop},
        {"win.wav", WinSting},
        {"lose.wav", LoseSting},
        {"click.wav", Click},
        {"chime.wav", Chime},
        {"knock.wav", Knock},
        {"splash.wav", Splash},
        {"hover.wav", Hover},
    };
    return kSounds;
}

bool WriteAll(const std::filesystem::path& directory) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    for (const Sound& sound : AllSounds()) {
        std::filesystem::path path = directory / sound.fileName;
        std::vector<uint8_t> bytes = EncodeWav(ToPcm16(sound.make()));
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        if (!file.flush()) {
            std::fprintf(stderr, "gen_audio: cannot write %s\n", path.string().c_str());
            return false;
        }
    }
    return true;
}

}  // namespace audiogen
