// The headless runner with the presentation model: screenshots asked for by scripted keys
// appear in the trace on their frame and as files; sources and animators show in the dump.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "app/runner.h"
#include "engine/input.h"
#include "engine/reflect.h"
#include "engine/rendering.h"
#include "game/RegisterTypes.h"
#include "tests/engine/run_fixture.h"

namespace {

// Captures `folder`/shot<n>.png each time F9 goes down.
struct ShotOnKey : engine::Component {
    std::string folder;
    int count = 0;
    void Tick() override {
        if (!engine::Input::GetKeyDown("f9")) return;
        // The counter goes up before it is used, so the first picture is shot1.png and each press
        // gets a new name. That matters because a screenshot does not replace an existing file.
        engine::ScreenCapture::CaptureScreenshot(folder + "/shot" + std::to_string(++count) +
                                                 ".png");
    }
    static void Reflect(engine::TypeBuilder<ShotOnKey>& t) {
        // Listing the field here lets the scene file set it. The counter is not listed and starts
        // at 0.
        t.Field("folder", &ShotOnKey::folder);
    }
};

class RunnerMediaTest : public testing_support::RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        // The type has to be known before the runner loads a scene that names it.
        engine::Registry::Get().Add<ShotOnKey>("ShotOnKey");
        // Set after the base class has prepared the options, and long enough to reach the key
        // press on frame 5.
        options.frames = 6;
    }
};

TEST_F(RunnerMediaTest, ScreenshotsOfScriptedKeysAreTracedOnTheirFrame) {
    // The folder is pasted into the JSON text as it is, so the path must contain no quotes or
    // backslashes.
    options.sceneFile = Write("shots.json", R"({"objects": [
        {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera"}]},
        {"name": "Shooter", "components": [{"type": "ShotOnKey", "folder": ")" +
                                                dir.string() + R"("}]}]})");
    // One JSON object per line, each naming the frame of its press.
    options.input =
        Write("in.jsonl", "{\"frame\": 2, \"press\": \"f9\"}\n{\"frame\": 5, \"press\": \"f9\"}\n");
    options.width = 320;
    options.height = 200;
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    std::vector<nlohmann::json> shots;
    for (const nlohmann::json& e : Trace())
        if (e["event"] == "screenshot") shots.push_back(e);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0]["frame"], 2);
    EXPECT_EQ(shots[0]["file"], (dir / "shot1.png").string());
    EXPECT_EQ(shots[0]["width"], 320);
    EXPECT_EQ(shots[1]["frame"], 5);
    EXPECT_TRUE(std::filesystem::exists(dir / "shot2.png"));
}

TEST_F(RunnerMediaTest, TheDumpShowsWhatSourcesAndAnimatorsAreDoing) {
    options.sceneFile = Write("props.json", R"({"objects": [
        {"name": "Speaker", "components": [{"type": "AudioSource", "clip": "audio/tick.wav", "loop": true}]},
        {"name": "Prop", "components": [{"type": "Animator", "controller": "animations/props.json"}]}]})");
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    std::ifstream in(options.dump);
    nlohmann::json dump = nlohmann::json::parse(in);
    std::map<std::string, nlohmann::json> byName;
    // Each object in this scene has a single component, so the first one is the one to check.
    for (auto& o : dump["objects"])
        byName[o["name"]] = o["components"][0];
    // Nothing calls play: the source starts by itself, and looping keeps it going to the last
    // frame whatever the clip's length.
    EXPECT_EQ(byName["Speaker"]["isPlaying"], true);
    EXPECT_EQ(byName["Speaker"]["fields"]["clip"], "audio/tick.wav");
    EXPECT_EQ(byName["Prop"]["layers"][0]["state"], "Idle");
}

}  // namespace
