// Level-rule tests: an engine on the test content with the class-wide values of the level
// rules put back to their program-start values, so each case runs as a fresh program.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "engine/scene.h"
#include "tests/engine/fixture.h"

namespace testing_support {

// A scene-file object: a ball of 0.25 m radius on a body, tagged `tag`, at `position`
// (JSON text, to put in a scene's object list).
std::string BallObject(const std::string& name, const std::string& tag, engine::Vector3 position);

class LevelTest : public EngineTest {
  protected:
    void SetUp() override;

    // Plays a scene given as JSON text in the place of the build-list scene `name`, so
    // that loading that scene again (by name or index) loads this text.
    engine::Scene* LoadAs(const std::string& json, const std::string& name);
    // The object at a path from a root of the open scenes, active or not (null if none).
    engine::SceneObject* At(const std::string& path) const;
    // `At` that fails the test when nothing is there.
    engine::SceneObject& Must(const std::string& path) const;
    // Whether the object at `path` still exists.
    bool Exists(const std::string& path) const { return At(path) != nullptr; }
    // The scene loads asked for since SetUp ("scene" or "buildIndex", "mode").
    std::vector<nlohmann::json> LoadRequests() const;
    // Frames of `dt` until game time has moved on by `seconds` (from the present frame).
    void StepSeconds(double seconds, float dt = 0.25f);
};

}  // namespace testing_support
