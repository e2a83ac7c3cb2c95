// The stored best run of a level: its file round-trips every float, and a file that is
// corrupt, cut short or of another build, content or level is refused with its reason; the
// time against the ghost at a checkpoint as the HUD shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "level/GhostRun.h"

namespace {

// These tests pin down a stored best run: what survives a trip through its text form, which texts
// are refused and why, how a time gap is worded, and how a level name becomes a file name.
// TwoSteps builds the run that the file tests share; SerializeGhost turns it into text and
// ParseGhost reads that back against an expected level, build and content. The refusal cases
// damage that text by searching for literal pieces of it, so changing a number here can leave a
// case without its target.
GhostRun TwoSteps() {
    GhostRun run;
    run.build = "0.1";
    run.content = "00ff00ff00ff00ff";
    run.level = "1";
    run.fixedStep = 0.02f;
    run.seconds = 65.321f;
    // Both times are exact in binary and print briefly, so the refusal cases can find
    // "[3.5,40.125]". They must rise and not be negative: swapped, or with -1, the file is
    // refused.
    run.checkpoints = {3.5f, 40.125f};
    // A third, a negative zero, a tiny number and the float just above 1 are values that rounding
    // to a few decimals would change.
    run.samples = {{{1.0f / 3.0f, -0.0f, 1e-30f}, {0.1f, 0.2f, 0.3f, 0.927f}},
                   {{123456.78f, std::nextafter(1.0f, 2.0f), -7.5f}, {0, 0, 0, 1}}};
    // The first step starts from a written pose and velocities; the second only pushes.
    engine::BodyStepInput first, second;
    first.poseWritten = first.velocityWritten = true;
    first.position = {2.5f, 0.6f, -1.0f / 7.0f};
    first.rotation = {0, std::nextafter(0.5f, 1.0f), 0, 0.8660254f};
    first.velocity = {0, -1e-7f, 3};
    first.angularVelocity = {0.25f, 0, -0.125f};
    second.force = {10, -981.5f, 1.0f / 3.0f};
    second.torque = {0, 7.25f, 0};
    run.inputs = {first, second};
    // Rows go step by step, wheel by wheel: the first two belong to step 0, the last two to step
    // 1, so there must be steps times wheels of them, here 2 x 2 = 4.
    run.wheels = 2;
    run.wheelInputs = {{250, 0, 12.5f, 1, 0.75f, 0.25f},
                       {-250, 1500, -12.5f, 0.5f, 1.0f / 3.0f, 0.25f},
                       {1, 2, 3, 4, 5, 6},
                       {6, 5, 4, 3, 2, 1}};
    return run;
}

// Compares bytes because == takes -0.0 and 0.0 as equal.
bool SameBits(engine::Vector3 a, engine::Vector3 b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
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
    EXPECT_EQ(read.run->checkpoints, run.checkpoints);
    ASSERT_EQ(read.run->inputs.size(), 2u);
    ASSERT_EQ(read.run->wheels, 2);
    for (size_t i = 0; i < 2; ++i) {
        const auto &a = run.inputs[i], &b = read.run->inputs[i];
        EXPECT_TRUE(SameBits(a.force, b.force) && SameBits(a.torque, b.torque)) << i;
        EXPECT_EQ(a.poseWritten, b.poseWritten) << i;
        EXPECT_EQ(a.velocityWritten, b.velocityWritten) << i;
        // Compared for the second step too, whose pose was never written: its untouched default
        // must come back as well.
        EXPECT_TRUE(SameBits(a.position, b.position)) << i;
        EXPECT_EQ(std::memcmp(&a.rotation, &b.rotation, sizeof a.rotation), 0) << i;
        EXPECT_TRUE(SameBits(a.velocity, b.velocity)) << i;
        EXPECT_TRUE(SameBits(a.angularVelocity, b.angularVelocity)) << i;
    }
    ASSERT_EQ(read.run->wheelInputs.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(
            std::memcmp(&run.wheelInputs[i], &read.run->wheelInputs[i], sizeof(GhostWheelInput)), 0)
            << "wheel input " << i;
}

// A run of a vehicle without a body has poses only; it is still a ghost.
TEST(GhostRunFile, APoseOnlyRunIsAGhost) {
    GhostRun run = TwoSteps();
    // Inputs, wheel rows and wheel count go together, so the counts still agree; the two poses
    // stay.
    run.inputs.clear();
    run.wheelInputs.clear();
    run.wheels = 0;
    GhostRead read = ParseGhost(SerializeGhost(run), "1", "0.1", run.content);
    ASSERT_TRUE(read.run) << read.refusal;
    EXPECT_EQ(read.run->samples.size(), 2u);
    EXPECT_TRUE(read.run->inputs.empty());
}

TEST(GhostRunFile, UnusableFilesAreRefusedWithTheirReason) {
    std::string good = SerializeGhost(TwoSteps());
    // Changes the first match only. When the piece is missing, the test fails here by name and the
    // intact text is returned, since replacing at npos would throw.
    auto replaced = [&](std::string_view what, std::string_view with) {
        std::string s = good;
        size_t at = s.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        return at == std::string::npos ? s : s.replace(at, what.size(), with);
    };
    // Refusals count steps from 0, so damage to the second row reports "step 1". Closing the input
    // list early and moving the rest under "z" keeps the JSON valid but leaves one row, hence "1
    // of 2 steps". otherVersion is true just for another format, build or content; damage and a
    // wrong level leave it false.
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
        {replaced("\"formatVersion\":2", "\"formatVersion\":1"), "1", "of another ghost format",
         true},
        {replaced("\"build\":\"0.1\"", "\"build\":\"0.0\""), "1",
         "made with build 0.0 (this is 0.1)", true},
        {replaced("00ff00ff00ff00ff", "1111111111111111"), "1", "made with other content", true},
        {good, "2", "made on level \"1\"", false},
        {replaced("\"steps\":2", "\"steps\":3"), "1", "cut short: 2 of 3 steps", false},
        {replaced("-7.5,0.0,0.0,0.0,1.0]", "-7.5,0.0,0.0,1.0]"), "1",
         "corrupt: step 1 is not 7 numbers", false},
        {replaced("0.0,1.0]]", "0.0,1e999]]"), "1", "corrupt", false},
        {replaced("0.0,1.0]]", "0.0,\"1\"]]"), "1", "corrupt: step 1 is not 7 numbers", false},
        {replaced("\"fixedStep\":0.019999999552965164", "\"fixedStep\":0"), "1",
         "corrupt: bad fixedStep or seconds", false},
        // The inputs: one short of the steps, a row missing a wheel's number, a flag that
        // promises a pose it lacks, more wheels than a vehicle has.
        {replaced(",[10.0,", ",x[10.0,"), "1", "corrupt at byte", false},
        {replaced("0.25],[10.0,", "0.25]],\"z\":[[10.0,"), "1", "cut short: 1 of 2 steps", false},
        {replaced("6.0,5.0,4.0,3.0,2.0,1.0]", "6.0,5.0,4.0,3.0,2.0]"), "1",
         "corrupt: the input of step 1 does not read", false},
        {replaced("7.25,0.0,0,", "7.25,0.0,1,"), "1", "corrupt: the input of step 1 does not read",
         false},
        {replaced("\"wheels\":2", "\"wheels\":9"), "1", "corrupt: bad wheel count", false},
        {replaced("[3.5,40.125]", "[40.125,3.5]"), "1", "corrupt: bad checkpoint times", false},
        {replaced("[3.5,40.125]", "[3.5,-1]"), "1", "corrupt: bad checkpoint times", false},
    };
    for (const Case& c : cases) {
        GhostRead read = ParseGhost(c.bytes, c.level, "0.1", "00ff00ff00ff00ff");
        EXPECT_FALSE(read.run) << c.bytes;
        // Only the beginning is compared, so a case may leave out details such as the byte offset.
        // A refusal shorter than expected still fails.
        EXPECT_EQ(read.refusal.substr(0, c.refusal.size()), c.refusal) << c.bytes;
        EXPECT_EQ(read.otherVersion, c.otherVersion) << c.refusal;
    }
}

// The gap is player minus ghost, and the sign follows the rounded tenth: 7.04 against 7.0 is 0.04,
// shown as "0.0 s" with sign 0, while 7.0 against 7.06 rounds to "-0.1 s" with sign -1. Gaps over
// a minute stay in seconds.
TEST(GhostSplit, AheadIsGreenMinusBehindIsRedPlusToTheTenth) {
    struct Case {
        float player, ghost;
        const char* shown;
        int sign;
    } cases[] = {
        {10.0f, 11.2f, "-1.2 s", -1}, {10.4f, 10.0f, "+0.4 s", 1}, {7.0f, 7.0f, "0.0 s", 0},
        {7.04f, 7.0f, "0.0 s", 0},    {7.0f, 7.06f, "-0.1 s", -1}, {75.5f, 10.0f, "+65.5 s", 1},
    };
    for (const Case& c : cases) {
        GhostSplit split = FormatGhostSplit(c.player, c.ghost);
        EXPECT_EQ(split.text, c.shown) << c.player << " against " << c.ghost;
        EXPECT_EQ(split.sign, c.sign) << c.player << " against " << c.ghost;
    }
}

// Letters and digits stay; the space, dot and slash become % and their hex code, so "../x" leaves
// no path separator in the name.
TEST(GhostRunFile, LevelNamesBecomePlainFileNames) {
    EXPECT_EQ(GhostFileName("1"), "ghost-1.json");
    EXPECT_EQ(GhostFileName("17Bike"), "ghost-17Bike.json");
    EXPECT_EQ(GhostFileName("Proving Ground"), "ghost-Proving%20Ground.json");
    EXPECT_EQ(GhostFileName("../x"), "ghost-%2E%2E%2Fx.json");
}

}  // namespace
