/*
 * Resets the game's static counters for each level test, then loads scenes from JSON text and
 * looks into them. LoadAs puts a temporary file behind a build list entry, At and Must find
 * objects in the open scenes by path, and LoadRequests and StepSeconds filter the recorded events
 * and advance game time. A scene has to be loaded before a path can be found.
 */
#include "tests/level/level_fixture.h"

#include <fmt/format.h>

#include <fstream>
#include <stdexcept>

#include "engine/scenes.h"
#include "engine/time.h"
#include "level/PlayerManager.h"
#include "level/respawn.h"

namespace testing_support {

std::string BallObject(const std::string& name, const std::string& tag, engine::Vector3 position) {
    return fmt::format(R"({{"name": "{}", "tag": "{}", "position": [{}, {}, {}], "components": [
        {{"type": "Rigidbody"}}, {{"type": "SphereCollider", "radius": 0.25}}]}})",
                       name, tag, position.x, position.y, position.z);
}

void LevelTest::SetUp() {
    EngineTest::SetUp();
    // The values a program starts with; the game's own public fields, as pickups write them.
    respawn::levelMenuMo = 0;
    // These statics outlive a scene and a test; without the reset, a health of 80 left by one test
    // would be the next one's start.
    PlayerManager::health = PlayerManager::kFullHealth;
    PlayerManager_C3::health = PlayerManager_C3::kFullHealth;
    PlayerManager666Mo::health = PlayerManager666Mo::kFullHealth;
}

engine::Scene* LevelTest::LoadAs(const std::string& json, const std::string& name) {
    std::filesystem::path file = tempDir / (name + ".json");
    std::ofstream(file) << json;
    int index = eng().loader().IndexOf(name);
    EXPECT_GE(index, 0) << name << " is not in the test build list";
    // Later loads of this index, such as a level restart, read the same file.
    eng().loader().OverrideScene(index, file);
    engine::Scene* s = eng().loader().LoadNow(index, engine::LoadMode::Single);
    EXPECT_NE(s, nullptr) << (errors.empty() ? "" : errors.back());
    return s;
}

engine::SceneObject* LevelTest::At(const std::string& path) const {
    // HUD/Sign splits into HUD and Sign; without a slash the whole path is the root's name and
    // rest stays empty.
    std::string rootName = path.substr(0, path.find('/'));
    std::string rest = path.size() > rootName.size() ? path.substr(rootName.size() + 1) : "";
    for (engine::Scene* scene : engine::SceneManager::openScenes())
        for (engine::SceneObject* root : scene->rootObjects()) {
            if (root->name() != rootName || root->destroyed()) continue;
            if (rest.empty()) return root;
            engine::Transform* t = root->transform().Find(rest);
            if (t && !t->object().destroyed()) return &t->object();
        }
    return nullptr;
}

engine::SceneObject& LevelTest::Must(const std::string& path) const {
    engine::SceneObject* o = At(path);
    EXPECT_NE(o, nullptr) << "no object at " << path;
    // EXPECT_NE only records the failure, and there is no object to return a reference to, so the
    // throw ends the test.
    if (!o) throw std::runtime_error("no object at " + path);
    return *o;
}

std::vector<nlohmann::json> LevelTest::LoadRequests() const {
    std::vector<nlohmann::json> out;
    for (const auto& e : events)
        if (e["event"] == "scene_load_request") out.push_back(e);
    return out;
}

void LevelTest::StepSeconds(double seconds, float dt) {
    // Measured in game time, so the time scale must be above zero for the loop to end; the last
    // frame may overshoot.
    double end = engine::Time::time() + seconds;
    while (engine::Time::time() < end)
        Step(1, dt);
}

}  // namespace testing_support
