// The immediate-mode GUI: the passes of a frame, button clicks and text fields across
// passes, the shared skin, automatic layout measured with the real font, the draw list.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include "engine/gui.h"
#include "engine/input.h"
#include "engine/scenes.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "platform/core/draw_list.h"
#include "platform/core/font.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

const char* PassName(Gui::EventType t) {
    static const char* names[] = {"layout", "down", "up", "move", "key", "paint"};
    return names[static_cast<int>(t)];
}

// A button and a text field at fixed rectangles; records what the button returns and in
// which pass.
struct Panel : Component {
    std::vector<std::string> passes, clicks;
    std::string name = "player";
    void OnGui() override {
        passes.push_back(PassName(Gui::currentEvent().type));
        if (Gui::Button({130, 680, 80, 30}, "Change"))
            clicks.push_back(PassName(Gui::currentEvent().type));
        name = Gui::TextField({25, 680, 100, 30}, name, 12);
    }
    static void Reflect(TypeBuilder<Panel>&) {}
};

// A field holding a long text (no length limit) at the same place as Panel's.
struct LongField : Component {
    std::string text;
    void OnGui() override { text = Gui::TextField({25, 680, 100, 30}, text, 0); }
    static void Reflect(TypeBuilder<LongField>&) {}
};

// Sets the shared button font size the way a settings screen does, from the screen width.
struct SkinSetter : Component {
    void OnGui() override {
        Gui::skin().button.fontSize =
            static_cast<int>(static_cast<float>(Screen::width()) * 0.035f);
    }
    static void Reflect(TypeBuilder<SkinSetter>&) {}
};

// A row of blank spacer labels and buttons in automatic layout.
struct Row : Component {
    std::vector<Rect> rects;
    void OnGui() override {
        rects.clear();
        GuiLayout::BeginHorizontal();
        GuiLayout::Label(std::string(18, ' '));
        rects.push_back(GuiLayout::lastRect());
        GuiLayout::Label(std::string(12, ' '));
        rects.push_back(GuiLayout::lastRect());
        GuiLayout::Button("Fast");
        rects.push_back(GuiLayout::lastRect());
        GuiLayout::EndHorizontal();
        GuiLayout::Button("Below");
        rects.push_back(GuiLayout::lastRect());
    }
    static void Reflect(TypeBuilder<Row>&) {}
};

class GuiTest : public testing_support::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        Registry::Get().Add<Panel>("Panel");
        Registry::Get().Add<SkinSetter>("SkinSetter");
        Registry::Get().Add<Row>("Row");
        Registry::Get().Add<LongField>("LongField");
    }
    InputState& in() { return eng().input(); }
    template <class T>
    T& Add(const char* type) {
        LoadText(fmt::format(
            R"({{"objects": [{{"name": "G", "components": [{{"type": "{}"}}]}}]}})", type));
        return *Find("G")->GetComponent<T>();
    }
    // GUI point (top-left origin) to a pointer position (bottom-left).
    void PointAt(Vector2 gui) { in().PointerMove(Screen::FlipY(gui, 720)); }
    void Press(bool down) { in().PointerButton(0, down); }
    std::vector<const DrawCommand*> TextsDrawn(std::string_view text) const {
        std::vector<const DrawCommand*> out;
        for (const DrawCommand& c : engine_->ui().drawList().commands())
            if (c.kind == DrawCommand::Kind::Text && c.text == text) out.push_back(&c);
        return out;
    }
};

TEST_F(GuiTest, EachFrameRunsALayoutPassOnePassPerEventAndAPaintPass) {
    Panel& p = Add<Panel>("Panel");
    Step();
    EXPECT_EQ(p.passes, (std::vector<std::string>{"layout", "paint"}));
    p.passes.clear();
    PointAt({10, 10});
    Press(true);
    in().KeyDown("x");
    in().TextInput("x");
    Step();
    EXPECT_EQ(p.passes,
              (std::vector<std::string>{"layout", "move", "down", "key", "key", "paint"}));
}

TEST_F(GuiTest, AButtonReportsItsClickInThePassOfTheReleaseOverIt) {
    Panel& p = Add<Panel>("Panel");
    struct Case {
        const char* name;
        Vector2 press, release;
        std::vector<std::string> clicks;
    };
    const Case cases[] = {
        {"press and release on it", {170, 695}, {140, 700}, {"up"}},
        {"released elsewhere", {170, 695}, {400, 300}, {}},
        {"pressed elsewhere", {400, 300}, {170, 695}, {}},
    };
    for (const Case& c : cases) {
        p.clicks.clear();
        PointAt(c.press);
        Press(true);
        Step();
        EXPECT_TRUE(p.clicks.empty()) << c.name;  // never on the press
        PointAt(c.release);
        Press(false);
        Step();
        Step();
        EXPECT_EQ(p.clicks, c.clicks) << c.name;
    }
}

TEST_F(GuiTest, AFingerClicksButtonsOnceAlsoWhenTheMouseSendsTheSameClick) {
    Panel& p = Add<Panel>("Panel");
    Vector2 on = Screen::FlipY(Vector2{170, 695}, 720);
    in().TouchEvent(3, TouchPhase::Began, on);
    in().TouchEvent(4, TouchPhase::Began, {900, 100});  // a second finger is not the pointer
    Step();
    in().TouchEvent(4, TouchPhase::Ended, {900, 100});
    Step();
    EXPECT_TRUE(p.clicks.empty());
    in().TouchEvent(3, TouchPhase::Ended, on);
    Step();
    EXPECT_EQ(p.clicks, (std::vector<std::string>{"up"}));
    p.clicks.clear();
    // The windowed game turns a mouse click into a touch as well.
    in().PointerMove(on);
    in().PointerButton(0, true);
    in().TouchEvent(0, TouchPhase::Began, on);
    Step();
    in().PointerButton(0, false);
    in().TouchEvent(0, TouchPhase::Ended, on);
    Step();
    EXPECT_EQ(p.clicks, (std::vector<std::string>{"up"}));
    p.clicks.clear();
    in().TouchEvent(5, TouchPhase::Began, on);
    Step();
    in().TouchEvent(5, TouchPhase::Cancelled, on);
    Step();
    EXPECT_TRUE(p.clicks.empty());  // a cancelled touch clicks nothing
}

TEST_F(GuiTest, ATextFieldIsEditedAcrossPassesAndFrames) {
    Panel& p = Add<Panel>("Panel");
    auto click = [&](Vector2 at) {
        PointAt(at);
        Press(true);
        Step();
        Press(false);
        Step();
    };
    in().TextInput("ignored");  // no field has the keyboard yet
    Step();
    EXPECT_EQ(p.name, "player");
    click({50, 695});
    in().KeyDown("backspace");
    in().KeyDown("backspace");
    in().TextInput("é");  // three passes in one frame: each sees what the last returned
    Step();
    EXPECT_EQ(p.name, "playé");
    in().KeyDown("backspace");  // a whole character, not a byte
    Step();
    EXPECT_EQ(p.name, "play");
    in().TextInput("er two three");  // the field holds at most 12 characters
    Step();
    EXPECT_EQ(p.name, "player two t");
    in().KeyDown("return");  // gives the keyboard up
    in().TextInput("!");
    Step();
    EXPECT_EQ(p.name, "player two t");
    click({50, 695});
    click({600, 300});  // a click elsewhere gives it up too
    in().TextInput("?");
    Step();
    EXPECT_EQ(p.name, "player two t");
}

// Keys and typed text applied one frame at a time to the field from "player" with the
// caret at the end, where taking the keyboard puts it.
TEST_F(GuiTest, ATextFieldEditsAtItsCaret) {
    struct Step_ {
        std::vector<std::string> keys;
        std::string typed;
    };
    struct Case {
        const char* name;
        std::vector<Step_> steps;
        std::string result;
    };
    const Case cases[] = {
        {"typing at the start", {{{"home"}, "A "}}, "A player"},
        {"left twice, then backspace", {{{"left", "left", "backspace"}, ""}}, "plaer"},
        {"delete at the caret", {{{"home", "delete", "delete"}, ""}}, "ayer"},
        {"delete at the end takes nothing", {{{"delete"}, ""}}, "player"},
        {"right stops at the end", {{{"right", "right"}, "!"}}, "player!"},
        {"left stops at the start", {{{"home", "left"}, "<"}}, "<player"},
        {"a whole accented character each step",
         {{{"end"}, "ëé"}, {{"left", "backspace"}, ""}, {{"end", "left", "delete"}, ""}},
         "player"},
        {"the limit counts characters, not bytes", {{{}, "ééééééé"}}, "playeréééééé"},
        {"control characters and broken bytes are not taken",
         {{{},
           "a\tb\x01"
           "c\xff"}},
         "playerabc"},
        {"typed into the middle", {{{"home", "right", "right"}, "Ö"}, {{"end"}, "!"}}, "plÖayer!"},
    };
    for (const Case& c : cases) {
        Panel& p = Add<Panel>("Panel");
        PointAt({50, 695});
        Press(true);
        Press(false);
        Step();
        for (const Step_& s : c.steps) {
            for (const std::string& k : s.keys)
                in().KeyDown(k), in().KeyUp(k);
            in().TextInput(s.typed);
            Step();
        }
        EXPECT_EQ(p.name, c.result) << c.name;
    }
}

TEST_F(GuiTest, TheCaretStaysInsideAFieldWhoseTextIsLongerThanIt) {
    Panel& p = Add<Panel>("Panel");
    p.name = "";
    PointAt({50, 695});
    Press(true);
    Press(false);
    Step();
    in().TextInput("WWWWWWWWWWWW");  // far wider than the field's 100 pixels
    Step();
    const Rect field{25, 680, 100, 30};
    auto caret = [&]() -> Rect {
        for (const DrawCommand& c : engine_->ui().drawList().commands())
            if (c.kind == DrawCommand::Kind::Rect && c.rect.width < 2) return c.rect;
        return {};
    };
    ASSERT_GT(caret().height, 0);
    EXPECT_GT(caret().x, field.x + 80);
    EXPECT_LT(caret().x, field.xMax());
    for (int i = 0; i < 12; ++i)
        in().KeyDown("left"), in().KeyUp("left");
    Step();
    EXPECT_LT(caret().x, field.x + 5);  // back at the start, scrolled back
    ASSERT_EQ(TextsDrawn("WWWWWWWWWWWW").size(), 1u);
    EXPECT_EQ(TextsDrawn("WWWWWWWWWWWW")[0]->clip.xMax(), field.xMax() - 3);  // clipped inside
}

// A click in a field of 32,000 characters puts the caret under the pointer with the text
// measured a few times over, not once per character (which measured 5 * 10^8 glyphs and
// took half a minute).
TEST_F(GuiTest, TheCaretGoesWhereAClickInAVeryLongFieldIsAtAFewMeasuresOfTheText) {
    LongField& f = Add<LongField>("LongField");
    constexpr size_t kLength = 32000;
    for (size_t i = 0; i < kLength; ++i)
        f.text += static_cast<char>('a' + i % 26);
    auto click = [&](Vector2 at) {
        PointAt(at);
        Press(true);
        Press(false);
        Step();
    };
    click({50, 695});  // takes the keyboard, the caret at the end, the text scrolled to it
    const uint64_t before = Font::glyphsMeasured();
    click({100, 695});  // 25 pixels left of the field's right edge
    const uint64_t measured = Font::glyphsMeasured() - before;
    EXPECT_LT(measured, 12 * kLength);
    in().TextInput("|");
    Step();
    const size_t caret = f.text.find('|');
    ASSERT_NE(caret, std::string::npos);
    // A few characters left of the end: under the pointer, not at either end.
    EXPECT_LT(caret, kLength - 1);
    EXPECT_GT(caret, kLength - 10);
    const float fromEnd = Font::Default().Width(std::string_view(f.text).substr(caret + 1), 14);
    EXPECT_NEAR(fromEnd, 25 - 2 - 4, 6);  // the caret's margin and the field's padding
}

TEST_F(GuiTest, TheSkinIsSharedAndKeepsItsButtonSizeForLaterComponents) {
    LoadText(R"({"objects": [{"name": "Settings", "components": [{"type": "SkinSetter"}]},
                             {"name": "Hud", "components": [{"type": "Panel"}]}]})");
    Step();
    ASSERT_EQ(TextsDrawn("Change").size(), 1u);
    EXPECT_EQ(TextsDrawn("Change")[0]->fontSize, 44);  // 1280 * 0.035
    Destroy(*Find("Settings"));
    eng().SetScreenSize(1920, 1080);
    Step();
    EXPECT_EQ(TextsDrawn("Change")[0]->fontSize, 44);  // kept for the rest of the run
    EXPECT_EQ(Gui::skin().label.fontSize, 0);          // other styles untouched
    EXPECT_EQ(GuiStyle().EffectiveFontSize(), GuiStyle::kDefaultFontSize);
}

TEST_F(GuiTest, AutomaticLayoutPlacesARowFromTheTopLeftWithWidthsFromTheFont) {
    Row& row = Add<Row>("Row");
    Step();
    ASSERT_EQ(row.rects.size(), 4u);
    // DejaVu Sans: a blank is 651 / 2048 em, so 18 blanks at 14 pixels are 80.1 pixels.
    const GuiStyle& label = Gui::skin().label;
    EXPECT_NEAR(row.rects[0].width, 18 * 651.0f / 2048 * 14 + 2 * label.padding, 0.01f);
    EXPECT_EQ(row.rects[0].x, 0);
    EXPECT_EQ(row.rects[0].y, 0);
    EXPECT_GT(row.rects[1].x, row.rects[0].xMax());
    EXPECT_NEAR(row.rects[1].width, row.rects[0].width * 12 / 18, 2 * label.padding);
    EXPECT_GT(row.rects[2].x, row.rects[1].xMax());
    EXPECT_EQ(row.rects[2].y, 0);
    // After the row, the next control goes below its tallest member, at the left edge.
    float rowHeight = std::max({row.rects[0].height, row.rects[1].height, row.rects[2].height});
    EXPECT_EQ(row.rects[3].x, 0);
    EXPECT_GT(row.rects[3].y, rowHeight - 0.01f);
}

TEST(Font, MeasuresWithTheBundledFont) {
    const Font& font = Font::Default();
    ASSERT_TRUE(font.loaded());
    EXPECT_GT(font.Width("MPH: 57", 20), font.Width("MPH: 5", 20));
    EXPECT_FLOAT_EQ(font.Width("ab", 28), 2 * font.Width("ab", 14));
    EXPECT_EQ(font.Width("", 14), 0);
    EXPECT_EQ(font.Lines("one two three", 14, font.Width("one two", 14) + 1),
              (std::vector<std::string>{"one two", "three"}));
    EXPECT_EQ(font.Lines("a\nb", 14, 0), (std::vector<std::string>{"a", "b"}));
}

// Greedy wrapping measured piece by piece: every line is the longest run of words that fits
// (or a single word wider than the width), and a long paragraph is measured about once.
TEST(Font, WrapsEachLineToTheMostWordsThatFitInOnePass) {
    const Font& font = Font::Default();
    std::string text;
    for (int i = 0; i < 400; ++i) {
        text += std::string(1 + (i * 7) % 9, static_cast<char>('A' + i % 26));
        text += i % 13 == 0 ? "  " : " ";                  // some double blanks
        if (i == 200) text += std::string(60, 'W') + " ";  // wider than a line
    }
    const float width = 120;
    std::vector<std::string_view> lines;
    font.Lines(text, 14, width, lines);
    ASSERT_GT(lines.size(), 20u);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(std::string(lines[i]));
        const bool oneWord = lines[i].find(' ') == std::string_view::npos;
        if (!oneWord) {
            EXPECT_LE(font.Width(lines[i], 14), width);
        }
        if (i + 1 == lines.size()) break;
        // The next line's first word did not fit on this one.
        const std::string_view next = lines[i + 1];
        const char* end = next.data() + std::min(next.find(' '), next.size());
        EXPECT_GT(font.Width(std::string_view(lines[i].data(), end - lines[i].data()), 14), width);
    }
    // One line of 32,000 characters: measured about once, not once per word.
    const std::string paragraph = [] {
        std::string p;
        while (p.size() < 32000)
            p += "ab ";
        return p;
    }();
    const uint64_t before = Font::glyphsMeasured();
    font.Lines(paragraph, 14, 1e9f, lines);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_LT(Font::glyphsMeasured() - before, 2 * paragraph.size());
}

TEST_F(GuiTest, WidgetsAreDrawnBeforeTheGuiAndTextSitsByItsAlignment) {
    LoadText(R"({"objects": [
      {"name": "Timer", "components": [
        {"type": "RectLayout", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
         "size": [400, 100]},
        {"type": "Text", "text": "Time Left:99", "fontSize": 20, "alignment": "lower right"}]},
      {"name": "Hud", "components": [{"type": "Panel"}]}]})");
    Step();
    auto timer = TextsDrawn("Time Left:99");
    ASSERT_EQ(timer.size(), 1u);
    EXPECT_LT(timer[0], TextsDrawn("Change")[0]);  // earlier in the list: under the GUI
    const DrawCommand& t = *timer[0];
    EXPECT_FLOAT_EQ(t.rect.xMax(), 400);  // right-aligned in GUI space (top-left origin)
    EXPECT_FLOAT_EQ(t.rect.yMax(), 100);  // at the bottom of its 100-pixel rectangle
    EXPECT_FLOAT_EQ(t.rect.width, Font::Default().Width("Time Left:99", 20));
    EXPECT_EQ(t.fontSize, 20);
}

// ----- the scale

// Read-outs at the fixed rectangles the speed boxes use, and a label sized from the screen
// itself in screen pixels.
struct Readouts : Component {
    bool screenPixels = false;
    bool clicked = false;
    Vector2 guiScreen;
    void OnGui() override {
        if (screenPixels) Gui::UseScreenPixels();
        guiScreen = {Gui::screenWidth(), Gui::screenHeight()};
        Gui::Box({10, 10, 70, 30}, "MPH: 57");
        if (Gui::Button({10, 70, 70, 30}, "Go")) clicked = true;
    }
    static void Reflect(TypeBuilder<Readouts>&) {}
};

class GuiScaleTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        Registry::Get().Add<Readouts>("Readouts");
    }
    const DrawCommand* BoxBehind(std::string_view text) const {
        const auto& commands = engine_->ui().drawList().commands();
        for (size_t i = 1; i < commands.size(); ++i)
            if (commands[i].kind == DrawCommand::Kind::Text && commands[i].text == text)
                return &commands[i - 1];
        return nullptr;
    }
};

TEST_F(GuiScaleTest, TheGuiGrowsWithTheScreenHeight) {
    eng().ui().gui().SetReferenceHeight(360);
    struct Case {
        int width, height;
        float scale;
    } cases[] = {{2400, 1080, 3}, {1280, 720, 2}, {1920, 1440, 4}, {640, 300, 1}};
    for (const Case& c : cases) {
        eng().SetScreenSize(c.width, c.height);
        Readouts& r = Add<Readouts>("Readouts");
        Step();
        const DrawCommand* box = BoxBehind("MPH: 57");
        ASSERT_NE(box, nullptr) << c.height;
        EXPECT_EQ(box->rect, (Rect{10 * c.scale, 10 * c.scale, 70 * c.scale, 30 * c.scale}))
            << c.height;
        EXPECT_EQ(TextsDrawn("MPH: 57").front()->fontSize, GuiStyle::kDefaultFontSize * c.scale);
        EXPECT_EQ(r.guiScreen, (Vector2{c.width / c.scale, c.height / c.scale})) << c.height;
        // What the component asked for is what the GUI's records keep.
        EXPECT_EQ(eng().ui().gui().painted().front().rect, (Rect{10, 10, 70, 30}));
    }
}

TEST_F(GuiScaleTest, ButtonsAreHitWhereTheyAreDrawn) {
    eng().ui().gui().SetReferenceHeight(360);
    eng().SetScreenSize(2400, 1080);
    Readouts& r = Add<Readouts>("Readouts");
    Step();
    // The button's middle (45, 85) in GUI pixels is (135, 255) on the screen.
    for (bool down : {true, false}) {
        in().PointerMove(Screen::FlipY(Vector2{135, 255}, 1080));
        Press(down);
        Step();
    }
    EXPECT_TRUE(r.clicked);
    r.clicked = false;
    for (bool down : {true, false}) {  // where it would be unscaled: nothing
        in().PointerMove(Screen::FlipY(Vector2{45, 85}, 1080));
        Press(down);
        Step();
    }
    EXPECT_FALSE(r.clicked);
}

TEST_F(GuiScaleTest, AComponentSizedFromTheScreenDrawsInScreenPixels) {
    eng().ui().gui().SetReferenceHeight(360);
    eng().SetScreenSize(2400, 1080);
    Readouts& r = Add<Readouts>("Readouts");
    r.screenPixels = true;
    Step();
    EXPECT_EQ(BoxBehind("MPH: 57")->rect, (Rect{10, 10, 70, 30}));
    EXPECT_EQ(r.guiScreen, (Vector2{2400, 1080}));
}

TEST_F(GuiScaleTest, WithoutAReferenceHeightTheGuiIsInScreenPixels) {
    eng().SetScreenSize(2400, 1080);
    Add<Readouts>("Readouts");
    Step();
    EXPECT_EQ(BoxBehind("MPH: 57")->rect, (Rect{10, 10, 70, 30}));
}

// ----- the fade between scenes

class SceneFadeTest : public GuiTest {
  protected:
    // The full-screen cover drawn last (the picture the screen showed before the change),
    // or null.
    const DrawCommand* Cover() const {
        const auto& commands = engine_->ui().drawList().commands();
        if (commands.empty()) return nullptr;
        const DrawCommand& last = commands.back();
        bool full = last.kind == DrawCommand::Kind::LastScreen &&
                    last.rect == Rect{0, 0, static_cast<float>(Screen::width()),
                                      static_cast<float>(Screen::height())};
        return full ? &last : nullptr;
    }
};

// The new scene's first frame is under the last picture of the scenes it replaced, which
// then fades out (a renderer with no such picture draws the fade colour).
TEST_F(SceneFadeTest, ANewSceneComesUpFromUnderTheLastPictureAtEveryFrameRate) {
    const Color dark{0.1f, 0.1f, 0.2f, 1};
    eng().ui().SetSceneFade(0.3f, dark);
    eng().loader().LoadNow(0, LoadMode::Single);  // the game's first scene
    Step();
    for (int hz : {60, 120}) {
        const float dt = 1.0f / static_cast<float>(hz);
        eng().loader().LoadNow(0, LoadMode::Single);
        Step(1, dt);
        ASSERT_NE(Cover(), nullptr) << hz;
        EXPECT_EQ(Cover()->color.a, 1) << "opaque in the first frame of the new scene";
        EXPECT_EQ((Color{Cover()->color.r, Cover()->color.g, Cover()->color.b, 1}), dark);
        std::vector<float> alphas;
        for (int i = 0; i < hz / 4; ++i) {  // a quarter of a second
            Step(1, dt);
            ASSERT_NE(Cover(), nullptr) << hz << " Hz, frame " << i;
            alphas.push_back(Cover()->color.a);
        }
        EXPECT_TRUE(std::is_sorted(alphas.rbegin(), alphas.rend())) << hz;
        EXPECT_LT(alphas.back(), 0.3f) << hz;
        Step(hz / 10, dt);
        EXPECT_EQ(Cover(), nullptr) << hz << " Hz: gone after 0.3 s";
    }
}

TEST_F(SceneFadeTest, ItRunsInRealTimeSoAPausedSceneStillComesUp) {
    eng().ui().SetSceneFade(0.3f, {0, 0, 0, 1});
    eng().loader().LoadNow(0, LoadMode::Single);
    eng().loader().LoadNow(0, LoadMode::Single);
    Step();
    ASSERT_NE(Cover(), nullptr);
    Time::SetTimeScale(0);
    Step(30);
    Time::SetTimeScale(1);
    EXPECT_EQ(Cover(), nullptr);
}

// The renderer hears of the changes a fade covers, and only of those, so it keeps the
// last picture for them.
struct ReplacedScenes : Subsystem {
    int heard = 0;
    void ScenesReplaced() override { ++heard; }
};

TEST_F(SceneFadeTest, AnAdditiveSceneAndTheFirstSceneComeWithoutAFade) {
    ReplacedScenes renderer;
    eng().AddSubsystem(&renderer);
    eng().ui().SetSceneFade(0.3f, {0, 0, 0, 1});
    eng().loader().LoadNow(0, LoadMode::Single);
    Step();
    EXPECT_EQ(Cover(), nullptr) << "the first scene";
    eng().loader().LoadNow(2, LoadMode::Additive);
    Step();
    EXPECT_EQ(Cover(), nullptr) << "an additive scene";
    EXPECT_EQ(renderer.heard, 0);
    eng().loader().LoadNow(0, LoadMode::Single);
    EXPECT_EQ(renderer.heard, 1) << "a single load after the first";
    eng().ui().SetSceneFade(0, {0, 0, 0, 1});
    eng().loader().LoadNow(0, LoadMode::Single);
    EXPECT_EQ(renderer.heard, 1) << "no fade, no picture to keep";
    eng().RemoveSubsystem(&renderer);
}

}  // namespace
