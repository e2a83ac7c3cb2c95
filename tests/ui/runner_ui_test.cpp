// The headless runner with widgets: scripted clicks by widget path and by point, and the
// dump showing label texts, slider, dropdown and toggle values and which widgets are shown.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "engine/reflect.h"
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

}  // namespace
