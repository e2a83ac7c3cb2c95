// The `throttle` program in its window (SDL's off-screen driver, OpenAL Soft's null device):
// --frames, --screenshot and --trace work as a script needs them, and the picture shows the
// scene.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {
namespace fs = std::filesystem;

struct WindowRun : ::testing::Test {
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("throttle-window-run-" + std::to_string(rd()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    int Run(const std::string& arguments) {
        std::string command = "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null '" +
                              std::string(THROTTLE_EXE) + "' --settings '" +
                              (dir / "settings.json").string() + "' " + arguments + " 2>/dev/null";
        return std::system(command.c_str());
    }
    fs::path dir;
};

TEST_F(WindowRun, TakesTheScreenshotOfTheFrameAskedFor) {
    const fs::path scene = fs::path(THROTTLE_TEST_SCENES) / "scenes" / "showroom.json";
    const fs::path shot = dir / "shot.png", trace = dir / "trace.jsonl";
    ASSERT_EQ(
        Run("--scene-file '" + scene.string() + "' --frames 4 --size 640x360 --screenshot 3:'" +
            shot.string() + "' --trace '" + trace.string() + "'"),
        0);
    int w = 0, h = 0, n = 0;
    stbi_uc* png = stbi_load(shot.string().c_str(), &w, &h, &n, 3);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    const stbi_uc* car = png + (static_cast<size_t>(h) * 6 / 10 * w + w / 2) * 3;  // the red box
    EXPECT_GT(car[0], 120);
    EXPECT_LT(car[1], 60);
    stbi_image_free(png);

    bool shotEvent = false;
    int64_t lastFrame = 0;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        auto e = nlohmann::json::parse(line);
        lastFrame = e["frame"].get<int64_t>();
        if (e["event"] == "screenshot") shotEvent = e["frame"] == 3;
    }
    EXPECT_TRUE(shotEvent);
    EXPECT_LE(lastFrame, 4);
}

// The game's own content in its window, at a fixed frame time so the drive replays as in
// the runner: it opens on the splash and a player gets through level 1 and out again.
TEST_F(WindowRun, TheGameOpensOnTheSplashAndAPlayerGetsThroughALevelAndOut) {
    const fs::path drive =
        fs::path(THROTTLE_TEST_SCENES).parent_path() / "drives" / "splash-level-back-quit.jsonl";
    const fs::path trace = dir / "trace.jsonl";
    ASSERT_EQ(Run("--dt 0.016666666666666666 --frames 900 --size 320x180 --input '" +
                  drive.string() + "' --trace '" + trace.string() + "'"),
              0);
    std::vector<std::string> loads;
    bool quit = false;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        auto e = nlohmann::json::parse(line);
        if (e["event"] == "scene_loaded") loads.push_back(e["scene"]);
        if (e["event"] == "quit") quit = true;
    }
    EXPECT_EQ(loads, (std::vector<std::string>{"Splash", "levelMenu", "LoadScreen", "1",
                                               "LoadScreen", "levelMenu"}));
    EXPECT_TRUE(quit);
}

TEST_F(WindowRun, ABadScreenshotOptionIsOneClearError) {
    EXPECT_EQ(Run("--frames 1 --screenshot 0:x.png") >> 8, 2);
    EXPECT_EQ(Run("--frames 1 --screenshot shot.png") >> 8, 2);
    EXPECT_EQ(Run("--headless --frames 1 --screenshot 1:x.png") >> 8, 2);
}

}  // namespace
