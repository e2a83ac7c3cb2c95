// Sound really comes out of OpenAL Soft: its wave-file backend writes what the device
// plays, and the file must hold the clip's energy at the clip's frequency (moved by pitch,
// scaled by volume, gone when muted). Without a device the game plays silence.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio.h"
#include "engine/log.h"
#include "platform/media/media.h"
#include "platform/openal/audio_device.h"
#include "platform/openal/openal_backend.h"
#include "tests/engine/fixture.h"

namespace {
namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr float kPi = 3.14159265f;

std::vector<int16_t> Sine(float hz, float seconds, float amplitude) {
    std::vector<int16_t> s(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(amplitude * 32767 *
                                    std::sin(2 * kPi * hz * static_cast<float>(i) / kRate));
    return s;
}

// The samples of a mono 16-bit WAV file (plain or extensible header).
std::vector<int16_t> ReadWave(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<int16_t> samples;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        std::string id(&bytes[at], 4);
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (id == "data") {
            size = std::min<uint32_t>(size, static_cast<uint32_t>(bytes.size() - at - 8));
            samples.resize(size / 2);
            std::memcpy(samples.data(), &bytes[at + 8], samples.size() * 2);
            break;
        }
        at += 8 + size;
    }
    return samples;
}

struct Sound {
    double rms = 0;        // of the part that is not silent, 0..1
    double frequency = 0;  // Hz, from the zero crossings of that part
    double seconds = 0;    // how long it is above the noise floor
};

Sound Analyse(const std::vector<int16_t>& s) {
    size_t first = s.size(), last = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) > 300) first = std::min(first, i), last = i;
    Sound out;
    if (first >= last) return out;
    double sum = 0;
    int crossings = 0;
    for (size_t i = first; i <= last; ++i) {
        sum += (s[i] / 32768.0) * (s[i] / 32768.0);
        if (i > first && (s[i - 1] < 0) != (s[i] < 0)) ++crossings;
    }
    const double n = static_cast<double>(last - first + 1);
    out.rms = std::sqrt(sum / n);
    out.seconds = n / kRate;
    out.frequency = crossings / 2.0 / out.seconds;
    return out;
}

// Points OpenAL Soft at its wave-file backend, writing to a file of this test's own. OpenAL
// Soft reads its configuration once per process: CTest runs each case in a process of its
// own, which is what these cases need.
class WaveFile {
  public:
    WaveFile() {
        fs::path dir = fs::temp_directory_path();
        std::string stem = "throttle_al_" + std::to_string(getpid()) + "_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
        wave_ = dir / (stem + ".wav");
        config_ = dir / (stem + ".conf");
        std::ofstream(config_) << "[general]\nchannels = mono\nsample-type = int16\n"
                                  "frequency = 44100\n[wave]\nfile = "
                               << wave_.string() << "\n";
        setenv("ALSOFT_CONF", config_.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    ~WaveFile() {
        fs::remove(wave_);
        fs::remove(config_);
    }
    // What the device wrote (complete once the device has closed).
    Sound Read() const { return Analyse(ReadWave(wave_)); }

  private:
    fs::path wave_, config_;
};

class WaveOut : public ::testing::Test {
  protected:
    // Opens the device, lets `play` start sounds, keeps the device open long enough for
    // them to be written, and reads back what came out.
    Sound Record(const std::function<void(al::AudioDevice&)>& play) {
        {
            al::AudioDevice device;
            EXPECT_TRUE(device.Open());
            play(device);
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
        return wave_.Read();
    }

    WaveFile wave_;
};

const std::vector<int16_t> kTone = Sine(440, 0.3f, 0.5f);

void PlayTone(al::AudioDevice& device, const al::VoiceParams& params) {
    uint32_t buffer = device.CreateBuffer(kTone.data(), kTone.size(), 1, kRate);
    uint32_t voice = device.CreateVoice();
    device.Set(voice, params);
    device.Play(voice, buffer);
}

TEST_F(WaveOut, APlayedClipComesOutWithItsEnergyAndFrequency) {
    Sound s = Record([](al::AudioDevice& d) { PlayTone(d, {}); });
    EXPECT_NEAR(s.rms, 0.5 / std::sqrt(2.0), 0.06);
    EXPECT_NEAR(s.frequency, 440, 15);
    EXPECT_NEAR(s.seconds, 0.3, 0.03);
}

TEST_F(WaveOut, PitchMovesTheFrequencyAndShortensTheSound) {
    al::VoiceParams up;
    up.pitch = 2;
    Sound s = Record([&](al::AudioDevice& d) { PlayTone(d, up); });
    EXPECT_NEAR(s.frequency, 880, 30);
    EXPECT_NEAR(s.seconds, 0.15, 0.03);
}

TEST_F(WaveOut, VolumeScalesTheEnergy) {
    al::VoiceParams quiet;
    quiet.volume = 0.5f;
    Sound s = Record([&](al::AudioDevice& d) { PlayTone(d, quiet); });
    EXPECT_NEAR(s.rms, 0.5 * 0.5 / std::sqrt(2.0), 0.04);
}

TEST_F(WaveOut, AMutedSourceIsSilent) {
    al::VoiceParams muted;
    muted.mute = true;
    Sound s = Record([&](al::AudioDevice& d) { PlayTone(d, muted); });
    EXPECT_EQ(s.rms, 0);
}

TEST_F(WaveOut, OneShotsOverlapAndFreeTheirVoices) {
    int playing = 0, left = -1;
    Sound s = Record([&](al::AudioDevice& d) {
        uint32_t buffer = d.CreateBuffer(kTone.data(), kTone.size(), 1, kRate);
        al::VoiceParams half;
        half.volume = 0.5f;
        d.PlayOneShot(buffer, half);
        d.PlayOneShot(buffer, half);  // in phase: together as loud as one at full volume
        playing = d.oneShotsPlaying();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        d.Update();
        left = d.oneShotsPlaying();
    });
    EXPECT_EQ(playing, 2);
    EXPECT_EQ(left, 0);
    EXPECT_NEAR(s.rms, 0.5 / std::sqrt(2.0), 0.08);
}

TEST(NoSoundDevice, PlaysSilenceWithOneInformationLine) {
    setenv("ALSOFT_DRIVERS", "none-such", 1);
    std::vector<std::string> lines;
    int sink = engine::Log::AttachSink(
        [&](engine::LogLevel, std::string_view text) { lines.emplace_back(text); });
    {
        al::AudioDevice device;
        EXPECT_FALSE(device.Open());
        EXPECT_FALSE(device.available());
        EXPECT_EQ(device.CreateBuffer(kTone.data(), kTone.size(), 1, kRate), 0u);
        uint32_t voice = device.CreateVoice();
        device.Set(voice, {});
        device.Play(voice, 0);
        device.PlayOneShot(0, {});
        device.SetListener({}, {}, 1);
        device.Update();
        EXPECT_FALSE(device.Playing(voice));
    }
    engine::Log::DetachSink(sink);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "no sound device: the game plays silence");
}

// A scene's audio source plays through the OpenAL backend of the audio model.
class SceneSound : public testing_support::EngineTest {
  protected:
    // OpenAL in the place of the recording sound backend.
    void InstallMedia() override {
        device_ = std::make_unique<al::AudioDevice>();
        ASSERT_TRUE(device_->Open());
        backend_ = std::make_unique<al::OpenAlBackend>(*device_);
        engine::MediaSystem::Install(eng(), nullptr, backend_.get());
    }

    // Plays the tone from a source set up by `setup`, for 40 frames of 15 ms of real time,
    // then closes everything and reads what came out.
    Sound Play(const std::function<void(engine::AudioSource&)>& setup) {
        EXPECT_NE(LoadText(R"({"objects": [{"name": "Speaker"}]})"), nullptr);
        auto& source = engine::Find("Speaker")->AddComponent<engine::AudioSource>();
        source.clip = std::make_shared<const engine::AudioClip>("tone", 1, kRate, kTone);
        setup(source);
        for (int i = 0; i < 40; ++i) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        engine_.reset();  // the model goes before the backend and the device
        backend_.reset();
        device_.reset();
        return wave_.Read();
    }

    WaveFile wave_;  // before the device opens
    std::unique_ptr<al::AudioDevice> device_;
    std::unique_ptr<al::OpenAlBackend> backend_;
};

TEST_F(SceneSound, ASourceSoundsItsClipAtItsPitch) {
    Sound s = Play([](engine::AudioSource& a) {
        a.pitch = 2;
        a.Play();
    });
    EXPECT_NEAR(s.rms, 0.5 / std::sqrt(2.0), 0.06);
    EXPECT_NEAR(s.frequency, 880, 30);
}

TEST_F(SceneSound, AMutedSourceStaysSilent) {
    Sound s = Play([](engine::AudioSource& a) {
        a.mute = true;
        a.Play();
    });
    EXPECT_EQ(s.rms, 0);
}

TEST_F(SceneSound, OneShotsOfASourceOverlap) {
    Sound s = Play([](engine::AudioSource& a) {
        a.volume = 0.5f;
        a.PlayOneShot(a.clip);
        a.PlayOneShot(a.clip);
    });
    EXPECT_NEAR(s.rms, 0.5 / std::sqrt(2.0), 0.08);
    EXPECT_NEAR(s.frequency, 440, 15);
}

}  // namespace
