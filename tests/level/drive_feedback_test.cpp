// What the player hears and sees at the zones: the checkpoint's chime and sign, the
// respawn's splash and fading flash, the goal's fanfare, at the frame rates players have.
#include <gtest/gtest.h>

#include "engine/audio.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "level/DriveFeedback.h"
#include "platform/headless/recording_audio.h"
#include "tests/level/level_fixture.h"

using namespace engine;

namespace {

// The sounds do not play on awake, so a playing source means a zone set it off. Chime and Fanfare
// share a clip and are told apart by their source. The flash starts from alpha c0, which is
// 192/255 or about 0.75.
const char* kScene = R"({"objects": [
  {"name": "Car", "tag": "Player", "components": [
    {"type": "DriveFeedback", "checkpointSound": "Sounds/Chime", "respawnSound": "Sounds/Splash",
     "goalSound": "Sounds/Fanfare", "sign": "HUD/Sign", "flash": "HUD/Flash",
     "signSeconds": 1, "flashSeconds": 0.5}]},
  {"name": "Sounds", "children": [
    {"name": "Chime", "components": [{"type": "AudioSource", "clip": "audio/tick.wav", "playOnAwake": false}]},
    {"name": "Splash", "components": [{"type": "AudioSource", "clip": "audio/hit.wav", "playOnAwake": false}]},
    {"name": "Fanfare", "components": [{"type": "AudioSource", "clip": "audio/tick.wav", "playOnAwake": false}]}]},
  {"name": "HUD", "components": [{"type": "Canvas"}], "children": [
    {"name": "Sign", "components": [{"type": "Text", "text": "CHECKPOINT"}]},
    {"name": "Flash", "components": [{"type": "Image", "color": "#ffffffc0"}]}]},
  {"name": "Zone", "components": [{"type": "BoxCollider", "isTrigger": true}]}
]})";

// Calls OnTriggerEnter directly with a retagged zone, so no car has to be driven and the reaction
// can be checked before another frame runs.
class DriveFeedbackTest : public testing_support::LevelTest {
  protected:
    void Load() {
        ASSERT_NE(LoadText(kScene, "level"), nullptr);
        // After this frame the sign and the flash are hidden, although the scene file leaves them
        // active.
        Step();
    }
    DriveFeedback& feedback() { return *Must("Car").GetComponent<DriveFeedback>(); }
    AudioSource& source(const char* name) {
        return *Must(std::string("Sounds/") + name).GetComponent<AudioSource>();
    }
    // The zone object with `tag`, entered by the car.
    void Enter(const char* tag) {
        SceneObject& zone = Must("Zone");
        zone.SetTag(tag);
        feedback().OnTriggerEnter(*zone.GetComponent<BoxCollider>());
    }
};

TEST_F(DriveFeedbackTest, ACheckpointChimesAndShowsItsSignForAMomentAtEveryFrameRate) {
    for (int hz : {60, 120}) {
        Load();
        EXPECT_FALSE(Must("HUD/Sign").activeSelf()) << "hidden until a checkpoint";
        Enter("checkpoint");
        EXPECT_TRUE(source("Chime").isPlaying()) << hz;
        EXPECT_FALSE(source("Splash").isPlaying()) << hz;
        // Multiplying before dividing keeps the frame counts right in integers: 54 at 60 Hz and
        // 108 at 120 Hz, both 0.9 s. The 12 or 24 frames after that pass the sign's one second.
        Step(hz * 9 / 10, 1.0f / static_cast<float>(hz));
        EXPECT_TRUE(Must("HUD/Sign").activeSelf()) << hz << " Hz, 0.9 s on";
        Step(hz * 2 / 10, 1.0f / static_cast<float>(hz));
        EXPECT_FALSE(Must("HUD/Sign").activeSelf()) << hz << " Hz, 1.1 s on";
    }
}

TEST_F(DriveFeedbackTest, ARespawnSplashesOnceAndItsFlashFadesOut) {
    Load();
    EXPECT_FALSE(Must("HUD/Flash").activeSelf());
    Enter("death");
    Enter("death");  // the same zone through a second collider of the car, in the same step
    EXPECT_TRUE(source("Splash").isPlaying());
    // Counts the Play calls recorded for this source; isPlaying alone could not tell one start
    // from two.
    EXPECT_EQ(media.audio.Of(RecordingAudio::Kind::Play, source("Splash").sourceId()).size(), 1u);
    Image& flash = *Must("HUD/Flash").GetComponent<Image>();
    EXPECT_TRUE(flash.object().activeSelf());
    std::vector<float> alphas;
    // Four samples, at 0.1 to 0.4 s, all inside the half second of the fade.
    for (int i = 0; i < 4; ++i) {
        Step(6);  // a tenth of a second
        alphas.push_back(flash.color.a);
    }
    EXPECT_LT(alphas.front(), 0.76f);  // from the image's own 0.75
    // Read backwards the values must not fall, so in time order the alpha must not rise; equal
    // neighbours pass.
    EXPECT_TRUE(std::is_sorted(alphas.rbegin(), alphas.rend())) << "the flash brightens";
    // This makes 36 frames in all, 0.6 s, past the 0.5 s of flashSeconds.
    Step(12);
    EXPECT_FALSE(flash.object().activeSelf()) << "gone after half a second";
}

TEST_F(DriveFeedbackTest, TheGoalPlaysItsFanfareAndOtherTagsNothing) {
    Load();
    // Goal and Checkpoint differ from the tags that work only in their capital, so the match has
    // to be case-sensitive.
    for (const char* tag : {"Goal", "Checkpoint", "Untagged", "End"})
        Enter(tag);
    for (const char* s : {"Chime", "Splash", "Fanfare"})
        EXPECT_FALSE(source(s).isPlaying()) << s;
    EXPECT_FALSE(Must("HUD/Sign").activeSelf());
    Enter("goal");
    EXPECT_TRUE(source("Fanfare").isPlaying());
}

}  // namespace
