// The paddock with level 4 added beside it, through the runner: the paddock's Back stays
// clear of everything the level puts on the screen (its HUD, its pause button, its pedals,
// its read-outs) on phones, tablets and windows and still takes a tap, and one press of
// the back key leaves once.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/runner.h"
#include "tests/engine/run_fixture.h"

namespace {

using nlohmann::json;

constexpr const char* kOpenTrack = "{\"frame\": 3, \"click\": \"Canvas/Strip/Open Track\"}\n";

struct Box {
    std::string what;
    double x, y, w, h;  // screen pixels, bottom-left origin
    bool Overlaps(const Box& o) const {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};

class PaddockPlaythroughTest : public testing_support::RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        options.contentDir = THROTTLE_CONTENT_DIR;
        options.scene = "Paddock";
        options.frames = 40;
    }
    void Run(const std::string& input) {
        options.input = Write("input.jsonl", input);
        ASSERT_EQ(throttle::RunHeadless(options), 0);
    }
    // Every shown widget and immediate-mode control of the dump, in screen pixels.
    static std::vector<Box> Shown(const json& dump, int height) {
        std::vector<Box> out;
        for (const json& o : dump["objects"])
            for (const json& c : o["components"])
                if (c.value("shown", false) && c.contains("rect"))
                    out.push_back(
                        {o["path"].get<std::string>() + " " + c["type"].get<std::string>(),
                         c["rect"][0], c["rect"][1], c["rect"][2], c["rect"][3]});
        // The GUI's records are in GUI pixels from the top-left (content/gui.json: 360 high).
        const double gui = std::max(1.0, height / 360.0);
        for (const json& g : dump["gui"]) {
            const double w = g["rect"][2].get<double>() * gui, h = g["rect"][3].get<double>() * gui;
            out.push_back({g["object"].get<std::string>() + " " + g["control"].get<std::string>(),
                           g["rect"][0].get<double>() * gui,
                           height - g["rect"][1].get<double>() * gui - h, w, h});
        }
        return out;
    }
};

TEST_F(PaddockPlaythroughTest, WithTheTrackInTheBackButtonIsClearOfTheLevelOnEveryScreen) {
    options.touch = true;  // the pedals are up from the first frame
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{2400, 1080}, std::pair{2048, 1536}}) {
        SCOPED_TRACE(fmt::format("{}x{}", w, h));
        options.width = w, options.height = h;
        Run(kOpenTrack);
        const json dump = Dump();
        ASSERT_NE(Object(dump, "Track"), nullptr) << "level 4 came in";
        const std::vector<Box> shown = Shown(dump, h);
        const auto back = std::find_if(shown.begin(), shown.end(),
                                       [](const Box& b) { return b.what == "Canvas/Back Button"; });
        ASSERT_NE(back, shown.end()) << "the paddock's Back is shown";
        int others = 0;
        for (const Box& b : shown) {
            if (b.what.starts_with("Canvas/Back")) continue;
            ++others;
            EXPECT_FALSE(back->Overlaps(b)) << "the paddock's Back lies under " << b.what;
        }
        EXPECT_GT(others, 8) << "the level's HUD, pause button and pedals are shown";
    }
    // And a tap there is the paddock's Back: the level menu comes.
    options.frames = 12;
    Run(std::string(kOpenTrack) + "{\"frame\": 8, \"click\": \"Canvas/Back\"}\n");
    std::vector<std::string> loaded;
    for (const json& e : Trace())
        if (e["event"] == "scene_loaded") loaded.push_back(e["scene"]);
    EXPECT_EQ(loaded, (std::vector<std::string>{"Paddock", "4", "levelMenu"}));
}

TEST_F(PaddockPlaythroughTest, OneBackKeyPressWithTheTrackInAsksForOneSceneChange) {
    Run(std::string(kOpenTrack) + "{\"frame\": 20, \"press\": \"escape\"}\n");
    std::vector<std::string> asked;
    for (const json& e : Trace())
        if (e["frame"] == 20 &&
            (e["event"] == "scene_load_request" || e["event"] == "loading_screen"))
            asked.push_back(e["event"].get<std::string>() + " " + e["scene"].get<std::string>());
    // The paddock's back key, the first alive: the loading screen, then the level menu.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"loading_screen levelMenu", "scene_load_request LoadScreen",
                                        "scene_load_request levelMenu"}));
}

}  // namespace
