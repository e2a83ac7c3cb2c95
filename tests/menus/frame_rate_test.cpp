// The frame-rate label: the rate of the frames as a whole number, in the lower right
// corner, sized with the screen height, also while the game is paused.
#include <string>
#include <vector>

#include "engine/gui.h"
#include "engine/time.h"
#include "platform/core/draw_list.h"
#include "tests/menus/menu_fixture.h"

namespace {

using engine::DrawCommand;
using testing_support::MenuTest;

class FrameRateTest : public MenuTest {
  protected:
    void Load() {
        LoadText(R"({"objects": [{"name": "Rate", "components": [{"type": "GGFS"}]}]})");
    }
    // The label's one line of text this frame.
    const DrawCommand& Label() const {
        const DrawCommand* found = nullptr;
        for (const DrawCommand& c : engine_->ui().drawList().commands())
            if (c.kind == DrawCommand::Kind::Text) {
                EXPECT_EQ(found, nullptr) << "a second text: " << c.text;
                found = &c;
            }
        if (!found) throw std::runtime_error("no label drawn");
        return *found;
    }
};

struct RateCase {
    float frame;
    const char* text;
};

TEST_F(FrameRateTest, ShowsTheRateOfTheFramesAsAWholeNumber) {
    Load();
    const RateCase cases[] = {
        {0.02f, "50 fps"}, {1.0f / 60, "60 fps"}, {1.0f / 120, "120 fps"}, {0.3f, "3 fps"}};
    for (const RateCase& c : cases) {
        Step(100, c.frame);  // long enough for the smoothing to settle
        EXPECT_EQ(Label().text, c.text) << c.frame;
    }
}

TEST_F(FrameRateTest, ReadsWhileTheGameIsPaused) {
    Load();
    engine::Time::SetTimeScale(0);
    Step(40, 0.02f);
    EXPECT_EQ(Label().text, "50 fps");
}

TEST_F(FrameRateTest, SitsInTheLowerRightCornerInDarkBlueSizedWithTheScreen) {
    Load();
    struct Screen {
        int width, height, labelSize, buttonSize;
    };
    for (const Screen s : {Screen{1280, 720, 43, 44}, Screen{1920, 1080, 64, 67}}) {
        eng().SetScreenSize(s.width, s.height);
        Step(1, 0.02f);
        const DrawCommand& label = Label();
        EXPECT_EQ(label.fontSize, s.labelSize) << s.height;
        EXPECT_EQ(engine::Gui::skin().button.fontSize, s.buttonSize) << s.width;
        EXPECT_EQ(label.color, (engine::Color{0, 0, 0.5f, 1}));
        // Its line ends just inside the right edge (a round corner cuts nothing) and its
        // baseline is near the bottom, with its descenders on the screen.
        const float width = engine::GuiStyle{.fontSize = s.labelSize}.CalcSize(label.text).x;
        const float right = static_cast<float>(s.width) - (label.origin.x + width);
        EXPECT_GE(right, s.height * 0.01f) << s.width;
        EXPECT_LE(right, s.height * 0.03f) << s.width;
        const float descent = static_cast<float>(label.fontSize) * 0.25f;
        EXPECT_LT(label.origin.y + descent, static_cast<float>(s.height)) << s.height;
        EXPECT_GT(label.origin.y, static_cast<float>(s.height) - label.fontSize) << s.height;
    }
}

}  // namespace
