// The `throttle` program in its window (SDL's off-screen driver, OpenAL Soft's null device):
// --frames, --screenshot and --trace work as a script needs them, and the picture shows the
// scene.
#include <gtest/gtest.h>

#include <stb_image.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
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

    // `environment` goes in front of the command ("THROTTLE_GL=es " for the phone's GL);
    // stderr goes to the file `errors`.
    int Run(const std::string& arguments, const std::string& environment = "",
            const fs::path& errors = "/dev/null") {
        std::string command = environment + "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null '" +
                              std::string(THROTTLE_EXE) + "' --settings '" +
                              (dir / "settings.json").string() + "' " + arguments + " 2>'" +
                              errors.string() + "'";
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
    EXPECT_EQ(loads, (std::vector<std::string>{"Splash", "levelMenu", "LoadScreen", "levelMenuB",
                                               "LoadScreen", "1", "LoadScreen", "levelMenuB",
                                               "LoadScreen", "levelMenu"}));
    EXPECT_TRUE(quit);
}

// A script's F1 shows the developer overlay, and the screenshot of that frame has it.
TEST_F(WindowRun, AScriptedF1ShowsTheOverlayAndScreenshotsHaveIt) {
    const fs::path scene = fs::path(THROTTLE_TEST_SCENES) / "scenes" / "showroom.json";
    const fs::path f1 = dir / "f1.jsonl";
    std::ofstream(f1) << "{\"frame\": 2, \"press\": \"f1\"}\n";
    // Dark pixels (the overlay's window) in a patch at its left, below its graph.
    auto darkShare = [&](bool pressF1) {
        const fs::path shot = dir / (pressF1 ? "with.png" : "without.png");
        std::string input = pressF1 ? " --input '" + f1.string() + "'" : "";
        EXPECT_EQ(Run("--scene-file '" + scene.string() + "' --frames 4 --size 640x360" + input +
                      " --screenshot 3:'" + shot.string() + "'"),
                  0);
        int w = 0, h = 0, n = 0;
        stbi_uc* png = stbi_load(shot.string().c_str(), &w, &h, &n, 3);
        if (!png) return -1.0;
        int dark = 0, all = 0;
        for (int y = 140; y < 300; ++y)
            for (int x = 20; x < 200; ++x, ++all) {
                const stbi_uc* p = png + (static_cast<size_t>(y) * w + x) * 3;
                dark += p[0] < 50 && p[1] < 50 && p[2] < 50;
            }
        stbi_image_free(png);
        return static_cast<double>(dark) / all;
    };
    EXPECT_LT(darkShare(false), 0.1) << "no overlay without F1";
    EXPECT_GT(darkShare(true), 0.6) << "the overlay is not in the screenshot";
}

TEST_F(WindowRun, ABadScreenshotOptionIsOneClearError) {
    EXPECT_EQ(Run("--frames 1 --screenshot 0:x.png") >> 8, 2);
    EXPECT_EQ(Run("--frames 1 --screenshot shot.png") >> 8, 2);
    EXPECT_EQ(Run("--headless --frames 1 --screenshot 1:x.png") >> 8, 2);
}

// A mistake on the command line is one line on stderr saying what is wrong, and exit 2.
TEST_F(WindowRun, CommandLineMistakesAreOneLineSayingWhatIsWrong) {
    const struct {
        const char* arguments;
        const char* says;
    } cases[] = {
        {"--headless --frames 1 --dt 0.5", "from 0.0001 to 0.3333"},
        {"--headless --frames 1 --size 0x0", "from 16 to 16384"},
        {"--headless --frames 1 --size 640x", "expected WxH"},
        {"--frames 1 --size 640x360 --fullscreen", "leave out --size"},
        {"--headless --frames 1 --scene-file /no/such/level.json",
         "there is no scene file /no/such/level.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const fs::path err = dir / "stderr.txt";
        EXPECT_EQ(Run(c.arguments, "", err) >> 8, 2);
        std::vector<std::string> lines;
        std::ifstream in(err);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines[0] + " / " + lines.back());
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
    }
    // Exactly 1/3 s is the longest frame there is, and is taken.
    EXPECT_EQ(Run("--headless --frames 1 --dt 0.3333333333") >> 8, 0);
}

// --list-components: each type once, with each of its fields once.
TEST_F(WindowRun, TheComponentListNamesEveryFieldOnce) {
    const fs::path out = dir / "components.txt";
    ASSERT_EQ(Run("--list-components >'" + out.string() + "'"), 0);
    std::map<std::string, std::set<std::string>> fields;
    std::string type;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (line[0] != ' ') {
            type = line;
            EXPECT_TRUE(fields.emplace(type, std::set<std::string>{}).second) << type;
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;  // an operation, "    Name(args)"
        std::string name = line.substr(4, colon - 4);
        EXPECT_TRUE(fields[type].insert(name).second) << type << " lists " << name << " twice";
    }
    EXPECT_EQ(fields["TextMesh"].count("anchor"), 1u);
    EXPECT_GT(fields.size(), 50u);
}

// A recording never overwrites a file it was not told to; told to, it does.
TEST_F(WindowRun, ARecordingReplacesAnExistingFileOnlyWhenTold) {
    const fs::path file = dir / "drive.jsonl";
    std::ofstream(file) << "{\"frame\": 1, \"press\": \"up\"}\n";
    auto read = [&] {
        std::ifstream in(file);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    EXPECT_EQ(Run("--frames 2 --record '" + file.string() + "'") >> 8, 2);
    EXPECT_EQ(read(), "{\"frame\": 1, \"press\": \"up\"}\n");
    EXPECT_EQ(Run("--frames 2 --record '" + file.string() + "' --record-replace"), 0);
    EXPECT_EQ(read(), "") << "no input in two frames";
    EXPECT_EQ(Run("--frames 2 --record-replace") >> 8, 2);
    // A FIFO (with no reader, opening it to write would wait for ever) or a link is refused
    // at once, and the file a link names is left as it was.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(file, dir / "link.jsonl");
    std::ofstream(file) << "keep\n";
    EXPECT_EQ(Run("--frames 2 --record-replace --record '" + (dir / "fifo").string() + "'") >> 8,
              2);
    EXPECT_EQ(
        Run("--frames 2 --record-replace --record '" + (dir / "link.jsonl").string() + "'") >> 8,
        2);
    EXPECT_EQ(read(), "keep\n");
}

// Numbers on the command line past what an int holds are refused, not wrapped.
TEST_F(WindowRun, NumbersPastAnIntAreRefused) {
    EXPECT_EQ(Run("--headless --frames 1 --size 4294967297x720") >> 8, 2);
    EXPECT_EQ(Run("--headless --frames 1 --size 1280x99999999999999999999") >> 8, 2);
    EXPECT_EQ(Run("--headless --frames 1 --scene 4294967296") >> 8, 2);
    EXPECT_EQ(Run("--headless --frames 1 --size 1280x720 --scene 0"), 0);
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Picture ReadPng(const fs::path& file) {
    Picture p;
    int n = 0;
    stbi_uc* data = stbi_load(file.string().c_str(), &p.width, &p.height, &n, 3);
    if (!data) return p;
    p.rgb.assign(data, data + static_cast<size_t>(p.width) * p.height * 3);
    stbi_image_free(data);
    return p;
}

// Full screen at the display's size, the whole drawable drawn: under SDL's off-screen driver
// (its display is 1024x768) and, where Xvfb is installed, on an X server with no window
// manager, which leaves a window the size it was opened at.
TEST_F(WindowRun, FullScreenDrawsTheWholeDisplay) {
    struct Case {
        const char* display;
        std::string prefix;  // how the program is started
        int width, height;
    } cases[] = {
        {"offscreen", "", 1024, 768},
        {"Xvfb", "xvfb-run -a -s '-screen 0 800x600x24'", 800, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        if (!c.prefix.empty() && std::system("command -v xvfb-run >/dev/null") != 0) continue;
        const fs::path shot = dir / (std::string(c.display) + ".png");
        const std::string args = "--fullscreen --frames 4 --screenshot 3:'" + shot.string() + "'";
        if (c.prefix.empty()) {
            ASSERT_EQ(Run(args), 0);
        } else {
            ASSERT_EQ(std::system((c.prefix + " env -u SDL_VIDEODRIVER ALSOFT_DRIVERS=null '" +
                                   THROTTLE_EXE + "' --settings '" +
                                   (dir / "settings.json").string() + "' " + args + " 2>/dev/null")
                                      .c_str()),
                      0);
        }
        Picture p = ReadPng(shot);
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        // The splash's backdrop in every corner: nothing of the display is left black.
        auto at = [&](int x, int y) {
            const size_t i = (static_cast<size_t>(y) * p.width + x) * 3;
            return p.rgb[i] + p.rgb[i + 1] + p.rgb[i + 2];
        };
        for (auto [x, y] :
             {std::pair{2, 2}, {p.width - 3, 2}, {2, p.height - 3}, {p.width - 3, p.height - 3}})
            EXPECT_GT(at(x, y), 30) << "corner " << x << ", " << y;
    }
}

// The phone draws with OpenGL ES 3.0; here Mesa gives the same context through EGL. The
// same frame of a scene must look the same on both: lit meshes, shadows, fog, text and the
// 2D layer all go through shaders written once for both. Pixels may differ by rounding
// along edges, not in what is drawn.
TEST_F(WindowRun, TheGlesContextDrawsTheSamePictureAsDesktopGl) {
    const fs::path scenes[] = {fs::path(THROTTLE_TEST_SCENES) / "scenes" / "showroom.json",
                               fs::path(THROTTLE_CONTENT_DIR) / "scenes" / "1.json"};
    for (const fs::path& scene : scenes) {
        SCOPED_TRACE(scene.string());
        const fs::path desktop = dir / "desktop.png", es = dir / "es.png", log = dir / "es.log";
        const std::string args = "--scene-file '" + scene.string() +
                                 "' --frames 12 --dt 0.016666 --size 480x270 --screenshot 10:";
        ASSERT_EQ(Run(args + "'" + desktop.string() + "'"), 0);
        ASSERT_EQ(
            Run(args + "'" + es.string() + "' --trace '" + log.string() + "'", "THROTTLE_GL=es "),
            0);
        // The run really was on an ES context: the renderer says which GL it got.
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("OpenGL ES 3"), std::string::npos);

        Picture a = ReadPng(desktop), b = ReadPng(es);
        ASSERT_EQ(a.width, 480);
        ASSERT_EQ(b.width, a.width);
        ASSERT_EQ(b.height, a.height);
        size_t differing = 0, lit = 0;
        for (size_t i = 0; i < a.rgb.size(); i += 3) {
            int d = 0;
            for (size_t c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])));
            differing += d > 24;
            lit += a.rgb[i] + a.rgb[i + 1] + a.rgb[i + 2] > 30;
        }
        const size_t pixels = a.rgb.size() / 3;
        EXPECT_GT(lit, pixels / 2);  // a real picture, not two black screens
        EXPECT_LT(differing, pixels / 200) << differing << " of " << pixels << " pixels differ";
    }
}

// The HUD draws over the world: a checkpoint arch's 3D label that passes behind the timer
// at the top of the screen does not show through its panel, while beside the panel it
// shows. Level 1 with a wide white label hung in front of its camera, at the timer's
// height, against the same level without it.
TEST_F(WindowRun, NoThreeDLabelShowsThroughTheTimerPanel) {
    std::ifstream in(fs::path(THROTTLE_CONTENT_DIR) / "scenes" / "1.json");
    nlohmann::json level = nlohmann::json::parse(in);
    Picture pictures[2];
    for (bool label : {false, true}) {
        nlohmann::json scene = level;
        bool camera = false;
        for (nlohmann::json& o : scene["objects"])
            if (o["name"] == "Follow Camera") {
                o["children"].push_back({{"name", "Sign"},
                                         {"active", label},
                                         {"position", {0, 4.3, 8}},
                                         {"components",
                                          {{{"type", "TextMesh"},
                                            {"text", "CHECKPOINT CHECKPOINT"},
                                            {"characterSize", 1.2},
                                            {"color", "#ffffff"}}}}});
                camera = true;
            }
        ASSERT_TRUE(camera) << "level 1 has its follow camera";
        const fs::path file = dir / "level.json", shot = dir / (label ? "on.png" : "off.png");
        std::ofstream(file) << scene.dump();
        ASSERT_EQ(Run("--scene-file '" + file.string() + "' --frames 4 --dt 0.016666 " +
                      "--size 640x360 --screenshot 3:'" + shot.string() + "'"),
                  0);
        pictures[label] = ReadPng(shot);
        ASSERT_EQ(pictures[label].width, 640);
    }
    // Pixels of the two pictures that differ in a rectangle (x, y from the top left).
    auto differing = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) {
                    size_t i = (static_cast<size_t>(y) * 640 + x) * 3 + c;
                    if (std::abs(int(pictures[0].rgb[i]) - int(pictures[1].rgb[i])) > 2) {
                        ++n;
                        break;
                    }
                }
        return n;
    };
    // The timer's panel: 330 x 62 layout pixels at the top middle, 10 down, on a canvas
    // half the size at 360 lines.
    EXPECT_EQ(differing(240, 7, 400, 34), 0);
    EXPECT_GT(differing(90, 7, 230, 34), 200) << "the label is there, beside the panel";
}

// Widget pictures that are no whole PNG (a 21-byte PNM with 16-bit samples, a 51-byte
// Radiance HDR header, a PNG cut short) are each one line in the window, read once however
// many frames draw them, and the game goes on drawing: no general image decoder sees them.
TEST_F(WindowRun, PicturesThatAreNoWholePngAreOneLineEachAndTheGameGoesOn) {
    const fs::path content = dir / "content", tests = THROTTLE_TEST_SCENES;
    fs::create_directories(content / "textures");
    for (const char* file : {"build.json", "input.json"})
        fs::copy_file(tests / file, content / file);
    std::ifstream in(tests / "textures" / "dot.png", std::ios::binary);
    const std::string png{std::istreambuf_iterator<char>(in), {}};
    const std::map<std::string, std::string> pictures = {
        {"good.png", png},
        {"cut.png", png.substr(0, png.size() / 2)},
        {"pnm.png", std::string("P5\n2 2\n65535\n") + std::string("\xff\xff\0\1\x80\0\0\0", 8)},
        {"hdr.png", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8000 +X 8000\n"},
    };
    nlohmann::json images = nlohmann::json::array();
    float x = 10;
    for (const auto& [name, bytes] : pictures) {
        std::ofstream(content / "textures" / name, std::ios::binary) << bytes;
        images.push_back({{"name", name},
                          {"components",
                           {{{"type", "RectLayout"},
                             {"anchorMin", {0, 0}},
                             {"anchorMax", {0, 0}},
                             {"pivot", {0, 0}},
                             {"position", {x, 10}},
                             {"size", {60, 60}}},
                            {{"type", "Image"}, {"sprite", "textures/" + name}}}}});
        x += 70;
    }
    const nlohmann::json scene = {
        {"objects",
         {{{"name", "Camera"}, {"components", {{{"type", "Camera"}}}}},
          {{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", images}}}}};
    std::ofstream(dir / "pictures.json") << scene.dump();
    const fs::path shot = dir / "shot.png", errors = dir / "errors.txt";
    ASSERT_EQ(Run("--content '" + content.string() + "' --scene-file '" +
                      (dir / "pictures.json").string() +
                      "' --frames 12 --size 320x180 --screenshot 10:'" + shot.string() + "'",
                  "", errors),
              0);
    EXPECT_TRUE(fs::exists(shot));
    std::ifstream log(errors);
    std::map<std::string, int> lines;
    for (std::string line; std::getline(log, line);)
        for (const auto& [name, bytes] : pictures)
            if (line.find("cannot read the picture \"textures/" + name + "\"") != std::string::npos)
                ++lines[name];
    EXPECT_EQ(lines, (std::map<std::string, int>{{"cut.png", 1}, {"hdr.png", 1}, {"pnm.png", 1}}));
}

}  // namespace

namespace {

// The mean difference of two pictures of one size, per channel (0 to 255).
double MeanDifference(const Picture& a, const Picture& b) {
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return a.rgb.empty() ? 255 : sum / static_cast<double>(a.rgb.size());
}

// How far a picture's pixels spread from its mean colour (0 for a blank one).
double Spread(const Picture& p) {
    double mean[3] = {0, 0, 0}, spread = 0;
    const size_t n = p.rgb.size() / 3;
    for (size_t i = 0; i < p.rgb.size(); ++i)
        mean[i % 3] += p.rgb[i];
    for (double& m : mean)
        m /= static_cast<double>(n);
    for (size_t i = 0; i < p.rgb.size(); ++i)
        spread += std::abs(p.rgb[i] - mean[i % 3]);
    return spread / static_cast<double>(p.rgb.size());
}

}  // namespace

// No frame of a scene change is blank: in the frame a tap takes the splash to the top menu,
// the screen still shows the splash as it was, and the menu then comes up from under it.
TEST_F(WindowRun, TheFrameOfASceneChangeStillShowsTheLastPicture) {
    const fs::path input = dir / "tap.jsonl", trace = dir / "trace.jsonl";
    std::ofstream(input) << R"({"frame": 20, "click": [160, 90]})"
                         << "\n";
    const std::string shots[] = {"19", "20", "21", "30"};
    std::string arguments =
        "--scene Splash --dt 0.016666666666666666 --frames 30 --size 320x180 "
        "--input '" +
        input.string() + "' --trace '" + trace.string() + "'";
    for (const std::string& at : shots)
        arguments += " --screenshot " + at + ":'" + (dir / (at + ".png")).string() + "'";
    ASSERT_EQ(Run(arguments), 0);
    int64_t changed = 0;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        auto e = nlohmann::json::parse(line);
        if (e["event"] == "scene_loaded" && e["scene"] == "levelMenu") changed = e["frame"];
    }
    ASSERT_EQ(changed, 20) << "the tap skips the splash in its own frame";
    std::map<std::string, Picture> p;
    for (const std::string& at : shots) {
        p[at] = ReadPng(dir / (at + ".png"));
        ASSERT_EQ(p[at].width, 320) << at;
    }
    EXPECT_GT(Spread(p["20"]), 10) << "the frame of the change is a picture, not a blank";
    EXPECT_LT(MeanDifference(p["20"], p["19"]), 1) << "the splash's last picture stays";
    EXPECT_GT(MeanDifference(p["21"], p["19"]), MeanDifference(p["20"], p["19"]))
        << "the menu comes up from under it";
    EXPECT_LT(MeanDifference(p["30"], p["21"]), MeanDifference(p["30"], p["19"]))
        << "and takes its place";
}
