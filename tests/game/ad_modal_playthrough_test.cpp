// The house ad on the game's own result screens is modal, played through the runner at 60
// and 120 frames a second: while it is up, keys, the pad, touches and the immediate-mode GUI
// reach nothing beneath it (the "Try Again" button, the back key, the pause key, a GUI row),
// and the back key closes it once its close button would, and then only the ad.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "app/runner.h"
#include "tests/engine/run_fixture.h"

namespace {

using nlohmann::json;

// The ad comes up in the first frames; its close button closes after two real seconds
// (content/ads.json).
constexpr double kBeforeClose = 1.0, kAfterClose = 2.6;

class AdModal : public testing_support::RunTest,
                public ::testing::WithParamInterface<std::tuple<std::string, double>> {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        options.contentDir = THROTTLE_CONTENT_DIR;
        options.scene = scene();
        options.dt = std::get<1>(GetParam());
    }
    std::string scene() const { return std::get<0>(GetParam()); }
    int64_t FrameAt(double seconds) const { return std::llround(seconds / options.dt); }
    // Scripted input lines at game seconds: {seconds, the rest of the line}.
    void Input(const std::vector<std::pair<double, std::string>>& lines) {
        std::string text;
        for (const auto& [at, rest] : lines)
            text += "{\"frame\": " + std::to_string(FrameAt(at)) + ", " + rest + "}\n";
        options.input = Write("input.jsonl", text);
    }
    std::vector<json> Events(const std::string& name) const {
        std::vector<json> out;
        for (const json& e : Trace())
            if (e["event"] == name) out.push_back(e);
        return out;
    }
    std::vector<std::string> AdWhats() const {
        std::vector<std::string> out;
        for (const json& e : Events("ad"))
            out.push_back(e["what"]);
        return out;
    }
    bool Logged(const std::string& text) const {
        for (const json& e : Events("log"))
            if (e["text"] == text) return true;
        return false;
    }
    // The scene loads asked for after the first one (which opened the result screen).
    size_t LaterLoads() const { return Events("scene_load_request").size(); }
    std::string ActiveScene(const json& dump) const {
        for (const json& s : dump["scenes"])
            if (s["active"] == true) return s["name"];
        return "";
    }
};

TEST_P(AdModal, KeysThePadAndTheBackKeyBeforeTheDelayReachNothingBeneath) {
    // Return and pad A would press the selected "Try Again", Escape would leave the screen, P
    // would pause; a held arrow would move the selection.
    Input({{0.3, "\"press\": \"return\""},
           {0.4, "\"press\": \"joystick button 0\""},
           {0.5, "\"press\": \"escape\""},
           {0.6, "\"press\": \"joystick button 1\""},
           {0.7, "\"press\": \"p\""},
           {0.8, "\"down\": \"down\""},
           {0.9, "\"press\": \"space\""}});
    options.frames = FrameAt(1.5);
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    const json dump = Dump();
    EXPECT_EQ(AdWhats(), (std::vector<std::string>{"request", "loaded", "shown"}));
    EXPECT_EQ(LaterLoads(), 0u);
    EXPECT_EQ(ActiveScene(dump), scene());
    EXPECT_EQ(dump["timeScale"], 0.0);  // still paused by the ad, never by P
    EXPECT_EQ(dump["time"].get<double>(), Events("ad")[2]["time"].get<double>());
    ExpectNoErrorLines();
}

TEST_P(AdModal, TheBackKeyClosesTheAdOnceItsDelayIsOverAndOnlyTheAd) {
    Input({{kBeforeClose, "\"press\": \"escape\""}, {kAfterClose, "\"press\": \"escape\""}});
    options.frames = FrameAt(kAfterClose + 0.5);
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    EXPECT_EQ(AdWhats(), (std::vector<std::string>{"request", "loaded", "shown", "closed"}));
    const std::vector<json> ad = Events("ad");
    EXPECT_EQ(ad[3]["frame"], FrameAt(kAfterClose));
    EXPECT_TRUE(Logged("HandleAdClosed event received"));
    // The press that closed the ad is spent on it: the result screen stays, and plays on.
    EXPECT_EQ(LaterLoads(), 0u);
    const json dump = Dump();
    EXPECT_EQ(ActiveScene(dump), scene());
    EXPECT_EQ(dump["timeScale"], 1.0);
    ExpectNoErrorLines();
}

TEST_P(AdModal, TheGuiBeneathTheAdIsDrawnButGetsNoTap) {
    // The quality row of the settings screen, on the result screen.
    json played = SceneOf(scene());
    played["objects"].push_back({{"name", "Row"}, {"components", {{{"type", "Quality"}}}}});
    PlayAs(played, scene());
    options.frames = 2;  // where the row's "Low" is
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    const json before = Dump();
    json low;
    for (const json& c : before["gui"])
        if (c["text"] == "Low") low = c["rect"];
    ASSERT_TRUE(low.is_array());
    const int startLevel = before["qualityLevel"];
    ASSERT_NE(startLevel, 0);  // "Low" is level 0: a press would show
    const double x = low[0].get<double>() + low[2].get<double>() / 2;
    const double y = options.height - (low[1].get<double>() + low[3].get<double>() / 2);
    Input({{0.5, "\"click\": [" + std::to_string(x) + ", " + std::to_string(y) + "]"}});
    options.frames = FrameAt(1.0);
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    const json dump = Dump();
    // The tap was the ad's (it opens the ad's page), not the row's.
    EXPECT_EQ(AdWhats(), (std::vector<std::string>{"request", "loaded", "shown", "clicked"}));
    EXPECT_EQ(dump["qualityLevel"], startLevel);
    bool lowDrawn = false;
    for (const json& c : dump["gui"])
        lowDrawn |= c["text"] == "Low";
    EXPECT_TRUE(lowDrawn);
}

std::string Name(const ::testing::TestParamInfo<std::tuple<std::string, double>>& info) {
    std::string scene = std::get<0>(info.param);
    std::erase(scene, ' ');
    return scene + "At" + std::to_string(std::lround(1 / std::get<1>(info.param))) + "Hz";
}

INSTANTIATE_TEST_SUITE_P(ResultScreens, AdModal,
                         ::testing::Combine(::testing::Values("Win", "Game Over"),
                                            ::testing::Values(1.0 / 60, 1.0 / 120)),
                         Name);

}  // namespace
