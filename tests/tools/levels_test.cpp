// The level tool: the scenes committed under content/ are exactly what it makes from the
// descriptions in tools/levels, and it refuses descriptions it cannot build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/level_gen.h"

namespace {

namespace fs = std::filesystem;

const fs::path kContent = THROTTLE_CONTENT_DIR;
// Relies on tools/ lying beside content/, and on kContent being initialised first, which its place
// above ensures.
const fs::path kDescriptions = kContent.parent_path() / "tools" / "levels";

// Binary mode keeps line endings as they are on disk, so the comparison is byte for byte. A file
// that cannot be opened reads as empty text.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LevelTool, CommittedScenesAreWhatTheToolMakes) {
    levelgen::Descriptions all = levelgen::ReadDescriptions(kDescriptions);
    // With no descriptions the loops would not run and the test would pass without comparing
    // anything.
    ASSERT_FALSE(all.empty());
    for (auto& [name, d] : all) {
        for (const levelgen::GeneratedFile& f : levelgen::Generate(name, all, kContent)) {
            fs::path committed = kContent / f.path;
            ASSERT_TRUE(fs::exists(committed)) << committed << ": run the \"levels\" target";
            EXPECT_TRUE(Read(committed) == f.text)
                << committed << " differs from what the tool makes: run the \"levels\" target";
        }
    }
}

TEST(LevelTool, RefusesWhatItCannotBuild) {
    levelgen::Descriptions all;
    // Three different failures: a kind the tool does not know, a name absent from the map, and a
    // known kind whose tile it cannot build.
    all["odd"] = {{"kind", "castle"}};
    all["menu"] = {{"kind", "menu"}, {"tiles", levelgen::Json::array({{{"nothing", 1}}})}};
    EXPECT_THROW(levelgen::Generate("odd", all), levelgen::DescriptionError);
    EXPECT_THROW(levelgen::Generate("missing", all), levelgen::DescriptionError);
    EXPECT_THROW(levelgen::Generate("menu", all), levelgen::DescriptionError);
}

}  // namespace
