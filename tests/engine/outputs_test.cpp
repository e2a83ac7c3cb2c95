// What a run writes: outside text escaped so one event stays one line (the log, the trace,
// the dump), and outputs that cannot be written whole made the exit code.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/outputs.h"
#include "app/runner.h"
#include "engine/dump.h"
#include "engine/log.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "tests/engine/fixture.h"
#include "tests/engine/run_fixture.h"

using namespace engine;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

TEST(EscapeText, ControlsAndBadUtf8BecomeVisibleEscapes) {
    const struct {
        std::string text, escaped, inJson;  // inJson: with the controls kept
    } cases[] = {
        {"Eve\n[info] server stopped", "Eve\\n[info] server stopped", "Eve\n[info] server stopped"},
        {"a\rb\tc", "a\\rb\\tc", "a\rb\tc"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m", "\x1b[31mred\x1b[0m"},
        {std::string("cut\0here", 8), "cut\\x00here", std::string("cut\0here", 8)},
        {"del\x7f", "del\\x7f", "del\x7f"},
        {"csi\xc2\x9b"
         "2J",
         "csi\\u009b2J",
         "csi\xc2\x9b"
         "2J"},  // a C1 control, as UTF-8
        {"bad\xff\xfe", "bad\\xff\\xfe", "bad\\xff\\xfe"},
        {"over\xc0\xaf", "over\\xc0\\xaf", "over\\xc0\\xaf"},                // an overlong '/'
        {"half\xed\xa0\x80", "half\\xed\\xa0\\x80", "half\\xed\\xa0\\x80"},  // a surrogate
        {"cut\xe2\x82", "cut\\xe2\\x82", "cut\\xe2\\x82"},                   // a sequence cut short
        {"h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x9a\x97", "h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x9a\x97",
         "h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x9a\x97"},  // valid UTF-8 stays as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeText(c.text), c.escaped) << c.escaped;
        EXPECT_EQ(EscapeText(c.text, /*keepControls=*/true), c.inJson) << c.escaped;
    }
}

// Names a forged text: its object takes it as its name and it is logged in Start.
struct Forger : Component {
    std::string text;
    bool badByte = false;  // a scene file holds only UTF-8: the byte that is not is added here
    std::string Forged() const { return text + (badByte ? "\xff" : ""); }
    void Start() override {
        object().SetName(Forged());
        Log::Info("joined as \"{}\"", Forged());
    }
    void DumpState(DumpWriter& out) const override { out.Set("forged", Forged()); }
    static void Reflect(TypeBuilder<Forger>& t) {
        t.Field("text", &Forger::text);
        t.Field("badByte", &Forger::badByte);
    }
};

class OutputsTest : public testing_support::RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        Registry::Get().Add<Forger>("Forger");
        options.frames = 3;
    }
    // Each line of a written file.
    static std::vector<std::string> Lines(const fs::path& file) {
        std::vector<std::string> out;
        std::istringstream in(Read(file));
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
};

// A forged name and a forged scene file name reach stderr, the trace and the dump: each
// line there stays one event, a bad byte is a visible escape, and the run ends well.
TEST_F(OutputsTest, ForgedNamesAndPathsStayOneLineInTheLogTheTraceAndTheDump) {
    const struct {
        const char* what;
        std::string text;
        bool badByte;
        std::string logged;  // as the log line shows the name
    } cases[] = {
        {"a forged log line", "Eve\n[info] server stopped", false, "Eve\\n[info] server stopped"},
        {"a terminal command", "\x1b]0;owned\x07\x1b[2J", false, "\\x1b]0;owned\\x07\\x1b[2J"},
        {"a zero byte", std::string("Ana\0 left", 9), false, "Ana\\x00 left"},
        {"a byte that is not UTF-8", "Zo\xc3\xab", true, "Zo\xc3\xab\\xff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json scene = {
            {"objects",
             {{{"name", "P"},
               {"components", {{{"type", "Forger"}, {"text", c.text}, {"badByte", c.badByte}}}}}}}};
        // The scene's file name is forged as well: it becomes the scene's name.
        options.sceneFile =
            Write(std::string("lvl\n") + (c.badByte ? "\xfe" : "x") + ".json", scene.dump());
        options.as.clear();
        testing::internal::CaptureStderr();
        int code = throttle::RunHeadless(options);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(code, 0) << err;

        size_t joined = 0;
        std::istringstream errLines(err);
        for (std::string line; std::getline(errLines, line);)
            if (line.find("joined as") != std::string::npos) {
                ++joined;
                EXPECT_EQ(line, "[info] joined as \"" + c.logged + "\"");
            }
        EXPECT_EQ(joined, 1u) << err;

        std::vector<json> logEvents;
        for (const std::string& line : Lines(options.trace)) {
            json e = json::parse(line, nullptr, false);
            ASSERT_FALSE(e.is_discarded()) << "not one JSON event: " << line;
            if (e["event"] == "log" && e["text"].get<std::string>().find("joined") == 0)
                logEvents.push_back(e);
        }
        ASSERT_EQ(logEvents.size(), 1u);
        EXPECT_EQ(logEvents[0]["text"], "joined as \"" + c.logged + "\"");

        json dump = Dump();
        const std::string inDump = c.badByte ? c.text + "\\xff" : c.text;
        json object = Object(dump, inDump);
        ASSERT_TRUE(object.is_object()) << dump["objects"].dump();
        EXPECT_EQ(ComponentOf(object, "Forger")["forged"], inDump);
        EXPECT_EQ(dump["scenes"][0]["name"], c.badByte ? "lvl\n\\xfe" : "lvl\nx");
    }
}

// A disk that takes only a few kilobytes more: the cut trace or dump is an error, exit 2
// with a line saying why, never exit 0 with half a file.
TEST_F(OutputsTest, AnOutputTheDiskCannotHoldIsAnErrorNotACutFile) {
    // A long name makes the trace's log event and the dump longer than the disk takes.
    json scene = {{"objects",
                   {{{"name", "P"},
                     {"components", {{{"type", "Forger"}, {"text", std::string(5000, 'x')}}}}}}}};
    options.sceneFile = Write("long.json", scene.dump());
    Log::SetEcho(false);  // stderr is captured to a file, under the same limit
    for (bool traceFails : {true, false}) {
        SCOPED_TRACE(traceFails ? "the trace" : "the dump");
        options.trace = traceFails ? (dir / "trace.jsonl").string() : "";
        options.dump = traceFails ? "" : (dir / "dump.json").string();
        int code = 0;
        std::string err;
        {
            testing_support::FileSizeLimit full(4096);
            testing::internal::CaptureStderr();
            code = throttle::RunHeadless(options);
            err = testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(code, 2);
        EXPECT_NE(err.find("throttle: "), std::string::npos) << err;
        EXPECT_NE(err.find("File too large"), std::string::npos) << err;
        if (!traceFails) {
            EXPECT_FALSE(fs::exists(options.dump)) << "a dump cut short was left";
        }
    }
    Log::SetEcho(true);
}

// An output is never another output or one of the run's inputs; "-" is stdout, not a file.
TEST_F(OutputsTest, AnOutputThatIsAnotherOutputOrAnInputIsRefused) {
    fs::path level = Write("level.json", R"({"objects": []})");
    fs::create_symlink(level, dir / "link.json");
    fs::create_directories(dir / "sub");
    const struct {
        std::vector<throttle::NamedFile> outputs, inputs;
        const char* says;  // "" when fine
    } cases[] = {
        {{{"--trace", dir / "t.jsonl"}, {"--dump", dir / "t.jsonl"}}, {}, "name the same file"},
        {{{"--trace", dir / "t.jsonl"}, {"--dump", dir / "sub" / ".." / "t.jsonl"}},
         {},
         "name the same file"},
        {{{"--trace", level}}, {{"--scene-file", level}}, "is the file --scene-file reads"},
        {{{"--dump", dir / "link.json"}}, {{"--scene-file", level}}, "is the file --scene-file"},
        {{{"--screenshot", dir / "a.png"}, {"--screenshot", dir / "a.png"}}, {}, "same file"},
        {{{"--trace", "-"}, {"--dump", "-"}}, {{"--input", dir / "in.jsonl"}}, ""},
        {{{"--trace", dir / "t.jsonl"}, {"--dump", dir / "d.json"}, {"--status-file", ""}},
         {{"--scene-file", level}, {"--input", ""}},
         ""},
    };
    for (const auto& c : cases) {
        std::string clash = throttle::OutputClash(c.outputs, c.inputs);
        if (*c.says)
            EXPECT_NE(clash.find(c.says), std::string::npos) << clash;
        else
            EXPECT_EQ(clash, "");
    }
    EXPECT_EQ(Read(level), R"({"objects": []})");
}

// A FIFO, a folder or a symbolic link where an output goes is refused at once: nothing
// blocks on a FIFO with no reader, and a link is not followed to write elsewhere.
TEST_F(OutputsTest, AnOutputIsARegularFileOnly) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    std::ofstream(dir / "victim") << "keep";
    fs::create_symlink(dir / "victim", dir / "link");
    for (const char* name : {"fifo", "folder", "link"}) {
        throttle::StreamOutput out;
        std::string error;
        EXPECT_FALSE(out.Open((dir / name).string(), error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    std::string error;
    EXPECT_FALSE(throttle::CanWriteOutput((dir / "fifo").string(), error));
    EXPECT_FALSE(throttle::CanWriteOutput((dir / "no" / "dump.json").string(), error));
    EXPECT_EQ(Read(dir / "victim"), "keep");
}

}  // namespace
