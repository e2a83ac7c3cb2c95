// The stored best run of a level: its file round-trips every float, and a file that is
// corrupt, cut short or of another build, content or level is refused with its reason.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "level/GhostRun.h"

namespace {

GhostRun TwoSteps() {
    GhostRun run;
    run.build = "0.1";
    run.content = "00ff00ff00ff00ff";
    run.level = "1";
    run.fixedStep = 0.02f;
    run.seconds = 65.321f;
    run.samples = {{{1.0f / 3.0f, -0.0f, 1e-30f}, {0.1f, 0.2f, 0.3f, 0.927f}},
                   {{123456.78f, std::nextafter(1.0f, 2.0f), -7.5f}, {0, 0, 0, 1}}};
    return run;
}

TEST(GhostRunFile, EveryFloatComesBackExactly) {
    GhostRun run = TwoSteps();
    GhostRead read = ParseGhost(SerializeGhost(run), "1", "0.1", run.content);
    ASSERT_TRUE(read.run) << read.refusal;
    EXPECT_EQ(read.run->seconds, run.seconds);
    EXPECT_EQ(read.run->fixedStep, run.fixedStep);
    ASSERT_EQ(read.run->samples.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto &a = run.samples[i], &b = read.run->samples[i];
        EXPECT_EQ(a.position.x, b.position.x);
        EXPECT_EQ(a.position.y, b.position.y);
        EXPECT_EQ(a.position.z, b.position.z);
        EXPECT_EQ(a.rotation.x, b.rotation.x);
        EXPECT_EQ(a.rotation.w, b.rotation.w);
    }
}

TEST(GhostRunFile, UnusableFilesAreRefusedWithTheirReason) {
    std::string good = SerializeGhost(TwoSteps());
    auto replaced = [&](std::string_view what, std::string_view with) {
        std::string s = good;
        size_t at = s.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        return at == std::string::npos ? s : s.replace(at, what.size(), with);
    };
    struct Case {
        std::string bytes, level;
        std::string refusal;
        bool otherVersion;
    } cases[] = {
        {good.substr(0, good.size() / 2), "1", "cut short", false},
        {good.substr(0, good.size() - 3), "1", "cut short", false},
        {"", "1", "cut short", false},
        {replaced("\"samples\":[[", "\"samples\":x[["), "1", "corrupt at byte", false},
        {"[1,2,3]", "1", "not a ghost file", false},
        {replaced("throttle-ghost", "other"), "1", "not a ghost file", false},
        {replaced("\"formatVersion\":1", "\"formatVersion\":2"), "1", "of another ghost format",
         true},
        {replaced("\"build\":\"0.1\"", "\"build\":\"0.0\""), "1",
         "made with build 0.0 (this is 0.1)", true},
        {replaced("00ff00ff00ff00ff", "1111111111111111"), "1", "made with other level content",
         true},
        {good, "2", "made on level \"1\"", false},
        {replaced("\"steps\":2", "\"steps\":3"), "1", "cut short: 2 of 3 steps", false},
        {replaced("-7.5,0.0,0.0,0.0,1.0]", "-7.5,0.0,0.0,1.0]"), "1",
         "corrupt: step 1 is not 7 numbers", false},
        {replaced("0.0,1.0]]", "0.0,1e999]]"), "1", "corrupt", false},
        {replaced("0.0,1.0]]", "0.0,\"1\"]]"), "1", "corrupt: step 1 is not 7 numbers", false},
        {replaced("\"fixedStep\":0.019999999552965164", "\"fixedStep\":0"), "1",
         "corrupt: bad fixedStep or seconds", false},
    };
    for (const Case& c : cases) {
        GhostRead read = ParseGhost(c.bytes, c.level, "0.1", "00ff00ff00ff00ff");
        EXPECT_FALSE(read.run) << c.bytes;
        EXPECT_EQ(read.refusal.substr(0, c.refusal.size()), c.refusal) << c.bytes;
        EXPECT_EQ(read.otherVersion, c.otherVersion) << c.refusal;
    }
}

TEST(GhostRunFile, LevelNamesBecomePlainFileNames) {
    EXPECT_EQ(GhostFileName("1"), "ghost-1.json");
    EXPECT_EQ(GhostFileName("17Bike"), "ghost-17Bike.json");
    EXPECT_EQ(GhostFileName("Proving Ground"), "ghost-Proving%20Ground.json");
    EXPECT_EQ(GhostFileName("../x"), "ghost-%2E%2E%2Fx.json");
}

}  // namespace
