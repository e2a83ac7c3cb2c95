// Player health: the managers' ticks, the restart at zero, the class-wide counters, and
// the pickups.
#include <fmt/format.h>

#include "engine/scenes.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "level/PlayerManager.h"
#include "level/pickup.h"
#include "tests/level/level_fixture.h"

using testing_support::LevelTest;

namespace {

// A level with one health manager of `type` (or more, `count`) and a bar of range 0..100
// that shows 77 until the first tick.
std::string HealthScene(const std::string& type, int count = 1) {
    std::string managers;
    for (int i = 0; i < count; ++i)
        managers += fmt::format(R"({}{{"type": "{}", "player": "Car", "healthBar": "Bar"}})",
                                i ? ", " : "", type);
    return fmt::format(R"({{"objects": [
        {{"name": "Manager", "components": [{}]}},
        {{"name": "Car", "tag": "Player"}},
        {{"name": "Bar", "components": [
            {{"type": "Slider", "minValue": 0, "maxValue": 100, "value": 77}}]}}]}})",
                       managers);
}

class HealthTest : public LevelTest {
  protected:
    // Loads the level and runs its first frame (1/4 s), in which the managers start: their
    // ticks then fall at the end of every fourth frame.
    void StartLevel(const std::string& type, int count = 1) {
        LoadAs(HealthScene(type, count), "level");
        Step(1, 0.25f);
    }
    float Bar() { return Must("Bar").GetComponent<engine::Slider>()->value(); }
    // The bar after each of the next `seconds` ticks (four frames of 1/4 s each).
    std::vector<float> BarEachSecond(int seconds) {
        std::vector<float> out;
        for (int s = 0; s < seconds; ++s) {
            Step(4, 0.25f);
            out.push_back(Bar());
        }
        return out;
    }
    size_t ReloadsOfLevel() {
        size_t n = 0;
        for (const auto& r : LoadRequests())
            n += r.value("buildIndex", -2) == eng().loader().IndexOf("level");
        return n;
    }
};

TEST_F(HealthTest, HealthFallsTwoASecondAndTheLevelRestartsAtZero) {
    StartLevel("PlayerManager");
    Step(3, 0.25f);
    EXPECT_EQ(Bar(), 77) << "no tick in the first second";
    Step(1, 0.25f);
    EXPECT_EQ(Bar(), 98);
    EXPECT_EQ(BarEachSecond(3), (std::vector<float>{96, 94, 92}));
    BarEachSecond(45);
    EXPECT_EQ(PlayerManager::health, 2);
    EXPECT_EQ(ReloadsOfLevel(), 0u);
    Step(4, 0.25f);  // the 50th tick: 0
    EXPECT_EQ(Bar(), 0);
    EXPECT_EQ(PlayerManager::health, 100);
    EXPECT_EQ(ReloadsOfLevel(), 1u);
    Step(1, 0.25f);  // the reload: a new manager, a new bar
    EXPECT_EQ(Bar(), 77);
    Step(3, 0.25f);
    EXPECT_EQ(Bar(), 77);
    Step(1, 0.25f);
    EXPECT_EQ(Bar(), 98) << "one second after the reload";
    EXPECT_EQ(ReloadsOfLevel(), 1u);
}

TEST_F(HealthTest, HealthAtTwoReachesZeroAndRefillsAtOnce) {
    PlayerManager::health = 2;
    StartLevel("PlayerManager");
    Step(4, 0.25f);
    EXPECT_EQ(Bar(), 0);
    EXPECT_EQ(PlayerManager::health, 100);
    EXPECT_EQ(ReloadsOfLevel(), 1u);
}

TEST_F(HealthTest, TheRefillingManagerShowsAHundredAndNeverRestarts) {
    PlayerManager666Mo::health = 40;
    StartLevel("PlayerManager666Mo");
    std::vector<float> bar = BarEachSecond(60);
    EXPECT_EQ(bar, std::vector<float>(60, 100));
    EXPECT_EQ(PlayerManager666Mo::health, 100);
    EXPECT_EQ(ReloadsOfLevel(), 0u);
}

TEST_F(HealthTest, EachManagerClassHasItsOwnCounter) {
    StartLevel("PlayerManager_C3");
    BarEachSecond(10);
    EXPECT_EQ(PlayerManager_C3::health, 80);
    EXPECT_EQ(PlayerManager::health, 100);
    EXPECT_EQ(PlayerManager666Mo::health, 100);
}

TEST_F(HealthTest, TwoManagersOfOneClassShareTheCounter) {
    StartLevel("PlayerManager", 2);
    BarEachSecond(5);
    EXPECT_EQ(PlayerManager::health, 80);
}

TEST_F(HealthTest, HealthIsKeptAcrossSceneLoads) {
    StartLevel("PlayerManager");
    BarEachSecond(10);
    StartLevel("PlayerManager");  // the next level with this manager
    EXPECT_EQ(PlayerManager::health, 80);
    BarEachSecond(1);
    EXPECT_EQ(Bar(), 78);
}

TEST_F(HealthTest, NoTicksWhileTheGameIsPaused) {
    StartLevel("PlayerManager");
    BarEachSecond(2);
    engine::Time::SetTimeScale(0);
    Step(400, 0.25f);
    EXPECT_EQ(PlayerManager::health, 96);
    EXPECT_EQ(Bar(), 96);
    engine::Time::SetTimeScale(1);
    BarEachSecond(1);
    EXPECT_EQ(Bar(), 94);
}

TEST_F(HealthTest, HealthAboveTheBarsRangeIsKeptAndTheBarClampsIt) {
    StartLevel("PlayerManager");
    BarEachSecond(20);
    ASSERT_EQ(PlayerManager::health, 60);
    PlayerManager::health += 90;  // what a pickup_Health does
    BarEachSecond(1);
    EXPECT_EQ(PlayerManager::health, 148);
    EXPECT_EQ(Bar(), 100);
}

}  // namespace
