// The generated sounds: a seamless, low engine loop, stings and a click that start and end
// at silence without clipping, and committed files that match the generator.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

#include "tools/audio_synth.h"

namespace {

using audiogen::kSampleRate;
using audiogen::Wave;

// Strength of one frequency in a wave (the magnitude of its Fourier coefficient).
double Strength(const Wave& wave, double hz) {
    double re = 0, im = 0;
    for (size_t i = 0; i < wave.size(); ++i) {
        // Correlates the wave with a cosine and a sine, so the result does not depend on the
        // tone's phase. Over a wave one second long a whole-numbered frequency fits whole cycles,
        // and other whole-numbered tones cancel out. A sine of amplitude 0.8 at hz gives about
        // 0.4.
        double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / kSampleRate;
        re += wave[i] * std::cos(phase);
        im += wave[i] * std::sin(phase);
    }
    return std::hypot(re, im) / static_cast<double>(wave.size());
}

// The biggest jump between neighbouring samples, 0 for a wave of fewer than two. It serves as the
// yardstick for the loop seam.
float LargestStep(const Wave& wave) {
    float largest = 0;
    for (size_t i = 1; i < wave.size(); ++i)
        largest = std::max(largest, std::abs(wave[i] - wave[i - 1]));
    return largest;
}

TEST(Loops, WrapAroundWithoutAJump) {
    for (auto make : {audiogen::EngineLoop, audiogen::SkidLoop}) {
        Wave wave = make();
        ASSERT_EQ(wave.size(), static_cast<size_t>(kSampleRate));
        // Played in a loop, the last sample is followed by the first, so their difference is a
        // step like any other and may be no larger than those inside the wave. The size check
        // above also keeps front() and back() off an empty wave.
        float seam = std::abs(wave.front() - wave.back());
        EXPECT_LE(seam, LargestStep(wave)) << "the loop clicks where it starts again";
    }
}

TEST(SkidLoop, IsAHighSquealOverNoise) {
    Wave wave = audiogen::SkidLoop();
    double squeal = Strength(wave, 1040);
    EXPECT_GT(squeal, 5 * Strength(wave, 45)) << "squeals, not rumbles";
    EXPECT_GT(squeal, 5 * Strength(wave, 500));
}

TEST(EngineLoop, IsALowNoteWithHarmonics) {
    Wave wave = audiogen::EngineLoop();
    // The limits are ratios to this strength, so making the whole loop louder or quieter does not
    // change the outcome.
    double fundamental = Strength(wave, 45);
    for (double harmonic : {90.0, 135.0, 180.0})
        EXPECT_GT(Strength(wave, harmonic), 0.1 * fundamental) << harmonic << " Hz";
    for (double high : {1000.0, 2500.0})
        EXPECT_LT(Strength(wave, high), 0.05 * fundamental) << high << " Hz";
}

// One row of the table below. The file name both picks the generator in AllSounds() and locates
// the committed file under content/audio.
struct SoundCase {
    const char* file;
    double seconds;
    bool loops;  // a loop need not start or end at silence
};

class GeneratedSound : public ::testing::TestWithParam<SoundCase> {
  protected:
    const audiogen::Sound& Sound() const {
        for (const auto& s : audiogen::AllSounds())
            if (s.fileName == GetParam().file) return s;
        throw std::runtime_error("no such sound");
    }
};

TEST_P(GeneratedSound, IsLoudWithoutClippingAndHasItsLength) {
    Wave wave = Sound().make();
    EXPECT_NEAR(static_cast<double>(wave.size()) / kSampleRate, GetParam().seconds, 1e-3);
    float peak = 0;
    for (float s : wave)
        peak = std::max(peak, std::abs(s));
    // The floor catches a silent or faint sound. The ceiling leaves headroom below 1.0, which
    // ToPcm16 maps to 32767.
    EXPECT_GT(peak, 0.5f);
    EXPECT_LE(peak, 0.9f);
    if (!GetParam().loops) {
        EXPECT_LT(std::abs(wave.front()), 0.01f) << "starts with a click";
        EXPECT_LT(std::abs(wave.back()), 0.01f) << "ends with a click";
    }
}

// The committed file is a mono 16-bit PCM WAV at the generator's rate holding what the
// generator makes today (to one step of rounding), so content cannot drift from the code.
TEST_P(GeneratedSound, CommittedFileIsWhatTheGeneratorMakes) {
    std::ifstream in(std::filesystem::path(THROTTLE_CONTENT_DIR) / "audio" / GetParam().file,
                     std::ios::binary);
    ASSERT_TRUE(in) << "missing; run the build's audio target";
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // The header checks read up to byte 43, so a shorter file has to stop the test here.
    ASSERT_GE(bytes.size(), 44u);
    // WAV numbers are little-endian: bytes 44 AC 00 00 in hex read as 44100. The top byte is
    // widened to unsigned first, because shifting 128 or more by 24 does not fit a signed int.
    auto u32 = [&](size_t at) {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
    };
    auto u16 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8); };
    auto tag = [&](size_t at) { return std::string(bytes.begin() + at, bytes.begin() + at + 4); };
    EXPECT_EQ(tag(0), "RIFF");
    // The RIFF size leaves out the tag and the size field itself, 8 bytes together.
    EXPECT_EQ(u32(4), bytes.size() - 8);
    EXPECT_EQ(tag(8), "WAVE");
    EXPECT_EQ(tag(12), "fmt ");
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1u) << "PCM";
    EXPECT_EQ(u16(22), 1u) << "mono";
    EXPECT_EQ(u32(24), static_cast<uint32_t>(kSampleRate));
    EXPECT_EQ(u32(28), static_cast<uint32_t>(kSampleRate * 2));
    EXPECT_EQ(u16(32), 2u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(tag(36), "data");
    ASSERT_EQ(u32(40), bytes.size() - 44);

    std::vector<int16_t> expected = audiogen::ToPcm16(Sound().make());
    // The loop below indexes the file by the generator's sample count, so a mismatch must end the
    // test before it.
    ASSERT_EQ(expected.size() * 2, bytes.size() - 44);
    int worst = 0;
    // The cast to int16_t restores the sign: FFFF in hex becomes -1, not 65535. The subtraction is
    // done in int and cannot overflow.
    for (size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<int16_t>(u16(44 + 2 * i)) - expected[i]));
    EXPECT_LE(worst, 1) << "the committed file is stale; run the build's audio target";
}

// Each row runs through both TEST_P bodies above. A new sound needs a row here to be covered by
// them.
INSTANTIATE_TEST_SUITE_P(
    Sounds, GeneratedSound,
    ::testing::Values(SoundCase{"engine_loop.wav", 1.0, true},
                      SoundCase{"skid_loop.wav", 1.0, true}, SoundCase{"win.wav", 1.4, false},
                      SoundCase{"lose.wav", 1.6, false}, SoundCase{"click.wav", 0.03, false},
                      SoundCase{"chime.wav", 0.5, false}, SoundCase{"knock.wav", 0.18, false},
                      SoundCase{"splash.wav", 0.7, false}, SoundCase{"hover.wav", 0.02, false}),
    [](const auto& info) {
        // GoogleTest allows no dot in a test name, so engine_loop.wav becomes engine_loop. The
        // names must also stay unique.
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

TEST(Pcm16, RoundsAndClampsToTheSampleRange) {
    // The scale is 32767 on both sides, so -1 gives -32767 and only louder input reaches -32768. A
    // half gives 16383.5, which rounds to 16384.
    EXPECT_EQ(audiogen::ToPcm16({0.0f, 1.0f, -1.0f, 2.0f, -2.0f, 0.5f}),
              (std::vector<int16_t>{0, 32767, -32767, 32767, -32768, 16384}));
}

TEST(WriteAll, ReportsADirectoryThatCannotBeMade) {
    auto file = std::filesystem::temp_directory_path() / "throttle_gen_audio_not_a_dir";
    // The temporary stream closes at the end of this statement, so a plain file stands where
    // WriteAll needs a parent directory.
    std::ofstream(file) << "x";
    EXPECT_FALSE(audiogen::WriteAll(file / "audio"));
    std::filesystem::remove(file);
}

}  // namespace
