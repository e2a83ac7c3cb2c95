// The proving ground on a phone, through the runner as a touch screen (`--touch`): its
// on-screen controls are up from the first frame, and thumbs on them hold the keys the
// keyboard car reads, so a drive by touch (gas, a gear up, a steer, the hand brake, the
// boost) ends exactly where the same drive by keys does, at 60 and 120 frames a second.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "app/runner.h"
#include "engine/content.h"
#include "packages/virtual_input/TouchLayout.h"
#include "packages/virtual_input/VirtualInput.h"
#include "tests/engine/run_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One hold of a drive: a control of the "keyboard" layout and the key it stands for, from
// one second of game time to another.
struct Hold {
    const char* control;
    const char* key;
    double from, to;
};

const Hold kDrive[] = {
    {"Gas", "up", 0.1, 4.0},           {"Gear Up", "a", 2.0, 2.1},
    {"Left", "left", 2.5, 3.3},        {"Boost", "left shift", 3.0, 3.6},
    {"Hand Brake", "space", 4.0, 4.6}, {"Brake", "down", 4.2, 5.0},
};

class ProvingGroundTouchTest : public testing_support::RunTest,
                               public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        options.contentDir = THROTTLE_CONTENT_DIR;
        options.scene =
            std::to_string(testing_support::BuildIndex(options.contentDir, "Proving Ground"));
        options.dt = 1.0 / GetParam();
        options.touch = true;
        options.width = 1280, options.height = 720;
    }
    int64_t Frame(double seconds) const { return std::llround(seconds / options.dt); }
    // Where each control of the layout is on this screen (no dpi reported: 160 at 720 px).
    std::map<std::string, engine::Rect> Controls() const {
        VirtualInput::Layout layout;
        std::string error;
        EXPECT_TRUE(VirtualInput::LoadLayout(options.contentDir / "touch_controls.json", "keyboard",
                                             layout, error))
            << error;
        const float ppm = VirtualInput::kFallbackDpi / VirtualInput::kMillimetresPerInch;
        std::vector<engine::Rect> rects = VirtualInput::PlaceControls(
            layout, static_cast<float>(options.width), static_cast<float>(options.height), ppm);
        std::map<std::string, engine::Rect> out;
        for (size_t i = 0; i < layout.size(); ++i)
            out[layout[i].name] = rects[i];
        return out;
    }
    std::string ByKeys() const {
        std::ostringstream s;
        for (const Hold& h : kDrive)
            s << json{{"frame", Frame(h.from)}, {"down", h.key}}.dump() << '\n'
              << json{{"frame", Frame(h.to)}, {"up", h.key}}.dump() << '\n';
        return s.str();
    }
    // Each hold a finger of its own on the control's middle.
    std::string ByTouch() const {
        const auto controls = Controls();
        std::ostringstream s;
        int finger = 0;
        for (const Hold& h : kDrive) {
            engine::Vector2 at = controls.at(h.control).center();
            for (auto [t, phase] : {std::pair{h.from, "began"}, std::pair{h.to, "ended"}})
                s << json{{"frame", Frame(t)},
                          {"touch", finger},
                          {"phase", phase},
                          {"x", std::round(at.x)},
                          {"y", std::round(at.y)}}
                         .dump()
                  << '\n';
            ++finger;
        }
        return s.str();
    }
    json After(const std::string& script, double seconds) {
        options.input = Write("drive.jsonl", script);
        options.frames = Frame(seconds);
        EXPECT_EQ(throttle::RunHeadless(options), 0);
        ExpectNoErrorLines();
        return Dump();
    }
};

TEST_P(ProvingGroundTouchTest, ThumbsOnTheControlsDriveTheCarAsItsKeysDo) {
    const json first = After("", 1.0 / GetParam());
    EXPECT_EQ(ComponentOf(Object(first, "Touch"), "VirtualControls")["shown"], true)
        << "the controls are up from the first frame on a touch screen";
    const json start = Object(first, "Car");

    for (double at : {2.2, 3.4, 5.5}) {
        const json keys = Object(After(ByKeys(), at), "Car");
        const json touch = Object(After(ByTouch(), at), "Car");
        EXPECT_EQ(touch["position"], keys["position"]) << at << " s";
        EXPECT_EQ(touch["rotation"], keys["rotation"]) << at << " s";
        EXPECT_EQ(ComponentOf(touch, "Drivetrain")["gear"], ComponentOf(keys, "Drivetrain")["gear"])
            << at << " s";
        if (at == 3.4) {
            std::vector<float> p0 = start["position"], p = touch["position"];
            EXPECT_GT(std::hypot(p[0] - p0[0], p[2] - p0[2]), 10) << "it drove off";
            EXPECT_NE(touch["rotation"], start["rotation"]) << "and turned";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FrameRates, ProvingGroundTouchTest, ::testing::Values(60, 120),
                         [](const auto& info) { return std::to_string(info.param) + "Hz"; });

}  // namespace
