// Animation files, animator states played by name and enabled or disabled, and animation
// players whose state time is set.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/animation.h"
#include "engine/time.h"
#include "tests/engine/fixture.h"

namespace {
using engine::Json;
using engine::Vector3;

// A quarter is exact in binary, so adding it up gives no rounding error: four frames make exactly
// 1. With 0.1 a frame could fall just short of a key.
constexpr float kDt = 0.25f;  // frames of a quarter second land on key times exactly

class AnimationTest : public testing_support::EngineTest {
  protected:
    // A prop with a lid and a flag (inactive), driven by tests/scenes/animations/props.json.
    engine::SceneObject& Prop(const std::string& component) {
        // `component` is pasted in as raw JSON, so it must be a complete object. The children's
        // names matter, because the tracks find them by path.
        LoadText(R"({"objects": [{"name": "Prop", "components": [)" + component +
                 R"(], "children": [{"name": "Lid"}, {"name": "Flag", "active": false}]}]})");
        return *engine::Find("Prop");
    }
    // Loads the scene anew on each call, so a test calls it once and keeps the reference.
    engine::Animator& PropAnimator() {
        return *Prop(R"({"type": "Animator", "controller": "animations/props.json"})")
                    .GetComponent<engine::Animator>();
    }
};

TEST(AnimationAssetTest, TracksInterpolateLinearlyAndHoldOutsideTheirKeys) {
    // Keys at 1 s and 3 s. Time 2 is halfway, (2 - 1) / (3 - 1) = 0.5, which gives (2, 4, 0).
    // Times 0 and 5 lie outside and get the first and the last key's value.
    engine::AnimationTrack t{
        "", engine::AnimatedProperty::Position, {{1, {0, 0, 0}}, {3, {4, 8, 0}}}};
    EXPECT_EQ(t.Evaluate(0), Vector3(0, 0, 0));
    EXPECT_EQ(t.Evaluate(2), Vector3(2, 4, 0));
    EXPECT_EQ(t.Evaluate(5), Vector3(4, 8, 0));
    // An on/off track keeps its value in x as 0 or 1. Blending would give 0.99 just before the
    // second key, which is neither.
    engine::AnimationTrack active{
        "", engine::AnimatedProperty::Active, {{0, {0, 0, 0}}, {1, {1, 0, 0}}}};
    EXPECT_EQ(active.Evaluate(0.99f).x, 0) << "activation steps, it does not blend";
    EXPECT_EQ(active.Evaluate(1).x, 1);
}

TEST(AnimationAssetTest, ClipLengthCoversTheLastKeyAndLoopingWraps) {
    std::string error;
    auto a = engine::AnimationAsset::Parse(
        Json::parse(R"({"clips": {"A": {"length": 1, "loop": true, "tracks": [
            {"property": "scale", "keys": [[0, [1, 1, 1]], [3, [2, 2, 2]]]}]}}})"),
        "a.json", error);
    // `Parse` gives back something false on failure, so this must stop the test before the pointer
    // is used.
    ASSERT_TRUE(a) << error;
    const engine::AnimationClip* clip = a->FindClip("A");
    // The file says 1, but its last key is at 3 s, and the longer of the two wins. With that
    // length, time 4 wraps to 4 - 3 = 1.
    EXPECT_EQ(clip->length, 3);
    EXPECT_FLOAT_EQ(clip->LocalTime(4), 1);
}

TEST(AnimationAssetTest, MalformedFilesNameTheProblem) {
    struct Case {
        const char* doc;
        // A fragment that the message must contain, so the wording around it is free to change.
        const char* error;
    };
    // The documents are all well-formed JSON with wrong content, because `Json::parse` would throw
    // on broken syntax before the asset's own checks ran. 1e300 and 1e39 are valid JSON numbers
    // but too large for a float, whose limit is about 3.4e38.
    const Case cases[] = {
        {R"({"clips": []})", "\"clips\" maps names to clips"},
        {R"({"clips": {"A": {"tracks": [{"property": "colour", "keys": [[0, [1, 1, 1]]]}]}}})",
         "clip \"A\": a track's \"property\" is position, rotation, scale or active"},
        {R"({"clips": {"A": {"tracks": [{"property": "position", "keys": [[1, [0, 0, 0]], [0, [1, 1, 1]]]}]}}})",
         "ascending time"},
        {R"({"clips": {"A": {"tracks": [{"property": "active", "keys": [[0, 1]]}]}}})",
         "true or false"},
        {R"({"clips": {"A": {"tracks": [{"property": "position", "keys": [[0, [1, 1]]]}]}}})",
         "list of 3 numbers"},
        {R"({"layers": [{"states": [{"name": "S", "clip": "Missing"}]}]})",
         "state \"S\": there is no clip \"Missing\""},
        {R"({"layers": [{"name": "L", "default": "X", "states": [{"name": "S"}]}]})",
         "layer \"L\": there is no state \"X\""},
        {R"({"layers": [{"states": [{"clip": "A"}]}]})", "each state needs a \"name\""},
        // Wrong types and out-of-range numbers are errors, never exceptions.
        {R"({"clips": {"A": {"length": "long"}}})", "clip \"A\": \"length\" is a number"},
        {R"({"clips": {"A": {"loop": 1}}})", "clip \"A\": \"loop\" is true or false"},
        {R"({"clips": {"A": {"tracks": [{"path": 3, "property": "scale", "keys": [[0, [1, 1, 1]]]}]}}})",
         "a track's \"path\" is a string"},
        {R"({"clips": {"A": {"tracks": [{"property": 7, "keys": [[0, [1, 1, 1]]]}]}}})",
         "a track's \"property\" is position"},
        {R"({"clips": {"A": {"tracks": [{"property": "scale", "keys": [[1e300, [1, 1, 1]]]}]}}})",
         "a key is [time, value]"},
        {R"({"clips": {"A": {"tracks": [{"property": "scale", "keys": [[0, [1, 1e39, 1]]]}]}}})",
         "list of 3 numbers"},
        {R"({"layers": [{"name": ["L"], "states": []}]})", "a layer's \"name\" is a string"},
        {R"({"layers": [{"states": [{"name": "S", "speed": "fast"}]}]})",
         "state \"S\": \"speed\" is a number"},
        {R"({"layers": [{"default": 0, "states": [{"name": "S"}]}]})",
         "\"default\" is a state's name"},
    };
    for (const Case& c : cases) {
        // New for each document, so a message left by the row before cannot satisfy this one.
        std::string error;
        EXPECT_FALSE(engine::AnimationAsset::Parse(Json::parse(c.doc), "bad.json", error)) << c.doc;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.doc << " gave: " << error;
    }
}

TEST(AnimationAssetTest, EveryAnimationFileOfTheGameReads) {
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(THROTTLE_CONTENT_DIR) / "animations")) {
        std::string error;
        std::ifstream in(entry.path());
        EXPECT_TRUE(engine::AnimationAsset::Parse(Json::parse(in), entry.path().string(), error))
            << entry.path() << ": " << error;
        ++files;
    }
    // Without this the test would pass on an empty folder, having read nothing.
    EXPECT_GT(files, 0);
}

TEST_F(AnimationTest, ASceneNamingAMissingAnimationFileIsALoadError) {
    std::filesystem::path file = tempDir / "missing.json";
    std::ofstream(file) << R"({"objects": [{"name": "P", "components": [
        {"type": "Animator", "controller": "animations/none.json"}]}]})";
    EXPECT_FALSE(eng().loader().LoadFileNow(file, "missing", -1, engine::LoadMode::Single));
    // Reading `back()` of an empty list is undefined, so the test has to stop here if nothing was
    // reported.
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("animations/none.json"), std::string::npos) << errors.back();
}

TEST_F(AnimationTest, LayersStartInTheirDefaultState) {
    engine::Animator& a = PropAnimator();
    EXPECT_EQ(a.layerCount(), 2);
    EXPECT_EQ(a.currentStateName(0), "Idle");
    // Layer 1 plays nothing until a state is asked for, and an empty name says so.
    EXPECT_EQ(a.currentStateName(1), "");
}

TEST_F(AnimationTest, PlayFindsTheFirstLayerHoldingTheStateAndStartsAtTheNormalisedTime) {
    engine::Animator& a = PropAnimator();
    // Layer -1 means search them all.
    a.Play("WIN00", -1, 0.25f);  // 0.5 s into a 2 s clip
    EXPECT_EQ(a.currentStateName(1), "WIN00");
    EXPECT_EQ(a.currentStateName(0), "Idle") << "the base layer does not hold WIN00";
    Step(1, kDt);  // 0.75 s
    engine::SceneObject& prop = *engine::Find("Prop");
    // The prop rises 2 units per second, so 0.75 s gives 1.5.
    EXPECT_FLOAT_EQ(prop.transform().localPosition().y, 1.5f);
    EXPECT_FALSE(prop.transform().Find("Flag")->object().activeSelf());
    Step(1, kDt);  // 1 s: the flag's key
    EXPECT_TRUE(prop.transform().Find("Flag")->object().activeSelf());
    // Ten frames in all take the state from 0.5 s to 3 s. The pose stays at the 2 s end, but the
    // time runs on, so the normalised time is 3 / 2 = 1.5.
    Step(8, kDt);  // past the end of a clip that does not loop: the last pose holds
    EXPECT_FLOAT_EQ(prop.transform().localPosition().y, 4);
    EXPECT_GT(a.normalizedTime(1), 1);
}

TEST_F(AnimationTest, PlayingAgainRestartsFromTheBeginning) {
    engine::Animator& a = PropAnimator();
    a.Play("LOSE00");
    Step(3, kDt);
    // Playing the state that is already current is not ignored. Its time is back at 0 at once,
    // before any frame runs, and the next frame shows the pose at 0.25 s rather than at 1 s.
    a.Play("LOSE00");
    EXPECT_EQ(a.normalizedTime(0), 0);
    Step(1, kDt);
    EXPECT_FLOAT_EQ(engine::Find("Prop")->transform().localScale().x, 1.25f);
}

TEST_F(AnimationTest, AStateSpeedAndTheAnimatorSpeedMultiply) {
    engine::Animator& a = PropAnimator();
    a.speed = 0.5f;
    a.Play("Spin");  // state speed 2
    // Two frames are 0.5 s, times 2 for the state and 0.5 for the animator, so 0.5 s of clip and
    // 45 degrees. With the state's speed alone the lid would be at 90.
    Step(2, kDt);    // 0.5 s of clip
    EXPECT_NEAR(engine::Find("Prop/Lid")->transform().localEulerAngles().y, 45, 1e-3);
}

TEST_F(AnimationTest, AnUnknownStateIsAnErrorAndChangesNothing) {
    engine::Animator& a = PropAnimator();
    a.Play("WIN00");
    // State names are case-sensitive, and the failed call leaves WIN00 playing.
    a.Play("win00");
    EXPECT_EQ(a.currentStateName(1), "WIN00");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Prop: the animator has no state \"win00\"");
    // Idle exists, but on layer 0. A given layer limits the search to that layer.
    a.Play("Idle", 1);
    EXPECT_EQ(errors.back(), "Prop: the animator has no state \"Idle\" on layer 1");
}

TEST_F(AnimationTest, ADisabledAnimatorHoldsItsPoseAndGoesOnWhenEnabled) {
    engine::Animator& a = PropAnimator();
    a.SetEnabled(false);
    a.Play("WIN00");  // taken while disabled
    // One second passes without effect. If time had run on while disabled, the first enabled frame
    // would show y = 2.5 instead of 0.5.
    Step(4, kDt);
    engine::Transform& prop = engine::Find("Prop")->transform();
    EXPECT_EQ(prop.localPosition().y, 0) << "a disabled animator writes nothing";
    EXPECT_EQ(a.normalizedTime(1), 0) << "and its time stands still";
    a.SetEnabled(true);
    Step(1, kDt);
    EXPECT_FLOAT_EQ(prop.localPosition().y, 0.5f);
}

TEST_F(AnimationTest, AnimationStandsStillWhileGameTimeIsStopped) {
    engine::Animator& a = PropAnimator();
    a.Play("WIN00");
    Step(1, kDt);
    // Stopped after one frame, at y = 0.5. Four more frames at normal speed would have brought it
    // to 2.5.
    engine::Time::SetTimeScale(0);
    Step(4, kDt);
    EXPECT_FLOAT_EQ(engine::Find("Prop")->transform().localPosition().y, 0.5f);
}

TEST_F(AnimationTest, SettingAStateTimeRewindsThePlayer) {
    engine::SceneObject& prop =
        Prop(R"({"type": "Animation", "clips": "animations/props.json", "clip": "Button"})");
    auto& anim = *prop.GetComponent<engine::Animation>();
    EXPECT_TRUE(anim.IsPlaying("Button")) << "plays its clip automatically";
    Step(2, kDt);
    EXPECT_FLOAT_EQ(prop.transform().localPosition().x, 5);
    // The lookup gives a pointer to the player's own state, so writing its time moves the playback
    // itself. The next frame shows 0.25 s, x = 2.5; without the rewind it would be 7.5.
    anim["Button"]->time = 0;
    Step(1, kDt);
    EXPECT_FLOAT_EQ(prop.transform().localPosition().x, 2.5f);
}

TEST_F(AnimationTest, APlayerStopsAtTheEndOfAClipThatDoesNotLoopAndHoldsItsLastPose) {
    engine::SceneObject& prop =
        Prop(R"({"type": "Animation", "clips": "animations/props.json", "clip": "Button"})");
    auto& anim = *prop.GetComponent<engine::Animation>();
    // 1.5 s, past the point where x reaches 10 at 10 units per second. Unlike the animator above,
    // whose time runs on, this player stops.
    Step(6, kDt);
    EXPECT_FALSE(anim.isPlaying());
    EXPECT_FLOAT_EQ(prop.transform().localPosition().x, 10);
    EXPECT_TRUE(anim.Play("Button")) << "an ended clip plays again from its start";
    Step(1, kDt);
    EXPECT_FLOAT_EQ(prop.transform().localPosition().x, 2.5f);
    EXPECT_FALSE(anim.Play("Missing"));
    // An unknown name gives null, so check the pointer before setting a time through it.
    EXPECT_EQ(anim["Missing"], nullptr);
    EXPECT_EQ(errors.back(), "Prop: the animation has no clip \"Missing\"");
}

}  // namespace
