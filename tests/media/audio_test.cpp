// Audio clips from WAV and Ogg data, and audio sources: play from the start, one-shots
// that overlap, mute, settings reaching the backend once a frame, voices that end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "engine/audio.h"
#include "engine/scenes.h"
#include "engine/time.h"
#include "platform/media/audio_decode.h"
#include "tests/engine/fixture.h"

namespace {
using engine::AudioClip;
using Kind = engine::RecordingAudio::Kind;

// A RIFF WAVE file of one format chunk and one data chunk.
std::vector<uint8_t> Wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                         const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    // Writes the lowest byte first, as RIFF stores its numbers: put(0x1234, 2) adds 0x34, then
    // 0x12.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // Takes exactly four characters and no terminator, so a shorter id needs its space, as in "fmt
    // ".
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(t[i]));
    };
    tag("RIFF");
    // This size counts all that follows the field: 4 for "WAVE", 8 + 16 for the format chunk, 8
    // for the data chunk's header, then the data. Four data bytes give 40.
    put(static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()), 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(format, 2);
    put(channels, 2);
    put(rate, 4);
    // Bytes per second. Multiplying before dividing by 8 keeps formats below one byte a sample
    // from becoming 0: 8000 Hz mono at 4 bits gives 4000.
    put(rate * channels * bits / 8, 4);
    // Bytes per sample of all channels together: 2 for 16-bit mono, 4 for 16-bit stereo.
    put(channels * bits / 8, 2);
    put(bits, 2);
    tag("data");
    put(static_cast<uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Copies the bit patterns as they lie in memory, so NaN and infinity reach the decoder unchanged.
// The bytes are in the host's order, which fits a WAV file on a little-endian machine.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values) {
    std::vector<uint8_t> out;
    for (float f : values) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

TEST(AudioDecodeTest, WavSampleFormatsBecomeSixteenBitSamples) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<int16_t> samples;
    };
    // 8-bit samples are unsigned around 128, so 0xFF becomes (255 - 128) * 256 = 32512. 24 and 32
    // bits keep their top two bytes. Floats are cut to -1..1 and scaled by 32767 without rounding
    // up: 0.5 gives 16383, -2 gives -32767. NaN becomes silence, and stereo samples stay
    // interleaved.
    const Case cases[] = {
        {"8-bit", Wav(1, 1, 8000, 8, {0x00, 0x80, 0xFF}), {-32768, 0, 32512}},
        {"16-bit", Wav(1, 1, 8000, 16, {0x34, 0x12, 0x00, 0x80}), {0x1234, -32768}},
        {"24-bit", Wav(1, 1, 8000, 24, {0xFF, 0x34, 0x12}), {0x1234}},
        {"32-bit", Wav(1, 1, 8000, 32, {0, 0, 0x34, 0x12}), {0x1234}},
        {"float", Wav(3, 1, 8000, 32, FloatBytes({0.5f, -2.0f})), {16383, -32767}},
        {"float, damaged",
         Wav(3, 1, 8000, 32,
             FloatBytes({std::nanf(""), -std::numeric_limits<float>::infinity(), 1e30f})),
         {0, -32767, 32767}},
        {"stereo", Wav(1, 2, 8000, 16, {1, 0, 2, 0, 3, 0, 4, 0}), {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::string error;
        auto clip = engine::DecodeAudio(c.file, c.name, error);
        // The assertion ends the test at a failed decode, because the lines below read through the
        // clip.
        ASSERT_TRUE(clip) << c.name << ": " << error;
        EXPECT_EQ(clip->samples(), c.samples) << c.name;
        EXPECT_EQ(clip->frequency(), 8000) << c.name;
    }
}

TEST(AudioDecodeTest, BrokenFilesAreErrorsThatSayWhatIsWrong) {
    std::vector<uint8_t> truncated = Wav(1, 1, 8000, 16, {1, 0, 2, 0});
    truncated.resize(truncated.size() - 3);  // the data chunk says 4 bytes, 1 is left
    // With no data the file is 44 bytes long. Dropping the last 8 leaves the RIFF header and a
    // complete format chunk, so the missing data chunk is what gets reported.
    std::vector<uint8_t> noData = Wav(1, 1, 8000, 16, {});
    noData.resize(noData.size() - 8);  // drop the data chunk header
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* error;
    };
    // The whole message is compared, so rewording one in the decoder means changing it here. The
    // fake Ogg row has the real "OggS" signature, which gets it past the file type check and on to
    // the Vorbis reader.
    const Case cases[] = {
        {"empty", {}, "neither a WAV nor an Ogg file"},
        {"truncated", truncated, "a chunk runs past the end of the file"},
        {"no data", noData, "there is no data chunk"},
        {"adpcm", Wav(2, 1, 8000, 4, {0, 0}), "format 2 with 4 bits is not supported"},
        {"surround", Wav(1, 6, 8000, 16, {0, 0}), "only mono and stereo are supported"},
        {"rate", Wav(1, 1, 0, 16, {0, 0}), "the sample rate is out of range"},
        {"fake ogg", {'O', 'g', 'g', 'S', 0, 1, 2, 3}, "not a readable Ogg Vorbis stream"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(engine::DecodeAudio(c.file, c.name, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened gives an empty vector.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every cut of a good clip decodes to a clip or to an error, never a crash (damaged clips
// that once broke a decoder are replayed by tests/fuzz/regressions_test.cpp).
TEST(AudioDecodeTest, CutFilesDecodeOrFailCleanly) {
    for (const char* good : {"tone.ogg", "hit.wav"}) {
        std::vector<uint8_t> whole =
            ReadBytes(std::filesystem::path(THROTTLE_TEST_SCENES) / "audio" / good);
        // The first cut is the empty file. The step of 37 lands on both even and odd offsets, so
        // headers and samples get split at uneven places.
        for (size_t cut = 0; cut < whole.size(); cut += 37) {
            std::vector<uint8_t> bytes(whole.begin(), whole.begin() + cut);
            std::string error;
            auto clip = engine::DecodeAudio(bytes, good, error);
            // Either result is accepted, but it has to be usable: a clip with a valid channel
            // count and rate, or a failure with a message.
            if (clip) {
                EXPECT_TRUE(clip->channels() == 1 || clip->channels() == 2) << good << cut;
                EXPECT_GT(clip->frequency(), 0) << good << cut;
            } else {
                EXPECT_FALSE(error.empty()) << good << " cut at " << cut;
            }
        }
    }
}

TEST(AudioDecodeTest, EverySoundOfTheGameDecodes) {
    int files = 0;
    // Subfolders are not searched, and each entry is decoded whatever its extension, so a file of
    // another type in this folder fails the test.
    for (auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(THROTTLE_CONTENT_DIR) / "audio")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        std::string error;
        auto clip = engine::DecodeAudio(bytes, entry.path().filename().string(), error);
        ASSERT_TRUE(clip) << entry.path() << ": " << error;
        EXPECT_GT(clip->length(), 0) << entry.path();
        ++files;
    }
    // Without the count an empty folder would pass, as the loop would check nothing.
    EXPECT_GT(files, 0);
}

// Each test loads a small scene, moves it on with Step and reads from media.audio what the sources
// sent to the backend.
class AudioTest : public testing_support::EngineTest {
  protected:
    // A source on "Speaker" with the 0.1 s clip tests/scenes/audio/tick.wav.
    engine::AudioSource& Source(const std::string& fields = "\"playOnAwake\": false") {
        // The fields are pasted in after a comma, so they must be at least one JSON member without
        // braces. A test that passes its own fields replaces the default and so leaves playOnAwake
        // on, unless it says otherwise.
        LoadText(R"({"objects": [{"name": "Speaker", "position": [1, 2, 3], "components": [
            {"type": "AudioSource", "clip": "audio/tick.wav", )" +
                 fields + "}]}]}");
        return *engine::Find("Speaker")->GetComponent<engine::AudioSource>();
    }
    // Returns a copy of the events so far, counted from the start of the test. Call it again after
    // a Step to see new ones.
    std::vector<engine::RecordingAudio::Event> Events(Kind k, const engine::AudioSource& s) {
        return media.audio.Of(k, s.sourceId());
    }
};

TEST_F(AudioTest, ClipsLoadFromWavAndOggFilesOnce) {
    auto wav = AudioClip::Load("audio/tick.wav");
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->channels(), 1);
    EXPECT_FLOAT_EQ(wav->length(), 0.1f);
    // Compares the pointers, not the samples: both loads must give the same clip object.
    EXPECT_EQ(AudioClip::Load("audio/tick.wav"), wav) << "shared, not read again";
    auto ogg = AudioClip::Load("audio/tone.ogg");
    ASSERT_TRUE(ogg);
    EXPECT_EQ(ogg->channels(), 2);
    EXPECT_EQ(ogg->frequency(), 8000);
    EXPECT_NEAR(ogg->length(), 0.25f, 0.01f);
    // Looks for the largest swing in either direction, since a decoder could give the right length
    // and channels and still produce zeros.
    int16_t loudest = 0;
    for (int16_t s : ogg->samples())
        loudest = std::max<int16_t>(loudest, static_cast<int16_t>(std::abs(s)));
    EXPECT_GT(loudest, 4000) << "the tone decodes to sound, not silence";
    // A missing file gives a null clip and one line in the error log, so callers must test the
    // result.
    EXPECT_FALSE(AudioClip::Load("audio/none.wav"));
    EXPECT_EQ(errors.back(), "cannot read \"audio/none.wav\": no such file");
}

TEST_F(AudioTest, PlayOnAwakeStartsTheClipWhenTheSourceIsEnabled) {
    // These fields leave out playOnAwake, so the source starts by itself while the scene loads,
    // before any Step.
    engine::AudioSource& s = Source("\"volume\": 0.5");
    EXPECT_TRUE(s.isPlaying());
    auto plays = Events(Kind::Play, s);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].clip, "audio/tick.wav");
    EXPECT_EQ(plays[0].params.volume, 0.5f);
    // The Play event already carries the object's position, so the sound starts in the right place
    // without waiting for an update.
    EXPECT_EQ(plays[0].params.position, engine::Vector3(1, 2, 3));
}

TEST_F(AudioTest, AVoiceEndsAfterItsClipAtItsPitchUnlessItLoops) {
    engine::AudioSource& s = Source();
    s.pitch = 2;
    s.Play();
    Step(2, 0.02f);  // 0.08 s of clip at pitch 2
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.time(), 0.08f, 1e-5);
    // The third step would bring the clip to 0.12 s, past its 0.1 s end, so the voice stops.
    Step(1, 0.02f);
    EXPECT_FALSE(s.isPlaying());
    // The same 0.12 s with looping on wraps to 0.12 - 0.1 = 0.02 s.
    s.loop = true;
    s.Play();
    Step(3, 0.02f);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.time(), 0.02f, 1e-5) << "wrapped around the end";
}

TEST_F(AudioTest, PlayStartsFromTheBeginningEvenWhilePlaying) {
    engine::AudioSource& s = Source();
    s.Play();
    Step(2, 0.02f);
    // The voice is 0.04 s into its 0.1 s clip here, so this call restarts a sounding voice: time
    // goes back to 0 and a second Play event is sent.
    s.Play();
    EXPECT_EQ(s.time(), 0);
    EXPECT_EQ(Events(Kind::Play, s).size(), 2u);
}

TEST_F(AudioTest, OneShotsOverlapEachOtherAndTheMainVoice) {
    engine::AudioSource& s = Source();
    auto click = AudioClip::Load("audio/tone.ogg");  // 0.25 s
    s.Play();
    s.PlayOneShot(click);
    // From here the second click runs 0.05 s behind the first, which lets the counts below tell
    // them apart.
    Step(1, 0.05f);
    s.PlayOneShot(click, 0.5f);
    EXPECT_EQ(s.oneShotCount(), 2) << "the second click does not cut the first";
    auto shots = Events(Kind::OneShot, s);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[1].volumeScale, 0.5f);
    // Starting a one-shot sends no Stop, so neither the main voice nor the first click is cut.
    EXPECT_TRUE(Events(Kind::Stop, s).empty());
    s.Play();  // restarting the main voice leaves the one-shots sounding
    EXPECT_EQ(s.oneShotCount(), 2);
    Step(4, 0.05f);  // 0.25 s: the first click is over, the second is not
    EXPECT_EQ(s.oneShotCount(), 1);
    // At 0.3 s the second click has had its 0.25 s. The main voice, restarted at 0.05 s, ended at
    // 0.15 s.
    Step(1, 0.05f);
    EXPECT_EQ(s.oneShotCount(), 0);
    EXPECT_FALSE(s.isPlaying()) << "the main voice ended too";
}

TEST_F(AudioTest, StopSilencesEveryVoice) {
    engine::AudioSource& s = Source();
    s.Play();
    s.PlayOneShot(s.clip);
    s.Stop();
    EXPECT_FALSE(s.isPlaying());
    // One Stop event covers the main voice and the one-shot together.
    EXPECT_EQ(Events(Kind::Stop, s).size(), 1u);
}

TEST_F(AudioTest, MutingKeepsTheVoicePlayingAtVolumeZero) {
    // Looping keeps the 0.1 s clip from ending by itself, so isPlaying depends only on what muting
    // does.
    engine::AudioSource& s = Source("\"loop\": true");
    Step(1);
    s.mute = true;
    Step(1);
    EXPECT_TRUE(s.isPlaying());
    auto updates = Events(Kind::Update, s);
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back().params.volume, 0);
    s.mute = false;
    // The source accepts 3 as it stands; the limit shows in what is sent to the backend.
    s.volume = 3;
    Step(1);
    EXPECT_EQ(Events(Kind::Update, s).back().params.volume, 1) << "volume is clamped to 0..1";
}

TEST_F(AudioTest, ChangedSettingsReachTheBackendOncePerFrame) {
    engine::AudioSource& s = Source("\"loop\": true");
    Step(1);
    // Counted after the first frame, so an update sent while the sound starts is not mistaken for
    // one from the idle frames.
    size_t before = Events(Kind::Update, s).size();
    Step(3);
    EXPECT_EQ(Events(Kind::Update, s).size(), before) << "nothing changed, nothing is sent";
    s.pitch = 1.5f;
    s.volume = 0.4f;
    // The position is one of the parameters sent, so moving the object counts as a change. With
    // the new pitch and volume it still makes a single update.
    engine::Find("Speaker")->transform().SetPosition({5, 0, 0});
    Step(1);
    auto updates = Events(Kind::Update, s);
    ASSERT_EQ(updates.size(), before + 1);
    EXPECT_EQ(updates.back().params.pitch, 1.5f);
    EXPECT_EQ(updates.back().params.volume, 0.4f);
    EXPECT_EQ(updates.back().params.position, engine::Vector3(5, 0, 0));
}

TEST_F(AudioTest, ADisabledSourceDoesNotPlayAndDisablingStopsIt) {
    engine::AudioSource& s = Source("\"loop\": true");
    s.SetEnabled(false);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(Events(Kind::Stop, s).size(), 1u);
    // Play and PlayOneShot do nothing on a disabled source, so the Play count stays at the one
    // from loading.
    s.Play();
    s.PlayOneShot(s.clip);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(Events(Kind::Play, s).size(), 1u) << "only the one from playOnAwake";
}

TEST_F(AudioTest, SoundGoesOnWhileGameTimeIsPaused) {
    engine::AudioSource& s = Source();
    engine::Time::SetTimeScale(0);
    s.Play();
    // Six steps of 0.02 s are 0.12 s of real time, longer than the clip, while game time stands
    // still.
    Step(6, 0.02f);
    EXPECT_FALSE(s.isPlaying()) << "voices follow real time";
}

TEST_F(AudioTest, ADestroyedSourceIsReleased) {
    engine::AudioSource& s = Source();
    // The id is read first because the source must not be touched once its object is destroyed.
    uint32_t id = s.sourceId();
    engine::Destroy(*engine::Find("Speaker"));
    Step(1);
    EXPECT_EQ(media.audio.Of(Kind::Release, id).size(), 1u);
}

TEST_F(AudioTest, TheListenerFollowsTheMainCameraWhenThereIsNoListener) {
    LoadText(R"({"objects": [
        {"name": "Cam", "tag": "MainCamera", "position": [0, 5, 0], "components": [{"type": "Camera"}]},
        {"name": "Ears", "position": [7, 0, 0], "active": false, "components": [{"type": "AudioListener"}]}]})");
    Step(1);
    EXPECT_EQ(media.audio.listenerPosition, engine::Vector3(0, 5, 0));
    // The scene's root list includes inactive objects, which is how "Ears" is reached while it is
    // still switched off.
    for (engine::SceneObject* root : engine::SceneManager::activeScene().rootObjects())
        if (root->name() == "Ears") root->SetActive(true);
    Step(1);
    EXPECT_EQ(media.audio.listenerPosition, engine::Vector3(7, 0, 0));
}

}  // namespace
