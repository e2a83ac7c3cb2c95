// Zones met by real bodies: level-end zones and health pickups. A body dropped from 3 m
// falls into a 2 m trigger box at the origin within the first second.
#include <fmt/format.h>

#include "engine/scenes.h"
#include "level/PlayerManager.h"
#include "tests/level/level_fixture.h"

using testing_support::LevelTest;

namespace {

// A static trigger box at the origin carrying `zoneType`, and a falling ball per entry of
// `tags` (side by side, all reaching the box in the same physics step).
std::string DropScene(const std::string& zoneType, std::vector<std::string> tags,
                      const std::string& extraObjects = "") {
    // In an fmt string a doubled brace prints one literal brace, so only the lone pair in the last
    // entry is a slot. It takes `zoneType` as the component's type.
    std::string objects = fmt::format(R"({{"name": "Zone", "components": [
        {{"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}},
        {{"type": "{}"}}]}})",
                                      zoneType);
    // Balls hang 0.6 m apart at the same height, at x = 0, 0.6 and 1.2 for three tags, and are
    // named Ball0, Ball1 and so on in the order of `tags`.
    for (size_t i = 0; i < tags.size(); ++i)
        objects += ", " + testing_support::BallObject(fmt::format("Ball{}", i), tags[i],
                                                      {0.6f * static_cast<float>(i), 3, 0});
    // `extraObjects` is pasted straight after the last ball, so text that is not empty must bring
    // its own leading comma.
    return fmt::format(R"({{"objects": [{}{}]}})", objects, extraObjects);
}

// ---------------------------------------------------------------- level-end zones

struct EndCase {
    const char* zone;
    const char* tag;
    const char* scene;  // "" for none
};

TEST_F(LevelTest, EndZonesLoadTheirSceneOnlyForTheirTag) {
    // Each zone type is tried with its own tag and with a wrong one. The last two rows differ from
    // a matching tag only in case, so the comparison must be exact.
    const EndCase cases[] = {
        {"LL", "End", "Game Over"},
        {"LLB", "End", "Game Over B"},
        {"LLBTT", "End", "Game Over BTT"},
        {"LLBWin1", "Player", "Win"},
        {"LLBWin2", "Player", "WinTT"},
        {"LL", "Player", ""},
        {"LLB", "Player", ""},
        {"LLBTT", "Untagged", ""},
        {"LLBWin1", "End", ""},
        {"LLBWin2", "End", ""},
        {"LL", "end", ""},
        {"LLBWin1", "player", ""},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(fmt::format("{} met by \"{}\"", c.zone, c.tag));
        // Events pile up over the loop. Without this, the count of one request below would include
        // those of earlier rows.
        events.clear();
        LoadText(DropScene(c.zone, {c.tag}));
        Step(60);
        std::vector<nlohmann::json> requests = LoadRequests();
        if (*c.scene == 0) {
            EXPECT_TRUE(requests.empty());
            continue;
        }
        // An assertion rather than an expectation, because `requests[0]` must not be read from an
        // empty list.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0]["scene"], c.scene);
        EXPECT_EQ(engine::SceneManager::activeScene().name(), c.scene) << "at once, no delay";
    }
}

// ---------------------------------------------------------------- pickups

struct PickupCase {
    const char* type;
    // Health added to the 60 set before each drop. Zero means the pickup still vanishes but leaves
    // health alone.
    int gain;
};

TEST_F(LevelTest, APickupIsTakenByAnyColliderAndAddsToPlayerManagersHealth) {
    const PickupCase cases[] = {{"pickup", 20},
                                {"pickup_Health", 90},
                                {"pickup_Health_INF", 100},
                                {"pickup_Health_Text", 0}};
    for (const PickupCase& c : cases) {
        SCOPED_TRACE(c.type);
        // Health is static and outlives a scene load, so it is set again for each row. Otherwise
        // the second row would start from 80 and end at 170, not 150.
        PlayerManager::health = 60;
        LoadText(DropScene(c.type, {"Untagged"}));
        Step(60);
        EXPECT_EQ(PlayerManager::health, 60 + c.gain);
        EXPECT_FALSE(Exists("Zone")) << "the pickup removes itself";
    }
}

TEST_F(LevelTest, APickupGoesToTheFirstColliderOnly) {
    LoadText(DropScene("pickup", {"Untagged", "Player", "Hit"}));
    Step(60);
    // 100 at the start plus one gain of 20. If all three balls were served it would be 160.
    EXPECT_EQ(PlayerManager::health, 120);
}

TEST_F(LevelTest, PickupsFeedPlayerManagerWhateverManagerTheLevelUses) {
    std::string manager = R"(, {"name": "Bar", "components": [{"type": "Slider", "maxValue": 100}]},
        {"name": "Manager", "components": [{"type": "PlayerManager_C3", "healthBar": "Bar"}]})";
    LoadText(DropScene("pickup_Health", {"Player"}, manager));
    Step(70);  // past the manager's first tick
    // The gain of 90 lands on PlayerManager, 100 to 190, while the level's own manager and its bar
    // stay at 98.
    EXPECT_EQ(PlayerManager::health, 190);
    EXPECT_EQ(PlayerManager_C3::health, 98);
    EXPECT_EQ(Must("Bar").GetComponent<engine::Slider>()->value(), 98);
}

}  // namespace
