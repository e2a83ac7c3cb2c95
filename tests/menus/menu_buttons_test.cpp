// Menu buttons: a canvas switch that hands navigation to the canvas now shown, and button
// sounds that overlap.
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/ui.h"
#include "menus/BHL.h"
#include "menus/BSOKAY.h"
#include "platform/headless/recording_audio.h"
#include "tests/menus/menu_fixture.h"

namespace {

using engine::RecordingAudio;
using testing_support::MenuTest;

// Two canvases: "Main" with a button that switches to "Options" and sounds, "Options"
// hidden, with its first control "Options/Back".
constexpr const char* kMenu = R"({"objects": [
  {"name": "Sounds", "components": [
    {"type": "AudioSource", "playOnAwake": false},
    {"type": "BSOKAY", "new1": "Sounds", "hover1": "audio/tick.wav", "click1": "audio/hit.wav"}]},
  {"name": "Switcher", "components": [
    {"type": "BHL", "OffCanvas": "Options", "OnCanvas": "Main", "FirstObject": "Options/Back"}]},
  {"name": "Main", "components": [{"type": "Canvas"}], "children": [
    {"name": "Go", "components": [
      {"type": "RectLayout", "size": [200, 80]},
      {"type": "Button",
       "onClick": [{"target": "Switcher", "component": "BHL", "method": "Switch"},
                   {"target": "Sounds", "component": "BSOKAY", "method": "ClickAudio"}],
       "onPointerEnter": [{"target": "Sounds", "component": "BSOKAY", "method": "HoverAudio"}]}]}]},
  {"name": "Options", "active": false, "components": [{"type": "Canvas"}], "children": [
    {"name": "Back", "components": [{"type": "RectLayout", "size": [200, 80]}, {"type": "Button"}]}]},
  {"name": "EventSystem", "components": [{"type": "EventSystem", "firstSelected": "Main/Go"}]}
]})";

class MenuButtonsTest : public MenuTest {
  protected:
    // Gives the clips of the one-shot sounds in the order they were recorded, so comparing the
    // whole list checks order and number together.
    std::vector<std::string> OneShots() const {
        std::vector<std::string> out;
        for (const RecordingAudio::Event& e : media.audio.Of(RecordingAudio::Kind::OneShot))
            out.push_back(e.clip);
        return out;
    }
};

using Clips = std::vector<std::string>;

TEST_F(MenuButtonsTest, TheSwitchShowsOneCanvasHidesTheOtherAndSelectsItsFirstControl) {
    LoadText(kMenu);
    Step();
    Click("Main/Go");
    // OffCanvas names the canvas that is off beforehand: the switch turns it on and turns OnCanvas
    // off.
    EXPECT_TRUE(Must("Options").activeSelf());
    EXPECT_FALSE(Must("Main").activeSelf());
    // The selection began on Main/Go, which is now hidden. Had it stayed there, keys or a gamepad
    // would be working on a button nobody sees.
    EXPECT_EQ(engine::EventSystem::current()->selected(), &Must("Options/Back"));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(MenuButtonsTest, PointingAtAButtonAndClickingItSoundOnTheSource) {
    LoadText(kMenu);
    Step();
    // One click gives two sounds, because the pointer first enters the button and then presses it.
    // The source sits on an object outside Main, so hiding that canvas in the same click does not
    // silence it.
    Click("Main/Go");
    EXPECT_EQ(OneShots(), (Clips{"audio/tick.wav", "audio/hit.wav"}));
}

TEST_F(MenuButtonsTest, TwoQuickClicksPlayTwoOverlappingSounds) {
    LoadText(kMenu);
    Step();
    auto& sounds = *Must("Sounds").GetComponent<BSOKAY>();
    // Called directly, so no hover sound is mixed in and Main stays shown. The single Step between
    // the calls is far shorter than the clip, so a second sound that replaced the first would
    // leave a count of 1.
    sounds.ClickAudio();
    Step();
    sounds.ClickAudio();
    EXPECT_EQ(Must("Sounds").GetComponent<engine::AudioSource>()->oneShotCount(), 2)
        << "the first (0.5 s) still plays";
    EXPECT_EQ(OneShots(), (Clips{"audio/hit.wav", "audio/hit.wav"}));
}

TEST_F(MenuButtonsTest, UnsetReferencesAreReportedOnceAndLeftOut) {
    LoadText(R"({"objects": [
      {"name": "Switcher", "components": [{"type": "BHL"}, {"type": "BSOKAY"}]},
      {"name": "Shown", "active": false}]})");
    Step();
    // The full list is compared, so a second report of the same missing reference would fail, as
    // would a change of order.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "BHL on \"Switcher\": OffCanvas and OnCanvas must both be set",
                          "BSOKAY on \"Switcher\": new1 (an audio source) is not set"}));
    errors.clear();
    // With no source set, this call must do nothing and add no line. The list checked at the end
    // has room only for the message from the switch.
    Must("Switcher").GetComponent<BSOKAY>()->ClickAudio();
    auto& bhl = *Must("Switcher").GetComponent<BHL>();
    // OnCanvas stays unset, so the switch has to skip it and still show the other canvas. The
    // scene has no event system either, which is reported only now, when the selection is to move.
    bhl.OffCanvas = &Must("Shown");
    bhl.Switch();
    EXPECT_TRUE(Must("Shown").activeSelf());
    EXPECT_EQ(errors, (std::vector<std::string>{"BHL on \"Switcher\": no object named "
                                                "\"EventSystem\" with an event system"}));
}

}  // namespace
