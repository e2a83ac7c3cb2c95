// Screenshots on F9: numbered names that skip every existing file, one file per press,
// never an overwrite, also with a second writer racing for the same names.
#include <fmt/format.h>
#include <stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/rendering.h"
#include "tests/menus/menu_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MenuTest;

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether `file` is a PNG of the screen's size.
bool IsScreenPng(const fs::path& file, int width, int height) {
    int w = 0, h = 0, n = 0;
    return stbi_info(file.string().c_str(), &w, &h, &n) && w == width && h == height;
}

// Runs in the test's own folder, so the names are relative to it.
class ScreenshotTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        previous_ = fs::current_path();
        fs::current_path(tempDir);
        eng().SetScreenSize(320, 180);
    }
    void TearDown() override {
        fs::current_path(previous_);
        MenuTest::TearDown();
    }
    void Load(int components = 1) {
        std::string objects;
        for (int i = 0; i < components; ++i)
            objects += fmt::format(R"({}{{"name": "Shooter {}", "components": [
                {{"type": "TakeScreenshot"}}]}})",
                                   i ? ", " : "", i);
        LoadText(R"({"objects": [)" + objects + "]}");
    }
    void Press(float dt = 1.0f / 60) {
        eng().input().KeyDown("f9");
        Step(1, dt);
        eng().input().KeyUp("f9");
        Step(1, dt);
    }
    // The screenshot files in the folder, by name.
    static std::set<std::string> Shots() {
        std::set<std::string> out;
        for (const fs::directory_entry& e : fs::directory_iterator(fs::current_path()))
            if (e.path().filename().string().rfind("screenshot", 0) == 0)
                out.insert(e.path().filename().string());
        return out;
    }

  private:
    fs::path previous_;
};

using Names = std::set<std::string>;

TEST_F(ScreenshotTest, NamesSkipExistingFilesWhichStayAsTheyWere) {
    std::ofstream("screenshot1.png") << "mine";
    std::ofstream("screenshot2.png") << "also mine";
    Load();
    Step();
    Press();
    EXPECT_EQ(Shots(), (Names{"screenshot1.png", "screenshot2.png", "screenshot3.png"}));
    Press();
    EXPECT_TRUE(IsScreenPng("screenshot3.png", 320, 180));
    EXPECT_TRUE(IsScreenPng("screenshot4.png", 320, 180));
    EXPECT_EQ(Read("screenshot1.png"), "mine");
    EXPECT_EQ(Read("screenshot2.png"), "also mine");
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(infos.back(), "screenshot written to " + (tempDir / "screenshot4.png").string());
}

TEST_F(ScreenshotTest, HoldingF9WritesOneFileAtEitherFrameRate) {
    Load();
    Step();
    for (float dt : {1.0f / 60, 1.0f / 120}) {
        eng().input().KeyDown("f9");
        Step(30, dt);
        eng().input().KeyUp("f9");
        Step(1, dt);
    }
    EXPECT_EQ(Shots(), (Names{"screenshot1.png", "screenshot2.png"}));
}

TEST_F(ScreenshotTest, ANewSceneNumbersFromOneAgainAndStillSkipsWhatIsThere) {
    Load();
    Step();
    Press();
    Load();
    Step();
    Press();
    EXPECT_EQ(Shots(), (Names{"screenshot1.png", "screenshot2.png"}));
}

// Two components pressed in the same frame ask before either picture is written: the
// first claims its name at once, so the second goes on to the next.
TEST_F(ScreenshotTest, TwoWritersInOneFrameGetTwoNames) {
    Load(2);
    Step();
    Press();
    EXPECT_EQ(Shots(), (Names{"screenshot1.png", "screenshot2.png"}));
    EXPECT_TRUE(IsScreenPng("screenshot1.png", 320, 180));
    EXPECT_TRUE(IsScreenPng("screenshot2.png", 320, 180));
}

TEST_F(ScreenshotTest, AClaimNeverTakesAnExistingFile) {
    std::ofstream("taken.png") << "mine";
    EXPECT_EQ(engine::ScreenCapture::CaptureNewScreenshot("taken.png"),
              engine::ScreenCapture::Claim::Taken);
    Step();
    EXPECT_EQ(Read("taken.png"), "mine");
    EXPECT_EQ(engine::ScreenCapture::CaptureNewScreenshot("no such folder/shot.png"),
              engine::ScreenCapture::Claim::Failed);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("cannot write the screenshot \"no such folder/shot.png\": ", 0), 0u);
}

TEST_F(ScreenshotTest, APictureThatCannotBeWrittenLeavesNoFile) {
    ASSERT_EQ(engine::ScreenCapture::CaptureNewScreenshot("shot.png"),
              engine::ScreenCapture::Claim::Claimed);
    EXPECT_TRUE(fs::exists("shot.png")) << "claimed at once";
    // Something puts a folder where the picture goes before the frame ends.
    fs::remove("shot.png");
    fs::create_directory("shot.png");
    Step();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(fs::exists("shot.png"));
}

// Two game processes in one folder press F9 on the same frames: every picture gets a name
// of its own, none is lost, none overwritten.
TEST_F(ScreenshotTest, TwoProgramsRacingForNamesOverwriteNothing) {
    std::ofstream("screenshot1.png") << "mine";
    const fs::path scene = tempDir / "shooter.json";
    std::ofstream(scene) << R"({"objects": [{"name": "Shooter", "components": [
        {"type": "TakeScreenshot"}]}]})";
    std::string script;
    constexpr int kPresses = 20;
    for (int i = 0; i < kPresses; ++i)
        script += fmt::format("{{\"frame\": {}, \"press\": \"f9\"}}\n", 2 + 2 * i);
    std::ofstream(tempDir / "f9.jsonl") << script;
    auto program = [&](const char* trace) {
        return fmt::format(
            "'{}' --headless --content '{}' --settings '{}' --scene-file '{}' --input '{}' "
            "--frames {} --size 160x90 --trace {}",
            THROTTLE_EXE, THROTTLE_TEST_SCENES, (tempDir / "settings.json").string(),
            scene.string(), (tempDir / "f9.jsonl").string(), 2 * kPresses + 4, trace);
    };
    const std::string both =
        fmt::format("({} & {} & wait) 2>/dev/null", program("a.jsonl"), program("b.jsonl"));
    ASSERT_EQ(std::system(both.c_str()), 0);

    Names expected, traced;
    for (int i = 1; i <= 2 * kPresses + 1; ++i)
        expected.insert(fmt::format("screenshot{}.png", i));
    EXPECT_EQ(Shots(), expected);
    EXPECT_EQ(Read("screenshot1.png"), "mine");
    for (const char* trace : {"a.jsonl", "b.jsonl"}) {
        std::istringstream lines(Read(trace));
        for (std::string line; std::getline(lines, line);) {
            nlohmann::json e = nlohmann::json::parse(line);
            if (e["event"] != "screenshot") continue;
            EXPECT_TRUE(traced.insert(e["file"].get<std::string>()).second) << e["file"];
            EXPECT_TRUE(IsScreenPng(e["file"].get<std::string>(), 160, 90)) << e["file"];
        }
    }
    EXPECT_EQ(traced.size(), 2u * kPresses);
}

}  // namespace
