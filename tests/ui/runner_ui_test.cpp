// The headless runner with widgets: scripted clicks by widget path and by point, and the
// dump showing label texts, slider, dropdown and toggle values, which widgets are shown,
// and what the immediate-mode GUI drew.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "engine/dump.h"
#include "engine/gui.h"
#include "engine/reflect.h"
#include "engine/time.h"
#include "game/RegisterTypes.h"
#include "tests/engine/run_fixture.h"

namespace {

// Menu: "Apply" sets the slider to 42, the dropdown to entry 1 and the toggle on; "Hide"
// switches the panel off.
const char* kMenu = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Title", "components": [{"type": "Text", "text": "Settings"}]},
    {"name": "Panel", "children": [
      {"name": "Volume", "components": [{"type": "Slider", "minValue": 0, "maxValue": 100}]},
      {"name": "Quality", "components": [
        {"type": "Dropdown", "options": ["Fast", "Good", "Fantastic"]}]},
      {"name": "Sound", "components": [{"type": "Toggle"}]}]},
    {"name": "Apply", "components": [
      {"type": "RectLayout", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
       "size": [100, 50]},
      {"type": "Button", "onClick": [
        {"target": "Canvas/Panel/Volume", "component": "Slider", "method": "SetValue", "argument": 42},
        {"target": "Canvas/Panel/Quality", "component": "Dropdown", "method": "SetValue", "argument": 1},
        {"target": "Canvas/Panel/Sound", "component": "Toggle", "method": "SetIsOn", "argument": true}]}]},
    {"name": "Hide", "components": [
      {"type": "RectLayout", "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0],
       "size": [100, 50]},
      {"type": "Button", "onClick": [
        {"target": "Canvas/Panel/Sound", "component": "Toggle", "method": "SetIsOn", "argument": false}]}]}
  ]}
]})";

class RunnerUiTest : public testing_support::RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        options.sceneFile = Write("menu.json", kMenu);
        options.frames = 10;
    }
    // The dump entry of the component `type` on the object at `path`.
    nlohmann::json Component(const std::string& path, const std::string& type) {
        nlohmann::json c = ComponentOf(Object(Dump(), path), type);
        if (c.is_null()) ADD_FAILURE() << "no " << type << " on " << path;
        return c;
    }
};

TEST_F(RunnerUiTest, AScriptedClickOnAWidgetPathRunsItsBindingsAndTheDumpShowsTheResult) {
    options.input = Write("in.jsonl", R"({"frame": 2, "click": "Canvas/Apply"})");
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    EXPECT_EQ(Component("Canvas/Title", "Text")["fields"]["text"], "Settings");
    EXPECT_EQ(Component("Canvas/Panel/Volume", "Slider")["value"], 42);
    nlohmann::json quality = Component("Canvas/Panel/Quality", "Dropdown");
    EXPECT_EQ(quality["value"], 1);
    EXPECT_EQ(quality["caption"], "Good");
    EXPECT_EQ(Component("Canvas/Panel/Sound", "Toggle")["isOn"], true);
    EXPECT_EQ(Component("Canvas/Apply", "Button")["shown"], true);
    EXPECT_EQ(Component("Canvas/Apply", "Button")["rect"], nlohmann::json::array({0, 0, 100, 50}));
}

TEST_F(RunnerUiTest, AClickByPointReachesTheWidgetThereAndAMissingPathIsAnErrorLine) {
    options.trace = (dir / "trace.jsonl").string();
    // The "Hide" button is at the bottom-right corner of the 1280 x 720 screen.
    options.input = Write("in.jsonl", R"({"frame": 2, "click": "Canvas/Apply"}
{"frame": 4, "click": [1250, 20]}
{"frame": 6, "click": "Canvas/Missing"})");
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    EXPECT_EQ(Component("Canvas/Panel/Sound", "Toggle")["isOn"], false);
    EXPECT_EQ(Component("Canvas/Panel/Volume", "Slider")["value"], 42);
    std::stringstream trace;
    trace << std::ifstream(options.trace).rdbuf();
    EXPECT_NE(trace.str().find("no widget at \\\"Canvas/Missing\\\""), std::string::npos);
}

// A read-out panel in the immediate-mode GUI: one of each control; a click on the toggle
// flips `sound`.
struct Readout : engine::Component {
    bool sound = false;
    void OnGui() override {
        engine::Gui::Label({10, 10, 200, 20}, "Lap 2/3");
        engine::Gui::Box({10, 40, 70, 30}, "MPH: 42");
        engine::Gui::Button({10, 80, 80, 30}, "Pause");
        sound = engine::Gui::Toggle({10, 120, 120, 30}, sound, "Sound");
        engine::GuiLayout::Label("auto");
    }
    static void Reflect(engine::TypeBuilder<Readout>&) {}
};

TEST_F(RunnerUiTest, TheDumpHoldsWhatTheGuiDrewInTheLastFrame) {
    engine::Registry::Get().Add<Readout>("TestReadout");
    options.sceneFile = Write("hud.json", R"({"objects": [
      {"name": "HUD", "components": [{"type": "TestReadout"}]}]})");
    // The toggle's middle, in pixels from the bottom left of the 720-pixel-high screen.
    options.input = Write("in.jsonl", R"({"frame": 2, "click": [70, 585]})");
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    nlohmann::json gui = Dump()["gui"];
    ASSERT_EQ(gui.size(), 5u) << gui.dump(1);
    auto expect = [&](size_t i, const char* control, const char* text, nlohmann::json rect) {
        SCOPED_TRACE(text);
        EXPECT_EQ(gui[i]["object"], "HUD");
        EXPECT_EQ(gui[i]["component"], "TestReadout");
        EXPECT_EQ(gui[i]["control"], control);
        EXPECT_EQ(gui[i]["text"], text);
        if (!rect.is_null()) {
            EXPECT_EQ(gui[i]["rect"], rect);
        }
    };
    expect(0, "label", "Lap 2/3", {10, 10, 200, 20});
    expect(1, "box", "MPH: 42", {10, 40, 70, 30});
    expect(2, "button", "Pause", {10, 80, 80, 30});
    expect(3, "toggle", "Sound", {10, 120, 120, 30});
    EXPECT_EQ(gui[3]["value"], true) << "clicked on";
    expect(4, "label", "auto", nullptr);
    EXPECT_EQ(gui[4]["rect"][0], 0) << "automatic layout starts at the top-left corner";
}

// Writes down the frame of every click it hears of: from its widget buttons' onClick
// ("Hit" with the button's name) and from its own GUI button.
struct ClickLog : engine::Component {
    std::vector<std::string> clicks;
    void Hit(std::string name) {
        clicks.push_back(name + "@" + std::to_string(engine::Time::frameCount()));
    }
    void OnGui() override {
        if (engine::Gui::Button({1000, 20, 100, 40}, "GUI")) Hit("gui");
    }
    void DumpState(engine::DumpWriter& out) const override { out.Set("clicks", clicks); }
    static void Reflect(engine::TypeBuilder<ClickLog>& t) { t.Method("Hit", &ClickLog::Hit); }
};

// Two widget buttons at the bottom left ("A" 0..100, "B" 100..200, both 0..50 up) and the
// GUI button at (1000..1100, 20..60) from the top left, that is y 660..700 from below.
TEST_F(RunnerUiTest, EveryScriptedClickCountsInOrderInTheFrameItNames) {
    engine::Registry::Get().Add<ClickLog>("TestClickLog");
    options.sceneFile = Write("clicks.json", R"({"objects": [
      {"name": "Log", "components": [{"type": "TestClickLog"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "A", "components": [
          {"type": "RectLayout", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
           "size": [100, 50]},
          {"type": "Button", "onClick": [
            {"target": "Log", "component": "TestClickLog", "method": "Hit", "argument": "A"}]}]},
        {"name": "B", "components": [
          {"type": "RectLayout", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
           "position": [100, 0], "size": [100, 50]},
          {"type": "Button", "onClick": [
            {"target": "Log", "component": "TestClickLog", "method": "Hit", "argument": "B"}]}]}
      ]}]})");
    struct Case {
        const char* name;
        const char* script;
        std::vector<std::string> clicks;
    };
    const Case cases[] = {
        {"one click", R"({"frame": 3, "click": "Canvas/A"})", {"A@3"}},
        {"two in one frame",
         R"({"frame": 3, "click": "Canvas/B"}
{"frame": 3, "click": [50, 25]})",
         {"B@3", "A@3"}},
        {"one in each of two frames",
         R"({"frame": 3, "click": "Canvas/A"}
{"frame": 4, "click": "Canvas/A"})",
         {"A@3", "A@4"}},
        {"the GUI button too",
         R"({"frame": 3, "click": [1050, 680]}
{"frame": 3, "click": [1050, 680]}
{"frame": 4, "click": "Canvas/B"})",
         {"gui@3", "gui@3", "B@4"}},
        {"the mouse button by name",
         R"({"frame": 2, "pointer": [150, 25]}
{"frame": 3, "down": "mouse 0"}
{"frame": 5, "up": "mouse 0"}
{"frame": 6, "pointer": [1050, 680]}
{"frame": 6, "down": "mouse 0"}
{"frame": 7, "up": "mouse 0"})",
         {"B@5", "gui@7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.input = Write("in.jsonl", c.script);
        ASSERT_EQ(throttle::RunHeadless(options), 0);
        EXPECT_EQ(Component("Log", "TestClickLog")["clicks"], nlohmann::json(c.clicks));
    }
}

}  // namespace
