// The settings screen through the runner: reached from the level menu, its quality list
// keeps the choice for the next run (which starts at that level), its canvases switch,
// and its buttons sound.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "app/runner.h"
#include "tests/engine/run_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class SettingsPlaythroughTest : public testing_support::RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        options.contentDir = THROTTLE_CONTENT_DIR;
        options.frames = 12;
    }
    json Run(const std::string& scene, const std::string& input) {
        options.scene = scene;
        options.input = Write("input.jsonl", input);
        EXPECT_EQ(throttle::RunHeadless(options), 0);
        for (const json& e : Trace())
            if (e["event"] == "log") {
                EXPECT_NE(e["level"], "error") << e["text"];
            }
        return Dump();
    }
    std::vector<std::string> Loaded() const {
        std::vector<std::string> out;
        for (const json& e : Trace())
            if (e["event"] == "scene_loaded") out.push_back(e["scene"]);
        return out;
    }
};

using Names = std::vector<std::string>;

TEST_F(SettingsPlaythroughTest, TheLevelMenuLeadsToSettingsAndBack) {
    options.frames = 30;
    Run("levelMenu", "{\"frame\": 3, \"click\": \"Canvas/Settings\"}\n");
    EXPECT_EQ(Loaded(), (Names{"levelMenu", "LoadScreen", "settings"}));
    Run("settings", "{\"frame\": 3, \"click\": \"Settings/Card/Back\"}\n");
    EXPECT_EQ(Loaded(), (Names{"settings", "LoadScreen", "levelMenu"}));
}

TEST_F(SettingsPlaythroughTest, TheQualityChosenInTheListIsTheLevelOfTheNextRun) {
    json first = Run("settings", "");
    EXPECT_EQ(first["qualityLevel"], 2) << "the default, nothing stored yet";
    // The list opens below the dropdown, one entry its height: the first entry is "Low".
    std::vector<float> r =
        ComponentOf(Object(first, "Settings/Card/Quality Choice"), "Dropdown")["rect"];
    const float x = r[0] + r[2] / 2, y = r[1] - r[3] / 2;
    json chosen =
        Run("settings", fmt::format(R"({{"frame": 3, "click": "Settings/Card/Quality Choice"}}
{{"frame": 6, "click": [{}, {}]}}
)",
                                    x, y));
    EXPECT_EQ(chosen["qualityLevel"], 0);
    EXPECT_EQ(json::parse(Read(options.settingsFile))["optionvalu"], 0);

    json level = Run("3", "");  // level "1", a new run with the same settings file
    EXPECT_EQ(level["qualityLevel"], 0);
}

// The list's index is what the next run takes as the quality level: it lists the levels.
TEST_F(SettingsPlaythroughTest, TheListNamesTheQualityLevelsInTheirOrder) {
    json quality = json::parse(Read(fs::path(THROTTLE_CONTENT_DIR) / "quality.json"));
    Names levels;
    for (const json& l : quality["levels"])
        levels.push_back(l["name"]);
    json dump = Run("settings", "");
    json list = ComponentOf(Object(dump, "Settings/Card/Quality Choice"), "Dropdown");
    EXPECT_EQ(list["fields"]["options"].get<Names>(), levels);
    EXPECT_EQ(list["fields"]["value"], quality["default"]) << "shows the default on a first run";
}

TEST_F(SettingsPlaythroughTest, TheControlsCanvasComesAndGoesWithClicks) {
    // Clicked (down and up) in the last frame: its 30 ms sound still plays when the run
    // ends, beside the hover blip.
    options.frames = 10;
    json shown = Run("settings", "{\"frame\": 10, \"click\": \"Settings/Card/Controls\"}\n");
    EXPECT_FALSE(Object(shown, "Settings")["activeSelf"]);
    EXPECT_TRUE(Object(shown, "Controls")["activeSelf"]);
    EXPECT_EQ(ComponentOf(Object(shown, "EventSystem"), "EventSystem")["selected"],
              "Controls/Card/Back");
    json sounds = ComponentOf(Object(shown, "Sounds"), "AudioSource");
    EXPECT_TRUE(sounds["isPlaying"]) << "the click";
    EXPECT_EQ(sounds["oneShots"], 2);

    options.frames = 12;
    json back = Run("settings", R"({"frame": 3, "click": "Settings/Card/Controls"}
{"frame": 8, "click": "Controls/Card/Back"}
)");
    EXPECT_TRUE(Object(back, "Settings")["activeSelf"]);
    EXPECT_FALSE(Object(back, "Controls")["activeSelf"]);
}

}  // namespace
