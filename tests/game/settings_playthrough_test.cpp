// The settings screen through the runner: reached from the level menu, its quality list
// keeps the choice for the next run (which starts at that level), its ghost-car toggle
// too, its canvases switch, its buttons sound, and it fits phones, tablets and windows.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/core/font.h"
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

TEST_F(SettingsPlaythroughTest, TheGhostCarToggleIsKeptForTheNextRun) {
    json first = Run("settings", "");
    EXPECT_TRUE(ComponentOf(Object(first, "Settings/Card/Ghosts"), "Toggle")["isOn"])
        << "ghosts are shown until the player says otherwise";
    const json stored =
        fs::exists(options.settingsFile) ? json::parse(Read(options.settingsFile)) : json::object();
    EXPECT_FALSE(stored.contains("ghosts")) << "opening the screen stores nothing";

    json off = Run("settings", "{\"frame\": 3, \"click\": \"Settings/Card/Ghosts\"}\n");
    EXPECT_FALSE(ComponentOf(Object(off, "Settings/Card/Ghosts"), "Toggle")["isOn"]);
    EXPECT_EQ(json::parse(Read(options.settingsFile))["ghosts"], 0) << "saved at once";

    json next = Run("settings", "");  // a new run with the same settings file
    EXPECT_FALSE(ComponentOf(Object(next, "Settings/Card/Ghosts"), "Toggle")["isOn"]);
    Run("settings", "{\"frame\": 3, \"click\": \"Settings/Card/Ghosts\"}\n");
    EXPECT_EQ(json::parse(Read(options.settingsFile))["ghosts"], 1);
}

// ----- the screen's layout

struct Box {
    std::string path;
    double x, y, w, h;  // screen pixels, bottom-left origin
    bool Inside(const Box& o) const {
        return x >= o.x - 0.5 && y >= o.y - 0.5 && x + w <= o.x + o.w + 0.5 &&
               y + h <= o.y + o.h + 0.5;
    }
};

struct Shown {
    std::vector<Box> widgets, texts;
};

// The shown widgets at `path` and under it: rectangles, and for texts the box their lines
// need at the size they are drawn.
Shown ShownUnder(const json& dump, const std::string& path, float scale) {
    Shown out;
    for (const json& o : dump["objects"]) {
        const std::string at = o["path"];
        if (at != path && !at.starts_with(path + "/")) continue;
        for (const json& c : o["components"]) {
            if (!c.value("shown", false) || !c.contains("rect")) continue;
            Box box{at, c["rect"][0], c["rect"][1], c["rect"][2], c["rect"][3]};
            if (c["type"] == "Text") {
                const float size = c["fields"]["fontSize"].get<float>() * scale;
                const engine::Font& font = engine::Font::Default();
                const std::string text = c["fields"]["text"];
                double widest = 0;
                for (size_t from = 0; from <= text.size();) {
                    const size_t end = std::min(text.find('\n', from), text.size());
                    widest =
                        std::max<double>(widest, font.Width(text.substr(from, end - from), size));
                    from = end + 1;
                }
                const double lines = 1 + std::count(text.begin(), text.end(), '\n');
                out.texts.push_back({at, box.x, box.y, widest, lines * font.LineHeight(size)});
            }
            out.widgets.push_back(box);
        }
    }
    return out;
}

// On a phone, a tablet and a window: each card lies on the screen, every widget in its
// card, every line of text within its own box, and the quality row's buttons clear of the
// top edge, centred, above the card.
TEST_F(SettingsPlaythroughTest, EveryPageFitsItsCardOnPhonesTabletsAndWindows) {
    for (auto [w, h] : {std::pair{2400, 1080}, std::pair{1280, 720}, std::pair{2048, 1536}}) {
        SCOPED_TRACE(fmt::format("{}x{}", w, h));
        options.width = w, options.height = h;
        const float scale = static_cast<float>(h) / 720;
        const Box screen{"screen", 0, 0, static_cast<double>(w), static_cast<double>(h)};
        for (const char* page : {"Settings", "Controls"}) {
            const std::string input =
                page == std::string("Settings")
                    ? ""
                    : "{\"frame\": 3, \"click\": \"Settings/Card/Controls\"}\n";
            json dump = Run("settings", input);
            const std::vector<Box> card =
                ShownUnder(dump, std::string(page) + "/Card/Panel", scale).widgets;
            ASSERT_EQ(card.size(), 1u) << page << "'s card is shown";
            EXPECT_TRUE(card[0].Inside(screen)) << page;
            const Shown shown = ShownUnder(dump, std::string(page) + "/Card", scale);
            EXPECT_GT(shown.texts.size(), 3u) << page;
            for (const Box& b : shown.widgets)
                EXPECT_TRUE(b.Inside(card[0])) << b.path << " runs past its card";
            for (const Box& t : shown.texts) {
                const Box& own = *std::find_if(shown.widgets.begin(), shown.widgets.end(),
                                               [&](const Box& b) { return b.path == t.path; });
                EXPECT_LE(t.w, own.w + 0.5) << t.path << " is wider than its box";
                EXPECT_LE(t.h, own.h + 0.5) << t.path << " is taller than its box";
            }
            if (page != std::string("Settings")) continue;
            std::vector<Box> row;  // GUI rectangles, top-left origin
            for (const json& g : dump["gui"])
                if (g["component"] == "Quality" && g["control"] == "button")
                    row.push_back(
                        {g["text"], g["rect"][0], g["rect"][1], g["rect"][2], g["rect"][3]});
            ASSERT_EQ(row.size(), 4u);
            const double middle = (row.front().x + row.back().x + row.back().w) / 2;
            EXPECT_NEAR(middle, w / 2.0, 0.005 * w) << "the quality row is off-centre";
            EXPECT_GE(row.front().y, 0.02 * h) << "the quality row touches the top edge";
            const double cardTop = h - (card[0].y + card[0].h);
            EXPECT_LE(row.front().y + row.front().h, cardTop) << "the quality row is on the card";
        }
    }
}

}  // namespace
