// Widgets: clamping and change events, layout on two screens, hit-testing with the two
// screen origins, pointer and touch clicks, scene-bound events, navigation.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/gui.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "platform/core/draw_list.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

// Exercises the UI widgets through whole scenes: a test loads JSON, feeds pointer, touch or key
// input, steps frames, and compares widget state or a log of calls. Scene-bound events end in
// Recorder, whose methods append to the shared gCalls, so the tests check the order of calls as
// well as their number. Input given before a Step is handled in that Step, which is why the split
// of events between Steps matters. Some tests skip input and call SetValue or Click on the widget
// directly. A test with several phases clears gCalls between them, or else compares the growing
// list.
std::vector<std::string> gCalls;

// The target of scene-bound widget events: records each call.
struct Recorder : Component {
    void Hit() { gCalls.push_back("Hit"); }
    // Also takes a toggle's state, which arrives as 1 for on and 0 for off.
    void Take(int i) { gCalls.push_back("Take " + std::to_string(i)); }
    // The cast drops any fraction, so 2.0 is logged as "Level 2". The slider bound to this one
    // uses whole numbers, so nothing is lost there.
    void Level(float v) { gCalls.push_back("Level " + std::to_string(static_cast<int>(v))); }
    // The strings given here are the names a scene binding may use as its "method". A name that is
    // not registered, such as "Hop", makes the scene fail to load.
    static void Reflect(TypeBuilder<Recorder>& t) {
        t.Method("Hit", &Recorder::Hit);
        t.Method("Take", &Recorder::Take);
        t.Method("Level", &Recorder::Level);
    }
};

class WidgetTest : public testing_support::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Must come before any LoadText, because the scenes name the component type "Recorder" and
        // an unknown type is a load error.
        Registry::Get().Add<Recorder>("Recorder");
        // The log is a global that outlives a test, so calls from the test before would otherwise
        // count in this one.
        gCalls.clear();
    }
    InputState& in() { return eng().input(); }
    template <class W>
    W& Get(std::string_view path) {
        // The path has to name an object that carries a W, since the component is dereferenced on
        // return. The check puts the path in the output when the object is not found.
        SceneObject* o = Find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o->GetComponent<W>();
    }
    // A mouse click at a screen point (bottom-left origin): down this frame, up the next.
    void Click(Vector2 at) {
        // The pointer stays at this point after the click, so a second click on the same widget
        // raises no new pointer-enter.
        in().PointerMove(at);
        in().PointerButton(0, true);
        Step();
        in().PointerButton(0, false);
        Step();
    }
    // Whether loading `json` fails with an error that holds `part`.
    void ExpectLoadError(const std::string& json, const std::string& part) {
        std::filesystem::path file = tempDir / "bad.json";
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before the loader opens the file.
        std::ofstream(file) << json;
        // Drops earlier lines, so that an error from a previous call cannot satisfy this one.
        errors.clear();
        EXPECT_EQ(eng().loader().LoadFileNow(file, "bad", -1, LoadMode::Single), nullptr) << json;
        bool found = false;
        // The load may report several lines, so the wanted text can be in any of them.
        for (auto& e : errors)
            found = found || e.find(part) != std::string::npos;
        EXPECT_TRUE(found) << "no error with: " << part;
    }
};

// A canvas at 720 reference pixels with one button 200 x 80 at (100, 50) from the
// bottom-left corner, bound to Recorder, and a caption child.
const char* kButtonScene = R"({"objects": [
  {"name": "Logic", "components": [{"type": "Recorder"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Play", "components": [
      {"type": "RectLayout", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
       "position": [100, 50], "size": [200, 80]},
      {"type": "Button",
       "onClick": [{"target": "Logic", "component": "Recorder", "method": "Hit"},
                   {"target": "Logic", "component": "Recorder", "method": "Take", "argument": 7}],
       "onPointerEnter": [{"target": "Logic", "component": "Recorder", "method": "Take",
                           "argument": -1}]}],
     "children": [{"name": "Caption", "components": [{"type": "Text", "text": "Play"}]}]}
  ]}
]})";

TEST_F(WidgetTest, SliderClampsToItsRangeAndRaisesOnlyOnChange) {
    LoadText(R"({"objects": [{"name": "S", "components": [
        {"type": "Slider", "minValue": 0, "maxValue": 100, "value": 250}]}]})");
    Slider& s = Get<Slider>("S");
    EXPECT_EQ(s.value(), 100);  // the scene's value is clamped when the slider wakes
    std::vector<float> raised;
    s.onValueChanged.AddListener([&](float v) { raised.push_back(v); });
    // One row sets the whole-number mode first and the value second; `stored` is what must remain
    // after clamping and rounding.
    struct Case {
        float set;
        bool whole;
        float stored;
    };
    const Case cases[] = {
        {148, false, 100}, {-5, false, 0},  {0, false, 0},      {42.25f, false, 42.25f},
        {2.5f, true, 2},   {3.5f, true, 4}, {99.6f, true, 100}, {1e9f, true, 100},
    };
    // Starting from 100, the rows build up 0, 42.25, 42, 2, 4, 100. The 42 comes from the switch
    // to whole numbers, before 2.5 is set; 2.5 and 3.5 become 2 and 4 because halves round to the
    // even number. 148 and 1e9 clamp to the 100 already held and add nothing.
    std::vector<float> expected;
    for (const Case& c : cases) {
        float before = s.value();
        s.SetWholeNumbers(c.whole);  // switching to whole numbers rounds the value at once
        if (s.value() != before) expected.push_back(s.value());
        // Read again because the switch above may have moved the value: from 42.25 to 42 in the
        // fifth row.
        before = s.value();
        s.SetValue(c.set);
        EXPECT_EQ(s.value(), c.stored) << c.set;
        if (before != c.stored) expected.push_back(c.stored);
    }
    EXPECT_EQ(raised, expected);
    s.SetRange(0, 50);  // a narrower range pulls the value in, with an event
    EXPECT_EQ(s.value(), 50);
    EXPECT_EQ(raised.back(), 50);
}

TEST_F(WidgetTest, DropdownClampsUpdatesItsCaptionAndRaisesOnlyOnChange) {
    LoadText(R"({"objects": [
      {"name": "Logic", "components": [{"type": "Recorder"}]},
      {"name": "Caption", "components": [{"type": "Text"}]},
      {"name": "D", "components": [{"type": "Dropdown", "options": ["Low", "Medium", "High"],
        "value": 1, "captionText": "Caption",
        "onValueChanged": [{"target": "Logic", "component": "Recorder", "method": "Take"}]}]}]})");
    Dropdown& d = Get<Dropdown>("D");
    Text& caption = Get<Text>("Caption");
    EXPECT_EQ(caption.text, "Medium");  // written when the dropdown wakes, with no event
    EXPECT_TRUE(gCalls.empty());
    struct Case {
        int set, stored;
        const char* caption;
        bool raised;
    };
    const Case cases[] = {
        {1, 1, "Medium", false}, {7, 2, "High", true}, {2, 2, "High", false},
        {-3, 0, "Low", true},    {0, 0, "Low", false},
    };
    // Grows along with gCalls, which is not cleared between rows, so a missing or extra event
    // shows at the row that caused it.
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        // Options have the indices 0 to 2, so 7 becomes 2 and -3 becomes 0. Setting 2 again after
        // the 7 changes nothing and raises nothing.
        d.SetValue(c.set);
        EXPECT_EQ(d.value(), c.stored) << c.set;
        EXPECT_EQ(caption.text, c.caption) << c.set;
        if (c.raised) expected.push_back("Take " + std::to_string(c.stored));
        EXPECT_EQ(gCalls, expected) << c.set;  // the binding passes the new index
    }
    // Without options no index is valid: the value must settle at 0 whatever is asked for, and the
    // caption must be empty instead of reading an entry that is not there.
    d.SetOptions({});
    d.SetValue(5);
    EXPECT_EQ(d.value(), 0);
    EXPECT_EQ(d.caption(), "");
}

TEST_F(WidgetTest, DropdownOpensOnAClickAndAnEntryBelowChoosesIt) {
    LoadText(R"({"objects": [{"name": "D", "components": [
      {"type": "RectLayout", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
       "size": [300, 40]},
      {"type": "Dropdown", "options": ["Low", "Medium", "High"]}]}]})");
    Dropdown& d = Get<Dropdown>("D");
    Rect r = d.screenRect();  // top-left corner of the screen, bottom-left coordinates
    // The pivot is the top-left corner and sits at y 720, so a height of 40 puts the lower edge at
    // 680.
    EXPECT_EQ(r, (Rect{0, 680, 300, 40}));
    Click(r.center());
    EXPECT_TRUE(d.expanded());
    // Entries hang below the face in rows of the face's own height; the third one lies at 680 - 3
    // * 40 = 560.
    EXPECT_EQ(d.OptionRect(2), (Rect{0, 560, 300, 40}));
    Click(d.OptionRect(2).center());
    EXPECT_FALSE(d.expanded());
    EXPECT_EQ(d.value(), 2);
    // Opens the list again, so that the next click has an open list to close. That click, at x
    // 1000, is clear of both the face and the entries, which end at x 300.
    Click(r.center());
    Click({1000, 100});  // elsewhere: closes, keeps the value
    EXPECT_FALSE(d.expanded());
    EXPECT_EQ(d.value(), 2);
}

// The open list is drawn over every other widget, the dropdown's face with it: the chosen
// option still reads on the face, over it, not hidden under it.
TEST_F(WidgetTest, AnOpenDropdownKeepsItsCaptionOnItsFace) {
    LoadText(R"({"objects": [{"name": "D", "components": [
      {"type": "RectLayout", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
       "size": [300, 40]},
      {"type": "Dropdown", "options": ["Low", "Medium", "High"], "value": 1,
       "captionText": "D/Caption"}],
      "children": [{"name": "Caption", "components": [{"type": "Text"}]}]}]})");
    Dropdown& d = Get<Dropdown>("D");
    Click(d.screenRect().center());
    ASSERT_TRUE(d.expanded());
    // Draw commands count y from the top while screenRect counts from the bottom, so the face has
    // to be flipped before it can be compared: y 680 becomes 0.
    const Rect face = Screen::FlipY(d.screenRect());
    const auto& commands = engine_->ui().drawList().commands();
    // The size stands for "not found". The loop keeps overwriting it, because the face may be
    // drawn more than once and the last drawing is the one that covers what came before.
    size_t lastFace = commands.size();
    for (size_t i = 0; i < commands.size(); ++i)
        if (commands[i].kind == DrawCommand::Kind::Rect && commands[i].rect == face) lastFace = i;
    ASSERT_LT(lastFace, commands.size()) << "the face is drawn";
    bool captionOnTop = false;
    // Starts after the last face, since a caption drawn earlier would be hidden under it. The
    // origin has to lie within the face because the list holds an entry "Medium" too, and that one
    // is drawn further down.
    for (size_t i = lastFace + 1; i < commands.size(); ++i)
        captionOnTop =
            captionOnTop || (commands[i].kind == DrawCommand::Kind::Text &&
                             commands[i].text == "Medium" && face.Contains(commands[i].origin));
    EXPECT_TRUE(captionOnTop) << "the open dropdown's face is empty";
}

TEST_F(WidgetTest, LayoutFollowsTheScreenSoOneSceneFitsPhoneAndTablet) {
    // 200 x 80 layout pixels, 20 in from the bottom-right corner.
    LoadText(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Pedal", "components": [
        {"type": "RectLayout", "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0],
         "position": [-20, 20], "size": [200, 80]},
        {"type": "ScreenTexture"}]}]}]})");
    const ScreenTexture& pedal = Get<ScreenTexture>("Canvas/Pedal");
    // The pivot is the bottom-right corner, so the left edge is 1280 - 20 - 200 = 1060.
    EXPECT_EQ(pedal.screenRect(), (Rect{1060, 20, 200, 80}));  // 1280 x 720, scale 1
    eng().SetScreenSize(2048, 1440);                           // scale 2
    // The offset and the size both double: 2048 - 40 - 400 = 1608. The rectangle follows the new
    // screen without a Step or a reload.
    EXPECT_EQ(pedal.screenRect(), (Rect{1608, 40, 400, 160}));
}

TEST_F(WidgetTest, ACanvasScalesByTheScreenSideItFollows) {
    LoadText(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}]}]})");
    Canvas& canvas = Get<Canvas>("Canvas");
    // The two sides give different factors, so a mix-up shows: 1080 / 720 is 1.5 and 2560 / 1280
    // is 2.
    eng().SetScreenSize(2560, 1080);
    struct Case {
        CanvasScale scaleWith;
        float referenceSize, factor;
    };
    const Case cases[] = {
        {CanvasScale::Height, 720, 1.5f},
        {CanvasScale::Width, 1280, 2},
        {CanvasScale::Constant, 720, 1},
        {CanvasScale::Height, 0, 1},  // no reference size: no scaling
    };
    for (const Case& c : cases) {
        // Both fields are plain settings that can change at run time; scaleFactor() has to follow
        // them at once, with no Step between.
        canvas.scaleWith = c.scaleWith;
        canvas.referenceSize = c.referenceSize;
        EXPECT_EQ(canvas.scaleFactor(), c.factor) << c.referenceSize;
    }
}

TEST_F(WidgetTest, ScreenPointsAndGuiRectanglesMeetThroughTheOneFlip) {
    struct Case {
        Rect screen, gui;
    };
    const Case cases[] = {
        {{0, 0, 200, 100}, {0, 620, 200, 100}},
        {{0, 620, 200, 100}, {0, 0, 200, 100}},
        {{10, 10, 70, 30}, {10, 680, 70, 30}},
    };
    // For a rectangle the flip gives height - y - its own height: 720 - 10 - 30 = 680. Flipping
    // twice returns the original, so one function serves both directions and both are checked.
    for (const Case& c : cases) {
        EXPECT_EQ(Screen::FlipY(c.screen, 720), c.gui);
        EXPECT_EQ(Screen::FlipY(c.gui, 720), c.screen);
    }
    // A point has no height to take off, so 720 - 10 = 710. Without a height argument the flip
    // uses the current screen, here 720 high.
    EXPECT_EQ(Screen::FlipY(Vector2{10, 10}), (Vector2{10, 710}));
}

// Hit-tests a texture element at the bottom left and a GUI button at the same place on
// screen: a touch near the bottom hits both, one near the top neither.
struct CornerButton : Component {
    int clicks = 0;
    // The rectangle counts from the top left, so y 620 to 720 here is the strip from 0 to 100
    // above the bottom edge, the same place as the texture in the test below.
    void OnGui() override {
        if (Gui::Button({0, 620, 200, 100}, "Corner")) ++clicks;
    }
    // Empty because the scene sets no field of this component and binds no event to it.
    static void Reflect(TypeBuilder<CornerButton>&) {}
};

TEST_F(WidgetTest, HitTestsUseTheBottomLeftOriginAndTheGuiTheTopLeft) {
    Registry::Get().Add<CornerButton>("CornerButton");
    LoadText(R"({"objects": [
      {"name": "Gas", "components": [
        {"type": "RectLayout", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
         "size": [200, 100]},
        {"type": "ScreenTexture"}]},
      {"name": "Gui", "components": [{"type": "CornerButton"}]}]})");
    const ScreenTexture& gas = Get<ScreenTexture>("Gas");
    EXPECT_TRUE(gas.HitTest({10, 10, 0}));
    EXPECT_TRUE(gas.HitTest({199, 99, 5}));  // z does not matter
    EXPECT_FALSE(gas.HitTest({10, 700, 0}));
    EXPECT_FALSE(gas.HitTest({200, 10, 0}));  // the far edges are outside
    // A GUI that forgot to flip the pointer would see y 700 inside its 620 to 720 and count a
    // click. Flipped, the point is at y 20 and misses.
    Click({10, 700});
    EXPECT_EQ(Get<CornerButton>("Gui").clicks, 0);
    Click({10, 10});
    EXPECT_EQ(Get<CornerButton>("Gui").clicks, 1);
    // The object is switched off, not destroyed, so `gas` can still be asked.
    Find("Gas")->SetActive(false);
    EXPECT_FALSE(gas.HitTest({10, 10, 0}));  // hidden elements are never hit
}

TEST_F(WidgetTest, AButtonClicksWhenPressAndReleaseBothLandOnIt) {
    LoadText(kButtonScene);
    // The button covers x 100 to 300 and y 50 to 130, so the first point is on it and the second
    // well clear of it.
    Vector2 on{150, 90}, off{600, 400};
    in().PointerMove(on);
    // Moving over the button is enough for pointer-enter; no press is needed.
    Step();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Take -1"}));  // pointer-enter
    gCalls.clear();
    Click(on);  // the caption child does not stop the pointer
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Hit", "Take 7"}));
    gCalls.clear();
    in().PointerButton(0, true);
    Step();
    // The move comes before the release, so the release lands off the button and the press that
    // began on it must come to nothing.
    in().PointerMove(off);
    in().PointerButton(0, false);
    Step();
    in().PointerMove(on);
    in().PointerButton(0, true);
    Step();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Take -1"}));  // no click, only the re-entry
    // Completes the second press, which began on the button, so this one does click.
    in().PointerButton(0, false);
    Step();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Take -1", "Hit", "Take 7"}));
}

TEST_F(WidgetTest, TouchesClickButtonsAndOnlyOnAnEndNotACancel) {
    LoadText(kButtonScene);
    auto tap = [&](int finger, TouchPhase end) {
        // A touch has no hover before it, so its first contact is also the pointer-enter, and
        // "Take -1" comes ahead of the click calls.
        in().TouchEvent(finger, TouchPhase::Began, {150, 90});
        Step();
        Step();  // held still
        in().TouchEvent(finger, end, {150, 90});
        Step();
    };
    tap(1, TouchPhase::Ended);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Take -1", "Hit", "Take 7"}));
    gCalls.clear();
    // Enter is raised again, which shows that lifting the first finger also ended its hover over
    // the button.
    tap(2, TouchPhase::Cancelled);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Take -1"}));
}

TEST_F(WidgetTest, ATapOrAClickWithinOneFrameStillClicks) {
    LoadText(kButtonScene);
    // Both events are handled in one Step. Enter, press and release must still happen in that
    // order, though by the end of the frame no finger is down.
    in().TouchEvent(1, TouchPhase::Began, {150, 90});
    in().TouchEvent(1, TouchPhase::Ended, {150, 90});
    Step();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Take -1", "Hit", "Take 7"}));
    gCalls.clear();
    // A release elsewhere and a new press on the button in one frame: no click yet.
    in().PointerMove({600, 400});
    in().PointerButton(0, true);
    Step();
    // At the end of both frames the mouse button is down, so its state alone would hide the
    // release. The order of events tells that the press over the button is a new one that has not
    // been let go yet.
    in().PointerButton(0, false);
    in().PointerMove({150, 90});
    in().PointerButton(0, true);
    Step();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Take -1"}));
    in().PointerButton(0, false);
    Step();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Take -1", "Hit", "Take 7"}));
}

TEST_F(WidgetTest, AMouseClickThatAlsoComesAsATouchClicksOnce) {
    // The windowed game turns the primary mouse button into a touch as well.
    LoadText(kButtonScene);
    in().PointerMove({150, 90});
    // The mouse raises pointer-enter here, before the touch begins, so the touch at the same place
    // must add neither a second enter nor a second click.
    Step();
    in().PointerButton(0, true);
    in().TouchEvent(0, TouchPhase::Began, {150, 90});
    Step();
    in().PointerButton(0, false);
    in().TouchEvent(0, TouchPhase::Ended, {150, 90});
    Step();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Take -1", "Hit", "Take 7"}));
}

TEST_F(WidgetTest, AHigherCanvasStopsThePointerAndAHiddenOneDoesNot) {
    std::string scene = kButtonScene;
    // The last ']' closes the "objects" array, so the overlay becomes one more top-level object.
    // Its sort order puts it above the button's canvas.
    scene.insert(scene.rfind(']'), R"(, {"name": "Overlay", "components": [
        {"type": "Canvas", "sortOrder": 5}], "children": [
        {"name": "Shade", "components": [{"type": "Image", "color": [0, 0, 0, 0.5]}]}]})");
    LoadText(scene);
    Click({150, 90});
    // Not even pointer-enter gets through, although the shade is half transparent and has no
    // events of its own.
    EXPECT_TRUE(gCalls.empty());
    // Switches off the Canvas component alone; its object and the shade under it stay active, yet
    // they must no longer stop the pointer.
    Get<Canvas>("Overlay").SetEnabled(false);
    Click({150, 90});
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Take -1", "Hit", "Take 7"}));
}

TEST_F(WidgetTest, DraggingASliderAndClickingAToggleRaiseTheirValues) {
    // A slider 0..10 along x 100..300 and a toggle beside it; their events pass the value.
    LoadText(R"({"objects": [
      {"name": "Logic", "components": [{"type": "Recorder"}]},
      {"name": "Volume", "components": [
        {"type": "RectLayout", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
         "position": [100, 100], "size": [200, 20]},
        {"type": "Slider", "minValue": 0, "maxValue": 10, "wholeNumbers": true,
         "onValueChanged": [{"target": "Logic", "component": "Recorder", "method": "Level"}]}]},
      {"name": "Sound", "components": [
        {"type": "RectLayout", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
         "position": [400, 100], "size": [20, 20]},
        {"type": "Toggle",
         "onValueChanged": [{"target": "Logic", "component": "Recorder", "method": "Take"}]}]}]})");
    in().PointerMove({150, 110});  // a quarter along: 2.5, rounded half to even
    in().PointerButton(0, true);
    Step();
    // (280 - 100) / 200 * 10 = 9. The drag goes on with the pointer at y 400, far above the
    // slider.
    in().PointerMove({280, 400});  // dragging follows x only, also off the slider
    Step();
    // The move and the release share a frame, and the move must still count before the drag ends.
    in().PointerMove({900, 110});  // beyond the end: the maximum
    in().PointerButton(0, false);
    Step();
    in().PointerMove({150, 110});  // released: moving no longer drags
    Step();
    // At x 150 a live drag would have brought the value back to 2.
    EXPECT_EQ(Get<Slider>("Volume").value(), 10);
    // The toggle starts off, so the first click passes 1 and the second 0.
    Click({410, 110});
    Click({410, 110});
    EXPECT_EQ(gCalls,
              (std::vector<std::string>{"Level 2", "Level 9", "Level 10", "Take 1", "Take 0"}));
}

TEST_F(WidgetTest, BadEventBindingsAreLoadErrors) {
    // Puts one binding into a scene that is otherwise valid. Logic has a Recorder and Empty has no
    // components, so the binding is the one thing that can fail.
    auto scene = [](const std::string& binding) {
        return R"({"objects": [{"name": "Logic", "components": [{"type": "Recorder"}]},
                   {"name": "Empty"},
                   {"name": "B", "components": [{"type": "Button", "onClick": [)" +
               binding + "]}]}]}";
    };
    ExpectLoadError(scene(R"({"target": "Logic", "component": "Recordr", "method": "Hit"})"),
                    "there is no component type \"Recordr\"");
    ExpectLoadError(scene(R"({"target": "Logic", "component": "Recorder", "method": "Hop"})"),
                    "Recorder has no operation \"Hop\"");
    // The object and the component type both exist, but not together.
    ExpectLoadError(scene(R"({"target": "Empty", "component": "Recorder", "method": "Hit"})"),
                    "object \"Empty\" has no Recorder");
    ExpectLoadError(
        scene(R"({"target": "Logic", "component": "Recorder", "method": "Hit", "argument": 1})"),
        "\"Hit\" takes no argument");
    ExpectLoadError(scene(R"({"target": "Logic", "component": "Recorder", "method": "Take",
                              "argument": "three"})"),
                    "\"Take\" takes an argument of type int");
    // Bindings are counted from 0 in the message, which also names the event field that holds
    // them.
    ExpectLoadError(scene(R"({"component": "Recorder", "method": "Hit"})"),
                    "field \"onClick\": binding 0 needs \"target\"");
}

TEST_F(WidgetTest, ATargetDestroyedAfterLoadingIsAnErrorLineNotACrash) {
    LoadText(kButtonScene);
    Destroy(*Find("Logic"));
    // A frame passes first, so the click meets a target that has already gone.
    Step();
    Get<Button>("Canvas/Play").Click();
    ASSERT_FALSE(errors.empty());
    // Bindings run in scene order, so the last line belongs to the second one, Take: the failure
    // of Hit before it must not stop the rest.
    EXPECT_NE(errors.back().find("Recorder.Take: its target is gone"), std::string::npos);
}

// A button whose click clicks itself, or two that click each other: each real click runs
// the calls once, the loop is one error line, and the game goes on.
TEST_F(WidgetTest, AnEventThatRaisesItselfRunsOnceAndSaysSo) {
    LoadText(R"({"objects": [{"name": "Logic", "components": [{"type": "Recorder"}]},
      {"name": "Self", "components": [{"type": "Button", "onClick": [
          {"target": "Logic", "component": "Recorder", "method": "Hit"},
          {"target": "Self", "component": "Button", "method": "Click"}]}]},
      {"name": "Ping", "components": [{"type": "Button", "onClick": [
          {"target": "Pong", "component": "Button", "method": "Click"}]}]},
      {"name": "Pong", "components": [{"type": "Button", "onClick": [
          {"target": "Logic", "component": "Recorder", "method": "Take", "argument": 2},
          {"target": "Ping", "component": "Button", "method": "Click"}]}]}]})");
    // Self logs "Hit" and is then refused its own Click. Ping clicks Pong, which logs "Take 2" and
    // is refused when it clicks Ping. Either way two clicks give two calls and two error lines.
    for (const char* first : {"Self", "Ping"}) {
        gCalls.clear();
        errors.clear();
        Get<Button>(first).Click();
        // The second click shows that the refusal ends with the first one: the event can be raised
        // again afterwards.
        Get<Button>(first).Click();
        EXPECT_EQ(gCalls.size(), 2u) << first;
        ASSERT_EQ(errors.size(), 2u) << first;
        EXPECT_NE(errors[0].find("raised again from its own calls"), std::string::npos)
            << errors[0];
    }
    int fromCode = 0;
    Button& b = Get<Button>("Ping");
    // The same rule has to hold for a listener added from code, where the nested Click would
    // otherwise recurse without end.
    b.onClick.AddListener([&] {
        ++fromCode;
        b.Click();
    });
    b.Click();
    EXPECT_EQ(fromCode, 1);
    Step();
}

TEST_F(WidgetTest, NavigationMovesTheSelectionAndSubmitClicks) {
    LoadText(R"({"objects": [
      {"name": "Logic", "components": [{"type": "Recorder"}]},
      {"name": "EventSystem", "components": [{"type": "EventSystem", "firstSelected": "Left"}]},
      {"name": "Left", "components": [
        {"type": "RectLayout", "position": [-300, 0]},
        {"type": "Button", "onClick": [{"target": "Logic", "component": "Recorder",
                                        "method": "Take", "argument": 1}]}]},
      {"name": "Right", "components": [
        {"type": "RectLayout", "position": [300, 0]},
        {"type": "Button", "onClick": [{"target": "Logic", "component": "Recorder",
                                        "method": "Take", "argument": 2}]}]},
      {"name": "Volume", "components": [
        {"type": "RectLayout", "position": [300, -200]},
        {"type": "Slider", "minValue": 0, "maxValue": 10, "wholeNumbers": true, "value": 5}]}]})");
    Step();
    // current() is dereferenced, so the scene must contain an EventSystem.
    EventSystem& es = *EventSystem::current();
    EXPECT_EQ(es.selected(), Find("Left"));
    // Down and up fall in separate frames, so one call is one key press and moves the selection by
    // one step.
    auto press = [&](const char* key) {
        in().KeyDown(key);
        Step();
        in().KeyUp(key);
        Step();
    };
    press("right");
    EXPECT_EQ(es.selected(), Find("Right"));
    press("return");
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Take 2"}));
    // Layout y grows upwards, so Volume at y -200 lies below Right.
    press("down");
    EXPECT_EQ(es.selected(), Find("Volume"));
    press("right");  // a selected slider takes left and right for itself
    EXPECT_EQ(es.selected(), Find("Volume"));
    // With whole numbers one key press moves the value by 1, from 5 to 6.
    EXPECT_EQ(Get<Slider>("Volume").value(), 6);
    // Set from code because the slider would take the left key for itself instead of letting the
    // selection go.
    es.SetSelected(Find("Left"));
    press("left");  // nothing further left: the selection stays
    EXPECT_EQ(es.selected(), Find("Left"));
}

}  // namespace
