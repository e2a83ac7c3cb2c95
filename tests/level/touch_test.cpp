// Props that react to touches: touch sounds (and the ones that then remove their prop),
// first-touch animations, and the animation rewind, met by real falling bodies.
#include <fmt/format.h>

#include "engine/animation.h"
#include "engine/audio.h"
#include "engine/time.h"
#include "level/time.h"
#include "tests/level/level_fixture.h"

using testing_support::LevelTest;

namespace {

// A static 2 m trigger box at the origin ("Prop", with `components`) and balls tagged
// `tags` dropped onto it one after another, a second apart.
std::string PropScene(const std::string& components, const std::vector<std::string>& tags,
                      bool solid = false) {
    // `components` is pasted in as it stands, so it must be one or more JSON objects parted by
    // commas, without brackets. The negated flag prints as true or false, which is valid JSON.
    std::string objects = fmt::format(R"({{"name": "Prop", "components": [
        {{"type": "BoxCollider", "isTrigger": {}, "size": [2, 2, 2]}}, {}],
        "children": [{{"name": "Lid"}}]}})",
                                      !solid, components);
    for (size_t i = 0; i < tags.size(); ++i) {
        // Reaches the box top (its centre at 1.25 m) 0.7 s after the start; each further
        // ball a second later.
        float t = 0.7f + static_cast<float>(i);
        // Free fall from rest covers half of 9.81 times t squared. Ball 0 has t = 0.7 and starts
        // at about 3.65 m; ball 1 has t = 1.7 and starts at about 15.4 m. The 1.25 m is half the
        // box plus the ball's radius.
        float height = 1.25f + 4.905f * t * t;
        objects +=
            ", " + testing_support::BallObject(fmt::format("Ball{}", i), tags[i], {0, height, 0});
    }
    return fmt::format(R"({{"objects": [{}]}})", objects);
}

// Gives two list entries for PropScene. The source does not play on awake, so sound can only come
// from the touch component.
std::string Sound(const std::string& type, bool muted) {
    return fmt::format(R"({{"type": "AudioSource", "clip": "audio/hit.wav", "playOnAwake": false,
        "mute": {}}}, {{"type": "{}"}})",
                       muted, type);
}

class TouchTest : public LevelTest {
  protected:
    // Looked up afresh each time, because the cases load one scene after another and each load
    // replaces the prop.
    engine::AudioSource& Source() { return *Must("Prop").GetComponent<engine::AudioSource>(); }
};

// ---------------------------------------------------------------- touch sounds

struct SoundCase {
    const char* type;
    const char* tag;
    bool muted;
    const char* outcome;  // "plays", "unmutes" or "nothing"
};

TEST_F(TouchTest, ATouchSoundPlaysFromTheStartOrUnmutesOnlyForItsTag) {
    // Tags must match in letter case as well, hence the "hit" case. Muted cases expect only the
    // unmuting, because a first touch on a muted source does not start the clip.
    const SoundCase cases[] = {
        {"HitTriggerSoundN", "Hit", false, "plays"},
        {"HitTriggerSound", "Hit", false, "plays"},
        {"HitTriggerSound", "Hit", true, "unmutes"},
        {"HitTriggerSoundN", "Player", false, "nothing"},
        {"HitTriggerSound", "hit", false, "nothing"},
        {"TireTriggerSound", "Pick Up", false, "plays"},
        {"TireTriggerSound", "Pick Up", true, "unmutes"},
        {"TireTriggerSound", "Hit", false, "nothing"},
        {"TireTriggerSoundDestroy", "Player", false, "plays"},
        {"TireTriggerSoundDestroy1", "Player", true, "unmutes"},
        {"TireTriggerSoundDestroy2", "Player", false, "plays"},
        {"TireTriggerSoundDestroy2", "Player", true, "unmutes"},
        {"TireTriggerSoundDestroy", "Hit", false, "nothing"},
    };
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(
            fmt::format("{} met by \"{}\", {}", c.type, c.tag, c.muted ? "muted" : "sounding"));
        LoadText(PropScene(Sound(c.type, c.muted), {c.tag}));
        // A plain Step is 1/60 s, so the ball arrives around frame 42. Frame 36 lies before the
        // touch and frame 48 after it.
        Step(36);  // 0.6 s: not there yet
        ASSERT_FALSE(Source().isPlaying());
        ASSERT_EQ(Source().mute, c.muted);
        Step(12);  // 0.8 s
        // Playing is asked first, so "unmutes" means that the mute flag changed while the source
        // stayed silent. Even the shortest removal delay, 1 s after the touch, leaves the prop in
        // place here.
        std::string outcome = Source().isPlaying()       ? "plays"
                              : Source().mute != c.muted ? "unmutes"
                                                         : "nothing";
        EXPECT_EQ(outcome, c.outcome);
        if (outcome == "plays") {
            // The touch was about 0.1 s ago, so a clip started from its beginning cannot be much
            // further on.
            EXPECT_LT(Source().time(), 0.15f) << "from the start";
        }
    }
}

TEST_F(TouchTest, OnAMutedSourceTheFirstEntryUnmutesAndTheSecondPlays) {
    LoadText(PropScene(Sound("HitTriggerSoundN", true), {"Hit", "Hit"}));
    Step(48);
    EXPECT_FALSE(Source().mute);
    EXPECT_FALSE(Source().isPlaying());
    // Now at frame 108, or 1.8 s, just after the second ball's arrival at 1.7 s.
    Step(60);
    EXPECT_TRUE(Source().isPlaying());
    // A clip that had been running silently since the first entry would be about 1.1 s in.
    EXPECT_LT(Source().time(), 0.15f);
}

TEST_F(TouchTest, TireTriggerSoundSwitchesThePickupOffAndStays) {
    LoadText(PropScene(Sound("TireTriggerSound", false), {"Pick Up", "Hit"}));
    Step(48);
    EXPECT_FALSE(Must("Ball0").activeSelf());
    EXPECT_TRUE(Must("Ball1").activeSelf()) << "only what it reacts to";
    // Runs to 2.8 s, well past the second ball's touch at 1.7 s. The earlier check on Ball1 was
    // made while it was still in the air.
    Step(120);
    EXPECT_TRUE(Must("Ball1").activeSelf());
    EXPECT_TRUE(Exists("Prop"));
}

struct RemovalCase {
    const char* type;
    double delay;
};

TEST_F(TouchTest, ASoundThenRemovalPropGoesItsDelayAfterTheFirstEntry) {
    const RemovalCase cases[] = {{"TireTriggerSoundDestroy", 2.6},
                                 {"TireTriggerSoundDestroy1", 1.0},
                                 {"TireTriggerSoundDestroy2", 1.7}};
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.type);
        // Two entries a second apart: the first one's removal is the one that counts.
        LoadText(PropScene(Sound(c.type, false), {"Player", "Player"}));
        double entered = -1;
        // The 10 s limit ends the loop for a prop that never goes, and the delay check below then
        // fails.
        while (Exists("Prop") && engine::Time::time() < 10) {
            Step(1, 0.02f);
            // Keeps the first frame with sound, and the second entry cannot move it. Testing
            // `entered` first also keeps Source() from being called once the prop is gone, when
            // the lookup would fail the test.
            if (entered < 0 && Source().isPlaying()) entered = engine::Time::time();
        }
        ASSERT_GE(entered, 0) << "never sounded";
        // Allows one 0.02 s frame either way plus rounding. A delay restarted by the second entry
        // would be a whole second late.
        EXPECT_NEAR(engine::Time::time() - entered, c.delay, 0.021);
    }
}

TEST_F(TouchTest, ThePausedGameHoldsARemoval) {
    LoadText(PropScene(Sound("TireTriggerSoundDestroy1", false), {"Player"}));
    // At 0.8 s about 0.1 s of the 1 s delay has been used up.
    Step(48);
    ASSERT_TRUE(Source().isPlaying());
    engine::Time::SetTimeScale(0);
    // Five seconds of frames at time scale 0, which would be ample for the removal if it did not
    // follow game time.
    Step(300);
    EXPECT_TRUE(Exists("Prop"));
    engine::Time::SetTimeScale(1);
    // Just over 1 s, enough for the roughly 0.9 s that were left.
    Step(61);
    EXPECT_FALSE(Exists("Prop"));
}

// ---------------------------------------------------------------- first-touch animations

std::string Animated(const std::string& type) {
    return fmt::format(R"({{"type": "Animator", "controller": "animations/level_props.json"}},
        {{"type": "{}", "myAnimation": "Prop"}})",
                       type);
}

struct AnimCase {
    const char* type;
    bool solid;  // the prop's collider: solid, or a trigger
    const char* tag;
    bool starts;
};

TEST_F(TouchTest, AFirstTouchAnimationStartsWhenThePlayerTouchesIt) {
    // AnimB answers to a solid contact and the others to a trigger. The last two cases swap the
    // collider kind under the right tag, so nothing may start.
    const AnimCase cases[] = {
        {"Anim", false, "Player", true},   {"Anim2", false, "Player", true},
        {"Anim3", false, "Player", true},  {"Anim4", false, "Player", true},
        {"Anim5", false, "Player", true},  {"Anim6", false, "Player", true},
        {"AnimB", true, "Player", true},   {"Anim", false, "Hit", false},
        {"AnimB", true, "player", false},  {"Anim3", true, "Player", false},
        {"AnimB", false, "Player", false},
    };
    for (const AnimCase& c : cases) {
        SCOPED_TRACE(
            fmt::format("{} ({}) touched by \"{}\"", c.type, c.solid ? "solid" : "trigger", c.tag));
        LoadText(PropScene(Animated(c.type), {c.tag}, c.solid));
        auto* animator = Must("Prop").GetComponent<engine::Animator>();
        Step(36);  // 0.6 s: not there yet
        // The animator must be off before the touch in every case, including those that never
        // start. Otherwise a later "on" would prove nothing.
        EXPECT_FALSE(animator->enabled()) << "off from the start";
        EXPECT_EQ(Must("Prop/Lid").transform().localEulerAngles().y, 0);
        // Runs to 1.1 s, about 0.4 s after the touch, to give the lid time to turn.
        Step(30);
        EXPECT_EQ(animator->enabled(), c.starts);
        // The enabled flag alone does not show that the clip plays. The lid's turn by more than a
        // degree does, as nothing else in the scene turns it.
        EXPECT_EQ(Must("Prop/Lid").transform().localEulerAngles().y > 1, c.starts)
            << "the lid spins";
    }
}

// ---------------------------------------------------------------- animation rewind

TEST_F(LevelTest, TimeRewindsTheButtonAnimationWhenItStarts) {
    LoadText(R"({"objects": [{"name": "Button", "components": [
        {"type": "Animation", "clips": "animations/level_props.json", "clip": "Button"}]}]})");
    auto* animation = Must("Button").GetComponent<engine::Animation>();
    Step(30);
    // After 0.5 s the clip must really have moved on, or the rewind check below would pass without
    // any rewind.
    ASSERT_GT(animation->State("Button")->time, 0.4f);
    // The word `class` is needed because the C library function `time` hides the class of the same
    // name.
    auto& rewind = Must("Button").AddComponent<class time>();
    // Set before the next Step, as the component starts in that frame and needs its target by
    // then.
    rewind.anim = animation;
    Step(1);
    // One frame is about 0.017 s, so the clip may have advanced by that much since the rewind but
    // no more.
    EXPECT_LT(animation->State("Button")->time, 0.02f);
}

}  // namespace
