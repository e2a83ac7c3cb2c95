/*
 * Gives each test a temp folder and run options that point into it, then reads back the trace and
 * dump that a run left there. A test writes a scene or picks one with PlayAs, runs with the
 * options, and only then calls the readers, which open the files afresh on each call. Teardown
 * copies the outputs out, if asked to, before it deletes the folder.
 */
#include "tests/engine/run_fixture.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/reflect.h"
#include "game/RegisterTypes.h"

namespace testing_support {
namespace fs = std::filesystem;
using nlohmann::json;

int BuildIndex(const fs::path& content, const std::string& name) {
    std::ifstream in(content / "build.json");
    json build = json::parse(in, nullptr, false);
    // A missing or malformed file parses to a discarded value, which is no object, so it ends here
    // as -1 too.
    if (!build.is_object() || !build["scenes"].is_array()) return -1;
    int index = 0;
    for (const json& file : build["scenes"]) {
        // Only the file name without folder and extension counts: "scenes/a.json" matches "a". The
        // first match wins.
        if (fs::path(file.get<std::string>()).stem() == name) return index;
        ++index;
    }
    return -1;
}

void RunTest::SetUp() {
    RegisterAllTypes(engine::Registry::Get());
    std::random_device rd;
    dir = fs::temp_directory_path() / ("throttle-run-" + std::to_string(rd()));
    fs::create_directories(dir);
    options.contentDir = THROTTLE_TEST_SCENES;
    options.settingsFile = dir / "settings.json";
    options.trace = (dir / "trace.jsonl").string();
    options.dump = (dir / "dump.json").string();
}

namespace {

// With THROTTLE_KEEP_RUNS set to a folder, each test leaves its last run's trace and dump
// there as <suite>.<test>.trace / .dump, its temp folder's path spelt "<run>": the ARM64
// check compares the recorded drives' runs of both CPUs this way, byte for byte.
void KeepRun(const fs::path& dir, const std::string& trace, const std::string& dump) {
    const char* keep = std::getenv("THROTTLE_KEEP_RUNS");
    if (keep == nullptr || *keep == '\0') return;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Parameterized tests have slashes in their names, which would otherwise be taken as
    // subfolders.
    for (char& c : name)
        if (c == '/') c = '.';
    const std::string run = dir.string();
    for (const auto& [file, suffix] : {std::pair{trace, ".trace"}, std::pair{dump, ".dump"}}) {
        std::ifstream in(file, std::ios::binary);
        // An output that was turned off or never written is skipped.
        if (!in) continue;
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        // The search resumes 5 characters on, the length of "<run>": a match at 10 is replaced and
        // the next search starts at 15.
        for (size_t at = s.find(run); at != std::string::npos; at = s.find(run, at + 5))
            s.replace(at, run.size(), "<run>");
        std::ofstream(fs::path(keep) / (name + suffix), std::ios::binary) << s;
    }
}

}  // namespace

void RunTest::TearDown() {
    KeepRun(dir, options.trace, options.dump);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

fs::path RunTest::Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir / name) << text;
    return dir / name;
}

std::string RunTest::Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Throws on a line that is not JSON, a blank one included; an empty or missing trace gives an
// empty list.
std::vector<json> RunTest::Trace() const {
    std::vector<json> out;
    std::istringstream in(Read(options.trace));
    for (std::string line; std::getline(in, line);)
        out.push_back(json::parse(line));
    return out;
}

json RunTest::Dump() const {
    return json::parse(Read(options.dump));
}

// Returns a JSON null when no object has the path. ComponentOf accepts that null and returns null
// itself, so the two calls can be chained.
json RunTest::Object(const json& dump, const std::string& path) {
    for (auto& o : dump["objects"])
        if (o["path"] == path) return o;
    return nullptr;
}

json RunTest::ComponentOf(const json& object, const std::string& type) {
    if (object.is_object())
        for (auto& c : object["components"])
            if (c["type"] == type) return c;
    return nullptr;
}

json RunTest::SceneOf(const std::string& name) const {
    std::ifstream in(options.contentDir / "scenes" / (name + ".json"));
    return json::parse(in);
}

// Writes the scene over any earlier played.json. A name that is not in the build list gives "-1"
// as the index.
void RunTest::PlayAs(const json& scene, const std::string& name) {
    options.sceneFile = Write("played.json", scene.dump());
    options.as = std::to_string(BuildIndex(options.contentDir, name));
}

void RunTest::ExpectNoErrorLines() const {
    for (const json& e : Trace())
        if (e["event"] == "log") {
            EXPECT_NE(e["level"], "error") << e["text"];
        }
}

}  // namespace testing_support
