// A small engine for tests: content from tests/scenes, settings in a temp file, and helpers
// to build scenes from JSON text and step whole frames.
#pragma once

#include <gtest/gtest.h>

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
