// Menu tests: the level fixture with the pause manager's state put back to its
// program-start value, and clicks on widgets by object path.
#pragma once

#include <string>

#include "tests/level/level_fixture.h"

namespace testing_support {

class MenuTest : public LevelTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // A mouse click in the middle of the widget at `path`: down this frame, up the next.
    void Click(const std::string& path);
};

}  // namespace testing_support
