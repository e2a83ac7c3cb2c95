// A small engine for tests: content from tests/scenes, settings in a temp file, and helpers
// to build scenes from JSON text and step whole frames.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/trace.h"
#include "platform/bullet/physics_world.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_media.h"

namespace testing_support {

// While it lives, every file this process writes takes at most `bytes` (RLIMIT_FSIZE, with
// SIGXFSZ ignored so a write past it fails with "File too large"): a disk that is full.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) : signal_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    void (*signal_)(int);
    rlimit old_{};
};

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Puts the presentation model on the new engine: the recording backends, unless a test
    // brings real ones.
    virtual void InstallMedia() { media.Install(*engine_); }
    // The content folder the engine reads (its build list, input bindings, configuration).
    virtual std::filesystem::path ContentDir() const { return THROTTLE_TEST_SCENES; }

    engine::Engine& eng() { return *engine_; }
    // Runs `n` frames of `dt` seconds.
    void Step(int n = 1, float dt = 1.0f / 60.0f);
    // Builds and activates a scene from JSON text; fails the test on load errors.
    engine::Scene* LoadText(const std::string& json, std::string name = "test");
    // Log lines and trace events seen since SetUp.
    std::vector<std::string> errors;
    std::vector<std::string> infos;
    std::vector<nlohmann::json> events;  // each with "event"
    std::vector<std::string> EventNames() const;

    std::filesystem::path tempDir;
    // What the engine drew and played (declared first: it outlives the engine).
    engine::HeadlessMedia media;
    std::unique_ptr<engine::Engine> engine_;
    // Physics on Bullet, as in the game; closed after the engine's scenes.
    std::unique_ptr<engine::bullet::PhysicsWorld> physics_;

  private:
    int logId_ = 0, traceId_ = 0;
};

}  // namespace testing_support
