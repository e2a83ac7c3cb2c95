// Quality settings: the row of level buttons, the dropdown that applies a level and keeps
// the choice in "optionvalu", and the choice coming back in the next run.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gui.h"
#include "engine/rendering.h"
#include "engine/settings.h"
#include "engine/ui.h"
#include "game/GameStart.h"
#include "platform/core/draw_list.h"
#include "platform/core/font.h"
#include "platform/core/gui_context.h"
#include "tests/menus/menu_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::DrawCommand;
using testing_support::MenuTest;

class QualityTest : public MenuTest {
  protected:
    // The test content's levels: "Low", "Medium", "High"; its default is 1.
    fs::path SettingsFile() const { return tempDir / "settings.json"; }
    // "optionvalu" as saved on disk, or null when the file or the key is missing.
    nlohmann::json Saved() const {
        std::ifstream in(SettingsFile());
        if (!in) return nullptr;
        std::stringstream text;
        text << in.rdbuf();
        nlohmann::json doc = nlohmann::json::parse(text.str());
        return doc.contains("optionvalu") ? doc["optionvalu"] : nlohmann::json();
    }
    // Stores "optionvalu" in a settings file the engine then reads, as at program start.
    void Store(int value) {
        std::ofstream(SettingsFile()) << fmt::format(R"({{"optionvalu": {}}})", value);
        eng().settings().Open(SettingsFile());
    }
    // A settings screen: a dropdown of four entries that applies a level through SetQ.
    void LoadScreen(int shown = 0) {
        LoadText(fmt::format(R"({{"objects": [
          {{"name": "Logic", "components": [{{"type": "SetQ"}}]}},
          {{"name": "Canvas", "components": [{{"type": "Canvas"}}], "children": [
            {{"name": "Choice", "components": [
              {{"type": "RectLayout", "size": [300, 60]}},
              {{"type": "Dropdown", "options": ["Low", "Medium", "High", "Ultra"],
                "value": {}, "onValueChanged": [
                  {{"target": "Logic", "component": "SetQ", "method": "SetQuality"}}]}},
              {{"type": "Dropd"}}]}}]}}]}})",
                             shown));
    }
    engine::Dropdown& Choice() { return *Must("Canvas/Choice").GetComponent<engine::Dropdown>(); }
    void ChooseEntry(int i) {
        Click("Canvas/Choice");
        engine::Vector2 at = Choice().OptionRect(i).center();
        eng().input().PointerMove(at);
        eng().input().PointerButton(0, true);
        Step();
        eng().input().PointerButton(0, false);
        Step();
    }
};

// ------------------------------------------------------------------ the dropdown

TEST_F(QualityTest, TheFirstRunShowsTheThirdEntryAndStoresIt) {
    LoadScreen();
    Step();
    EXPECT_EQ(Choice().value(), 2);
    EXPECT_EQ(Saved(), 2);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2) << "the scene's binding applied it";
}

TEST_F(QualityTest, AStoredValuePastTheLastEntryIsClampedAndWrittenBack) {
    Store(9);
    LoadScreen();
    Step();
    EXPECT_EQ(Choice().value(), 3);
    EXPECT_EQ(Saved(), 3);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2) << "clamped into the three levels";
}

TEST_F(QualityTest, ARememberedChoiceIsAppliedAgainWhenTheScreenStarts) {
    Store(0);
    LoadScreen(2);
    Step();
    EXPECT_EQ(Choice().value(), 0);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0);
}

TEST_F(QualityTest, TheStoredEntryAlreadyShownRaisesAndWritesNothing) {
    LoadScreen(2);
    Step();
    EXPECT_TRUE(Saved().is_null()) << "nothing stored, nothing chosen";
    EXPECT_FALSE(engine::QualitySettings::chosen());
}

TEST_F(QualityTest, ChoosingTheSameEntryWritesNothingAndAnotherOneIsSavedAtOnce) {
    LoadScreen();
    Step();
    fs::remove(SettingsFile());
    ChooseEntry(2);
    EXPECT_FALSE(Choice().expanded());
    EXPECT_FALSE(fs::exists(SettingsFile()));
    ChooseEntry(0);
    EXPECT_EQ(Saved(), 0);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0);
}

// ------------------------------------------------------------------ the next run

TEST_F(QualityTest, TheChoiceOfAnEarlierRunIsTheLevelAtStart) {
    LoadScreen();
    Step();
    ChooseEntry(0);
    engine::QualitySettings::SetQualityLevel(1);
    eng().settings().Open(SettingsFile());  // what the next program finds on disk
    StartGame();
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0);
    EXPECT_TRUE(engine::QualitySettings::chosen());
}

TEST_F(QualityTest, WithNothingStoredTheGameStartsAtTheDefaultAndTheEnginePicks) {
    StartGame();
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 1);
    EXPECT_FALSE(engine::QualitySettings::chosen());
}

// ------------------------------------------------------------------ the quality row

class QualityRowTest : public QualityTest {
  protected:
    void Load() {
        LoadText(R"({"objects": [{"name": "Row", "components": [{"type": "Quality"}]}]})");
    }
    // The texts the frame drew that are not only blanks, in drawing order.
    std::vector<const DrawCommand*> Words() const {
        std::vector<const DrawCommand*> out;
        for (const DrawCommand& c : engine_->ui().drawList().commands())
            if (c.kind == DrawCommand::Kind::Text &&
                c.text.find_first_not_of(' ') != std::string::npos)
                out.push_back(&c);
        return out;
    }
    // The filled rectangle the frame drew under a text (a GUI button's face).
    engine::Rect FaceOf(const DrawCommand& text) const {
        for (const DrawCommand& c : engine_->ui().drawList().commands())
            if (c.kind == DrawCommand::Kind::Rect && c.rect.Contains(text.origin)) return c.rect;
        ADD_FAILURE() << "no face under " << text.text;
        return {};
    }
    void ClickGui(const engine::Rect& guiRect) {
        eng().input().PointerMove(engine::Screen::FlipY(guiRect.center()));
        eng().input().PointerButton(0, true);
        Step();
        eng().input().PointerButton(0, false);
        Step();
    }
};

TEST_F(QualityRowTest, ShowsOneButtonPerLevelAfterTheSpacersAndAClickSelectsIt) {
    eng().SetScreenSize(1280, 720);
    Load();
    Step();
    std::vector<const DrawCommand*> words = Words();
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0]->text, "Low");
    EXPECT_EQ(words[1]->text, "Medium");
    EXPECT_EQ(words[2]->text, "High");
    for (const DrawCommand* w : words)
        EXPECT_EQ(w->fontSize, 44) << w->text;
    // Six blank labels come first (before any button) and push the buttons right.
    std::vector<std::string> order;
    for (const engine::GuiRecord& r : engine_->ui().gui().painted())
        order.push_back(r.control + std::string(r.text.find_first_not_of(' ') == std::string::npos
                                                    ? " blank"
                                                    : ""));
    EXPECT_EQ(order, (std::vector<std::string>{"label blank", "label blank", "label blank",
                                               "label blank", "label blank", "label blank",
                                               "button", "button", "button"}));
    ClickGui(FaceOf(*words[2]));
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
    EXPECT_TRUE(engine::QualitySettings::chosen());
}

// On a phone, a tablet and a desktop window the buttons sit in the middle of the screen,
// clear of its top edge (a status bar, round corners).
TEST_F(QualityRowTest, TheButtonsAreCentredBelowTheTopEdgeOnEveryScreen) {
    Load();
    for (auto [width, height] : {std::pair{2400, 1080}, std::pair{1280, 720}, std::pair{2048, 1536},
                                 std::pair{800, 480}}) {
        eng().SetScreenSize(width, height);
        Step();
        std::vector<const DrawCommand*> words = Words();
        ASSERT_EQ(words.size(), 3u);
        const engine::Rect first = FaceOf(*words.front()), last = FaceOf(*words.back());
        const float middle = (first.x + last.x + last.width) / 2;
        EXPECT_NEAR(middle, width / 2.0f, 4.0f) << width << "x" << height;
        EXPECT_NEAR(first.y, height * 0.03f, 1.0f) << width << "x" << height;
        EXPECT_LE(last.x + last.width, static_cast<float>(width));
    }
}

TEST_F(QualityRowTest, TheButtonFontFollowsTheScreenWidthOnEveryPass) {
    Load();
    const std::pair<int, int> widthAndSize[] = {{1280, 44}, {1080, 37}, {2400, 84}};
    for (auto [width, size] : widthAndSize) {
        eng().SetScreenSize(width, 720);
        Step();
        EXPECT_EQ(engine::Gui::skin().button.fontSize, size) << width;
        EXPECT_EQ(Words().front()->fontSize, size) << width;
    }
}

}  // namespace
