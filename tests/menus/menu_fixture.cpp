/*
 * Resets the shared pause flag before each menu test, checks afterwards that no pause subscriber
 * is left, and turns a widget path into a pointer press and release.
 */
#include "tests/menus/menu_fixture.h"

#include <optional>

#include "packages/pause_manager/PauseManager.h"

namespace testing_support {

void MenuTest::SetUp() {
    LevelTest::SetUp();
    PauseManager::status = false;
}

void MenuTest::TearDown() {
    LevelTest::TearDown();
    // Every menu left the pause event when its scene closed.
    EXPECT_EQ(PauseManager::subscriberCount(), 0u);
}

void MenuTest::Click(const std::string& path) {
    std::optional<engine::Vector2> at = eng().ui().Locate(Must(path));
    ASSERT_TRUE(at) << path << " is not a shown widget";
    eng().input().PointerMove(*at);
    eng().input().PointerButton(0, true);
    // Press and release need a frame each.
    Step();
    eng().input().PointerButton(0, false);
    Step();
}

}  // namespace testing_support
