// The one checked reader of data files: what it refuses, and that it says where.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/core/content_file.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Gives each test its own folder on disk, made before it and removed after it. The tests that read
// real files use it; those that check text alone are plain TESTs.
class ContentFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random number makes it unlikely that two test processes running at once share a
        // folder and delete each other's files.
        dir = fs::temp_directory_path() /
              ("throttle-content-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        // With an error code passed, a failed removal is ignored instead of throwing out of the
        // teardown.
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

// Duplicate keys count per object, so "a" inside "d" is fine beside an outer "a". The bracket rows
// lie on both sides of the 256-level limit, at 300 and 255. 1e400 is past the largest double,
// about 1.8e308, while -1e308 and 2^64 - 1 both fit a JSON number type.
TEST(ParseJson, RefusesWhatWouldThrowOrMisleadAndSaysWhere) {
    struct Case {
        std::string text;
        const char* error;  // "" when the text is fine
    } cases[] = {
        {R"({"objects": [{"name": "A", "speed": 1e400}]})",
         "at objects[0].speed: number overflow parsing '1e400'"},
        {R"({"objects": [{"name": "A", "name": "B"}]})",
         R"(at objects[0]: the key "name" appears twice)"},
        {R"({"a": {"b": 1}, "a": 2})", R"(the key "a" appears twice)"},
        {R"({"a": [1, 2, {"x": 1, "x": 2}]})", R"(at a[2]: the key "x" appears twice)"},
        {std::string(300, '[') + std::string(300, ']'), "nest deeper than 256 levels"},
        {R"({"objects": [)", "not valid JSON: parse error at line 1"},
        {R"({"a": -1e308, "b": 18446744073709551615, "c": [[], {}], "d": {"a": 1}})", ""},
        {std::string(255, '[') + std::string(255, ']'), ""},
    };
    for (const Case& c : cases) {
        Json doc;
        std::string error;
        bool ok = ParseJson(c.text, doc, error);
        if (!*c.error) {
            EXPECT_TRUE(ok) << c.text.substr(0, 80) << ": " << error;
            continue;
        }
        EXPECT_FALSE(ok) << c.text.substr(0, 80);
        // Each row holds only a part of the message, so the wording around it may change without
        // breaking the test.
        EXPECT_NE(error.find(c.error), std::string::npos)
            << c.text.substr(0, 80) << "\n  wanted: " << c.error << "\n  got: " << error;
    }
}

// A list or object of a million entries reads in one pass, and a problem at its end is still
// named by its place. (The library's callback parser rescanned the enclosing list at the
// end of every object in it: about 5 * 10^11 steps here, minutes where this takes a blink.)
TEST(ParseJson, AMillionEntriesReadInOnePassAndAProblemAtTheEndIsPlaced) {
    constexpr size_t kCount = 1'000'000;
    // Both texts are left without their closing bracket, so the same million entries can be given
    // a good or a bad end.
    std::string list = "[";
    for (size_t i = 0; i < kCount; ++i)
        list += i ? ",{}" : "{}";
    std::string object = "{";
    for (size_t i = 0; i < kCount; ++i)
        object += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":[]";

    Json doc;
    std::string error;
    ASSERT_TRUE(ParseJson(list + "]", doc, error)) << error;
    EXPECT_EQ(doc.size(), kCount);
    ASSERT_TRUE(ParseJson(object + "}", doc, error)) << error;
    EXPECT_EQ(doc.size(), kCount);
    // Indexing a missing key would add a null, so is_array() also shows that the last key was
    // read.
    EXPECT_TRUE(doc["k999999"].is_array());

    // The good entries take indexes 0 to 999999, so the appended object is items[1000000].
    EXPECT_FALSE(ParseJson(R"({"items": )" + list + R"(, {"x": 1, "x": 2}]})", doc, error));
    EXPECT_EQ(error, R"(not valid at items[1000000]: the key "x" appears twice)");
    EXPECT_FALSE(ParseJson(object + R"(, "last": [1e400]})", doc, error));
    EXPECT_EQ(error, "not valid JSON at last[0]: number overflow parsing '1e400'");
    // The last successful parse left a million keys in doc, so null here means that a failed parse
    // cleared it.
    EXPECT_TRUE(doc.is_null());  // nothing half read is handed on
}

// A ".." that is a whole path part is refused even in audio/.., which climbs no higher than the
// content folder; dots within a name, as in a..b, are fine.
TEST(ContentPath, StaysInsideTheContentFolder) {
    struct Case {
        const char* path;
        bool ok;
    } cases[] = {
        {"audio/click.wav", true},  {"prefabs/./car.json", true},
        {"a..b/c.json", true},      {"", false},
        {"/dev/zero", false},       {"/etc/passwd", false},
        {"../secrets.json", false}, {"audio/../../x.wav", false},
        {"audio/..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContentPathProblem(c.path).empty(), c.ok) << c.path;
}

TEST_F(ContentFileTest, ReadsOnlyRegularFilesUnderTheLimitAndNeverBlocks) {
    // The temporary stream closes at the end of the statement, so the text is written out before
    // anything reads it.
    std::ofstream(dir / "small.json") << R"({"a": 1})";
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // opening it to read would block
    { std::ofstream big(dir / "big.bin"); }
    fs::resize_file(dir / "big.bin", kMaxContentFileBytes + 1);  // sparse: costs no disk
    struct Case {
        fs::path file;
        const char* error;
    } cases[] = {
        {dir / "small.json", ""},
        {dir / "folder", "is a folder"},
        {dir / "pipe", "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {dir / "big.bin", "is larger than 64 MiB"},
        {dir / "missing.json", "no such file"},
    };
    for (const Case& c : cases) {
        std::string text, error;
        bool ok = ReadWholeFile(c.file, text, error);
        EXPECT_EQ(ok, !*c.error) << c.file;
        // For the row that must succeed c.error is empty, and find("") matches any text, so there
        // only the returned bool decides.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.file << ": " << error;
    }
    std::string text, error;
    // The limit is inclusive: the file refused above under the default limit is read whole when
    // the limit equals its size.
    EXPECT_TRUE(ReadWholeFile(dir / "big.bin", text, error, kMaxContentFileBytes + 1)) << error;
    EXPECT_EQ(text.size(), kMaxContentFileBytes + 1);
}

TEST_F(ContentFileTest, AJsonFileErrorNamesTheFile) {
    std::ofstream(dir / "dup.json") << R"({"scenes": [], "scenes": []})";
    std::ofstream(dir / "list.json") << R"([1, 2])";
    ParsedFile dup = ReadJsonFile(dir / "dup.json");
    EXPECT_EQ(dup.error,
              (dir / "dup.json").string() + R"(: not valid: the key "scenes" appears twice)");
    // Well-formed JSON is not enough: an array at the top level is refused.
    ParsedFile list = ReadJsonFile(dir / "list.json");
    EXPECT_NE(list.error.find("list.json: the file holds one JSON object"), std::string::npos);
    ParsedFile device = ReadJsonFile("/dev/zero");
    EXPECT_NE(device.error.find("/dev/zero: is not a regular file"), std::string::npos);
}

}  // namespace
