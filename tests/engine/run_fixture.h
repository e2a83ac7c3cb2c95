// A base for tests that play scenes through the headless runner: a temp folder, runner
// options pointing into it (test content, settings, trace and dump files), and readers for
// what the run wrote.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "app/runner.h"

namespace testing_support {

// The build index of the scene `name` in the build list of the content folder `content`;
// -1 when it is not there.
int BuildIndex(const std::filesystem::path& content, const std::string& name);

class RunTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes `text` to `name` in the temp folder and returns its path.
    std::filesystem::path Write(const std::string& name, const std::string& text) const;
    static std::string Read(const std::filesystem::path& file);
    // The trace's events, one per line.
    std::vector<nlohmann::json> Trace() const;
    nlohmann::json Dump() const;
    // The dump entry of the object at `path` (null when it is not there), and of the
    // component of `type` on it.
    static nlohmann::json Object(const nlohmann::json& dump, const std::string& path);
    static nlohmann::json ComponentOf(const nlohmann::json& object, const std::string& type);
    // The build-list scene `name` of the content folder, as its file holds it.
    nlohmann::json SceneOf(const std::string& name) const;
    // Plays `scene` (written to the temp folder) in the place of the build-list scene `name`.
    void PlayAs(const nlohmann::json& scene, const std::string& name);
    // Fails the test for every error line of the last run's trace.
    void ExpectNoErrorLines() const;

    std::filesystem::path dir;
    throttle::RunOptions options;
};

}  // namespace testing_support
