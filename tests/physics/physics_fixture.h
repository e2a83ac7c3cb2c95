// Helpers for physics tests: objects with bodies and colliders made in code, a component
// that writes down every notification it gets, and whole fixed steps.
#pragma once

#include <string>
#include <vector>

#include "engine/physics.h"
#include "tests/engine/fixture.h"

namespace testing_support {

// Writes "<receiver> <event> <other>" lines into a shared log.
class NoticeLog final : public engine::Component {
  public:
    static std::vector<std::string>& lines();
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    // The last collision this component was told about.
    engine::Collision last;
};

class PhysicsTest : public EngineTest {
  protected:
    static constexpr float kStep = 0.02f;
    void SetUp() override;
    // An empty scene to build in.
    void EmptyScene();
    // Runs `n` frames of one fixed step each.
    void Steps(int n) { Step(n, kStep); }
    engine::SceneObject& Object(const std::string& name, engine::Vector3 position,
                                engine::Transform* parent = nullptr);
    // A ground plane at y = 0.
    engine::SceneObject& Ground();
    // A box collider (with a body of `mass` kg when mass > 0) at `position`.
    engine::SceneObject& Box(const std::string& name, engine::Vector3 position,
                             engine::Vector3 size, float mass, bool trigger = false);
    // Adds a NoticeLog to the object.
    engine::SceneObject& Logged(engine::SceneObject& o);
};

}  // namespace testing_support
