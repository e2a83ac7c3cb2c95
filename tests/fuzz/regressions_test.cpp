// Every input a fuzzer (or a mutation sweep) once broke, replayed through its target in the
// ordinary build: tests/fuzz/regressions/<target>/<file>.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/targets.h"

namespace {
namespace fs = std::filesystem;

// Takes each folder's name as a target name and feeds that target the folder's files one by one. A
// fault ends the run as a crash or sanitizer report rather than as a return value.
TEST(FuzzRegressions, EveryInputThatOnceBrokeATargetRunsCleanly) {
    const fs::path root = fs::path(THROTTLE_TEST_SCENES) / ".." / "fuzz" / "regressions";
    int inputs = 0;
    for (const auto& folder : fs::directory_iterator(root)) {
        fuzz::Target target = fuzz::FindTarget(folder.path().filename().string());
        ASSERT_NE(target, nullptr) << "no fuzz target for " << folder.path();
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            std::ifstream in(entry.path(), std::ios::binary);
            // The extra parentheses keep this from being read as a function declaration.
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            SCOPED_TRACE(entry.path().string());
            EXPECT_EQ(target(bytes.data(), bytes.size()), 0);
            ++inputs;
        }
    }
    // Without this, an empty regressions folder would pass.
    EXPECT_GT(inputs, 0);
}

}  // namespace
