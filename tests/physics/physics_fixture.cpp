/*
 * Builds test scenes in code and records what physics reports about them. Every NoticeLog appends
 * to one static log, so the order of lines across objects is the order of delivery. That log and
 * the global physics settings outlive a test, which is why SetUp resets them after the base
 * fixture is ready.
 */
#include "tests/physics/physics_fixture.h"

namespace testing_support {
using namespace engine;

std::vector<std::string>& NoticeLog::lines() {
    static std::vector<std::string> log;
    return log;
}

void NoticeLog::OnTriggerEnter(Collider& other) {
    lines().push_back(object().name() + " enter " + other.object().name());
}

void NoticeLog::OnTriggerExit(Collider& other) {
    lines().push_back(object().name() + " exit " + other.object().name());
}

void NoticeLog::OnCollisionEnter(const Collision& collision) {
    lines().push_back(object().name() + " collide " + collision.object->name());
    // Kept by value, so a test can read the contacts after the steps have finished.
    last = collision;
}

void PhysicsTest::SetUp() {
    EngineTest::SetUp();
    NoticeLog::lines().clear();
    Physics::SetGravity({0, -9.81f, 0});
    Physics::SetQueriesHitTriggers(true);
}

void PhysicsTest::EmptyScene() {
    LoadText(R"({"objects": []})");
}

SceneObject& PhysicsTest::Object(const std::string& name, Vector3 position, Transform* parent) {
    SceneObject& o = CreateObject(name, parent);
    o.transform().SetPosition(position);
    return o;
}

SceneObject& PhysicsTest::Ground() {
    SceneObject& o = Object("Ground", {});
    o.AddComponent<PlaneCollider>();
    return o;
}

SceneObject& PhysicsTest::Box(const std::string& name, Vector3 position, Vector3 size, float mass,
                              bool trigger) {
    SceneObject& o = Object(name, position);
    // With a mass of 0 no Rigidbody is added, which leaves the collider static.
    if (mass > 0) o.AddComponent<Rigidbody>().SetMass(mass);
    auto& box = o.AddComponent<BoxCollider>();
    box.SetSize(size);
    box.SetIsTrigger(trigger);
    return o;
}

SceneObject& PhysicsTest::Logged(SceneObject& o) {
    o.AddComponent<NoticeLog>();
    return o;
}

}  // namespace testing_support
