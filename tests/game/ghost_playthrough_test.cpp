// Level 1 raced against its own best run through the runner, with one settings folder: the
// first finish stores the ghost, the next attempt shows it, replayed in its own physics world,
// exactly where the stored run's car was, frame for frame, at 60 and 120 Hz, with the time
// against it at each checkpoint; the player's own run is the same as without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/runner.h"
#include "level/respawn.h"
#include "tests/engine/run_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kDrives = fs::path(THROTTLE_TEST_SCENES).parent_path() / "drives";

struct Rate {
    const char* input;
    double dt;
    int64_t finish;                  // frames to the goal and the result scene
    std::vector<int64_t> checked;    // frames whose dumps are compared
    std::vector<std::string> split;  // the split label shown at each ("" none)
};

class GhostPlaythroughTest : public testing_support::RunTest,
                             public ::testing::WithParamInterface<Rate> {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        options.contentDir = THROTTLE_CONTENT_DIR;
        options.scene = std::to_string(testing_support::BuildIndex(options.contentDir, "1"));
        options.input = kDrives / GetParam().input;
        options.dt = GetParam().dt;
    }
    // The run to `frames`, with the dump of its last frame.
    json RunTo(int64_t frames) {
        options.frames = frames;
        options.dumpFrame = 0;
        respawn::levelMenuMo = 0;  // class-wide, toggled by every finish of the process
        EXPECT_EQ(throttle::RunHeadless(options), 0);
        ExpectNoErrorLines();
        return Dump();
    }
    std::vector<std::string> GhostLines() const {
        std::vector<std::string> out;
        for (const json& e : Trace())
            if (e["event"] == "log" &&
                e["text"].get<std::string>().find("ghost") != std::string::npos)
                out.push_back(e["text"]);
        return out;
    }
    // The trace without the ghost's own lines.
    std::vector<json> PlayerTrace() const {
        std::vector<json> out;
        for (const json& e : Trace())
            if (!(e["event"] == "log" &&
                  e["text"].get<std::string>().find("ghost") != std::string::npos))
                out.push_back(e);
        return out;
    }
    // The dump without the ghost's objects: the car and the split label.
    static json WithoutGhost(const json& dump) {
        json out = dump;
        out["objects"] = json::array();
        for (const json& o : dump["objects"]) {
            const std::string& path = o["path"].get_ref<const std::string&>();
            if (!path.starts_with("Ghost Car") && !path.starts_with("Ghost Split"))
                out["objects"].push_back(o);
        }
        return out;
    }
    static std::string SplitText(const json& dump) {
        json label = Object(dump, "Ghost Split/Time");
        if (label.is_null() || !label["active"].get<bool>()) return "";
        return ComponentOf(label, "Text")["fields"]["text"];
    }
};

TEST_P(GhostPlaythroughTest, TheBestFinishComesBackAsAGhostInStep) {
    const Rate& rate = GetParam();
    std::vector<json> alone, aloneTrace;
    for (int64_t f : rate.checked) {
        alone.push_back(RunTo(f));
        aloneTrace.push_back(json(PlayerTrace()));
        EXPECT_TRUE(Object(alone.back(), "Ghost Car").is_null()) << "a ghost before any finish";
    }
    RunTo(rate.finish);
    std::vector<std::string> stored = GhostLines();
    ASSERT_EQ(stored.size(), 1u) << "the finish stored no ghost";
    EXPECT_NE(stored[0].find("best run of level 1 stored"), std::string::npos) << stored[0];
    ASSERT_TRUE(fs::is_regular_file(options.settingsFile.parent_path() / "ghost-1.json"));

    for (size_t i = 0; i < rate.checked.size(); ++i) {
        json dump = RunTo(rate.checked[i]);
        EXPECT_TRUE(GhostLines().empty()) << GhostLines().front();
        json ghost = Object(dump, "Ghost Car"), car = Object(dump, "Car");
        ASSERT_FALSE(ghost.is_null()) << "no ghost shown at frame " << rate.checked[i];
        // The same drive again: the ghost, driven by the stored inputs in its own world, is
        // exactly where the car is, and level with it at the checkpoint just passed.
        EXPECT_EQ(ghost["position"], car["position"]) << "frame " << rate.checked[i];
        EXPECT_EQ(ghost["rotation"], car["rotation"]) << "frame " << rate.checked[i];
        EXPECT_FALSE(ComponentOf(ghost, "Rigidbody").is_null()) << "the ghost replays poses";
        EXPECT_EQ(SplitText(dump), rate.split[i]) << "frame " << rate.checked[i];
        // ... and the player's run is byte for byte the one without a ghost.
        json player = WithoutGhost(dump);
        EXPECT_EQ(player["objects"].size(), alone[i]["objects"].size());
        for (const json& o : alone[i]["objects"]) {
            json same = Object(player, o["path"]);
            EXPECT_EQ(same.dump(), o.dump()) << o["path"] << " differs at frame " << rate.checked[i]
                                             << ": " << json::diff(o, same).dump();
        }
        EXPECT_EQ(json(PlayerTrace()).dump(), aloneTrace[i].dump()) << "frame " << rate.checked[i];
    }
}

TEST_P(GhostPlaythroughTest, TheGhostsSettingAtZeroShowsNone) {
    RunTo(GetParam().finish);
    ASSERT_TRUE(fs::is_regular_file(options.settingsFile.parent_path() / "ghost-1.json"));
    Write(options.settingsFile.filename().string(), "{\"ghosts\": 0}");
    ASSERT_EQ(options.settingsFile.parent_path(), dir) << "the settings file is in the temp folder";
    EXPECT_TRUE(Object(RunTo(GetParam().checked[0]), "Ghost Car").is_null());
}

INSTANTIATE_TEST_SUITE_P(
    Rates, GhostPlaythroughTest,
    ::testing::Values(
        Rate{"1-keys.jsonl", 1.0 / 60, 1260, {250, 400, 1000}, {"", "0.0 s", "0.0 s"}},
        Rate{"1-touch.jsonl", 0.008333333, 2495, {500, 900, 2000}, {"", "0.0 s", "0.0 s"}}),
    [](const auto& info) { return info.index == 0 ? "At60Hz" : "At120Hz"; });

}  // namespace
