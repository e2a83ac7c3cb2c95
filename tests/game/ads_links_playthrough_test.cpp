// Links and ads in the game's own content, played through the runner: the first menu leads
// to "More Games", whose tiles ask the system to open the configured addresses, and a win
// brings up a house ad that pauses the game and closes by touch.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/runner.h"
#include "tests/engine/run_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class AdsAndLinksPlaythrough : public testing_support::RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        options.contentDir = THROTTLE_CONTENT_DIR;
    }
    std::vector<json> Events(const std::string& name) const {
        std::vector<json> out;
        for (json& e : Trace())
            if (e["event"] == name) out.push_back(e);
        return out;
    }
};

TEST_F(AdsAndLinksPlaythrough, TheFirstMenuLeadsToMoreGamesWhoseTilesOpenTheirAddresses) {
    options.scene = "levelMenu";  // past the splash the game opens on
    options.input = Write("input.jsonl",
                          "{\"frame\": 5, \"click\": \"Canvas/Levels/More Games\"}\n"
                          "{\"frame\": 40, \"click\": \"Canvas/Levels/Bikes\"}\n"
                          "{\"frame\": 50, \"click\": \"Canvas/Levels/Mail\"}\n");
    options.frames = 60;
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    std::ifstream in(fs::path(THROTTLE_CONTENT_DIR) / "links.json");
    const json links = json::parse(in)["links"];
    std::vector<std::string> opened;
    for (const json& e : Events("open_url"))
        opened.push_back(e["url"]);
    EXPECT_EQ(opened, (std::vector<std::string>{links["StoreLink04"], links["Email"]}));
    for (const json& e : Events("log"))
        EXPECT_NE(e["level"], "error") << e["text"];
}

TEST_F(AdsAndLinksPlaythrough, AWinShowsAHouseAdThatPausesTheGameAndClosesByTouch) {
    options.scene = "Win";
    // The close button sits in the top-right corner; it closes after two seconds.
    options.input =
        Write("input.jsonl",
              "{\"frame\": 60, \"touch\": 0, \"phase\": \"began\", \"x\": 1201, \"y\": 641}\n"
              "{\"frame\": 62, \"touch\": 0, \"phase\": \"ended\", \"x\": 1201, \"y\": 641}\n"
              "{\"frame\": 160, \"touch\": 0, \"phase\": \"began\", \"x\": 1201, \"y\": 641}\n"
              "{\"frame\": 162, \"touch\": 0, \"phase\": \"ended\", \"x\": 1201, \"y\": 641}\n");
    options.frames = 200;
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    std::vector<std::string> what;
    double shownAt = -1, closedAt = -1;
    int64_t closedFrame = 0;
    for (const json& e : Events("ad")) {
        what.push_back(e["what"]);
        if (e["what"] == "shown") shownAt = e["time"];
        if (e["what"] == "closed") closedAt = e["time"], closedFrame = e["frame"];
    }
    // The early tap on the close button does nothing; the later one closes the ad.
    EXPECT_EQ(what, (std::vector<std::string>{"request", "loaded", "shown", "closed"}));
    EXPECT_GE(closedFrame, 160);
    EXPECT_EQ(closedAt, shownAt);  // game time stood still while the ad was up
    bool closedLine = false;
    for (const json& e : Events("log"))
        closedLine |= e["text"] == "HandleAdClosed event received";
    EXPECT_TRUE(closedLine);
}

}  // namespace
