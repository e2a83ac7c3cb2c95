// Progress bars on sliders: ProgressBar copies the loading-screen service's percentage
// every frame; ExampleAddictive2 adds the scene "4", showing its slider only while that
// load runs.
#include <gtest/gtest.h>

#include "engine/scenes.h"
#include "engine/ui.h"
#include "navigation/ExampleAddictive2.h"
#include "navigation/ProgressBar.h"
#include "packages/loading_screen/LoadingScreen.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

class AdditiveLoadingTest : public testing_support::EngineTest {
  protected:
    // The menu with a 0..100 slider named "Bar" carrying `type` (and its value at 50, so
    // that a write of 0 shows).
    void Menu(const std::string& type) {
        LoadText(R"({"objects": [{"name": "Bar", "components": [
            {"type": "Slider", "maxValue": 100, "value": 50}, {"type": ")" +
                     type + R"("}]}]})",
                 "menu");
        bar_ = engine::Find("Bar");
    }
    SceneObject& Bar() { return *bar_; }
    Slider& BarSlider() { return *bar_->GetComponent<Slider>(); }
    std::vector<std::string> Open() {
        std::vector<std::string> names;
        for (Scene* s : SceneManager::openScenes())
            names.push_back(s->name());
        return names;
    }
    SceneObject* bar_ = nullptr;
};

TEST_F(AdditiveLoadingTest, AProgressBarShowsZeroBeforeAnyLoad) {
    Menu("ProgressBar");
    Step();
    EXPECT_EQ(BarSlider().value(), 0);
    EXPECT_NE(engine::Find("LoadingScreen"), nullptr);  // reading it made the service
}

TEST_F(AdditiveLoadingTest, AProgressBarShowsTheServicesValueEachFrameAndKeepsTheLast) {
    Menu("ProgressBar");
    KeepAcrossLoads(Bar());  // the load replaces the menu
    Step();
    LoadingScreen::Instance().Load("level", /*manualActivation=*/true);
    BarSlider().SetValue(50);
    std::vector<int> reported;
    for (int i = 0; i < 4; ++i) {
        Step();
        reported.push_back(LoadingScreen::Instance().progress());
        EXPECT_EQ(BarSlider().value(), static_cast<float>(reported.back())) << "frame " << i;
    }
    EXPECT_EQ(reported, (std::vector<int>{10, 90, 90, 90}));
    LoadingScreen::Instance().AllowActivation();
    Step(2);
    EXPECT_FALSE(LoadingScreen::Instance().loading());
    EXPECT_EQ(BarSlider().value(), 90);  // the service stops short of 100
}

TEST_F(AdditiveLoadingTest, TheAdditiveBarIsHiddenUntilItsLoadAndHiddenAgainAfter) {
    Menu("ExampleAddictive2");
    Step();
    EXPECT_FALSE(Bar().activeSelf());
    Registry::Call(*Bar().GetComponent<ExampleAddictive2>(), "LoadAsync2");
    EXPECT_TRUE(Bar().activeSelf());  // before the call returned
    bool sawProgress = false;
    for (int i = 0; i < 6 && Bar().activeSelf(); ++i) {
        Step();
        if (Bar().activeSelf() && BarSlider().value() > 0) sawProgress = true;
    }
    EXPECT_TRUE(sawProgress);
    EXPECT_FALSE(Bar().activeSelf());
    // "4" is open beside the menu, which stays the active scene.
    EXPECT_EQ(Open(), (std::vector<std::string>{"menu", "4"}));
    EXPECT_EQ(SceneManager::activeScene().name(), "menu");
    EXPECT_NE(FindWithTag("additive"), nullptr);
}

// A build list without the scene "4" (the folder has none): the load fails at once.
class FailedAdditiveLoadTest : public AdditiveLoadingTest {
  protected:
    std::filesystem::path ContentDir() const override { return tempDir; }
};

TEST_F(FailedAdditiveLoadTest, AFailedLoadHidesTheBarAndIsTraced) {
    Menu("ExampleAddictive2");
    Step();
    errors.clear();  // the folder has no build list or bindings
    Registry::Call(*Bar().GetComponent<ExampleAddictive2>(), "LoadAsync2");
    EXPECT_TRUE(Bar().activeSelf());
    Step(3);
    EXPECT_FALSE(Bar().activeSelf());
    EXPECT_EQ(Open(), std::vector<std::string>{"menu"});
    bool traced = false;
    for (const nlohmann::json& e : events)
        traced |= e["event"] == "scene_load_failed" && e["scene"] == "4";
    EXPECT_TRUE(traced);
    EXPECT_EQ(errors, std::vector<std::string>{"there is no scene \"4\" in the build list"});
    errors.clear();
}

TEST_F(AdditiveLoadingTest, ASecondClickDuringTheLoadKeepsTheBarUpUntilTheNewerLoadEnds) {
    Menu("ExampleAddictive2");
    Step();
    auto& adder = *Bar().GetComponent<ExampleAddictive2>();
    adder.LoadAsync2();
    Step();
    ASSERT_TRUE(LoadingScreen::Instance().loading());
    adder.LoadAsync2();
    int shownFrames = 0;
    for (int i = 0; i < 8; ++i) {
        Step();
        if (Bar().activeSelf()) ++shownFrames;
    }
    EXPECT_FALSE(Bar().activeSelf());
    EXPECT_GE(shownFrames, 1);
    EXPECT_EQ(Open(), (std::vector<std::string>{"menu", "4"}));  // the first load was dropped
    // The service forgot both pairs of handlers: a later additive load leaves the bar alone.
    LoadingScreen::Instance().LoadAdditive("result");
    EXPECT_FALSE(Bar().activeSelf());
}

TEST_F(AdditiveLoadingTest, ABarRemovedDuringItsLoadIsLeftAlone) {
    Menu("ExampleAddictive2");
    Step();
    Bar().GetComponent<ExampleAddictive2>()->LoadAsync2();
    Destroy(Bar());
    Step(6);
    EXPECT_FALSE(LoadingScreen::Instance().loading());
    EXPECT_EQ(Open(), (std::vector<std::string>{"menu", "4"}));
}

TEST_F(AdditiveLoadingTest, ABarWithoutASliderSaysSoAndStillLoads) {
    LoadText(R"({"objects": [{"name": "Bar", "components": [{"type": "ExampleAddictive2"}]},
        {"name": "Other Bar", "components": [{"type": "ProgressBar"}]}]})",
             "menu");
    bar_ = engine::Find("Bar");
    Step();
    EXPECT_EQ(errors.size(), 2u);
    Bar().GetComponent<ExampleAddictive2>()->LoadAsync2();
    Step(6);
    EXPECT_EQ(Open(), (std::vector<std::string>{"menu", "4"}));
}

}  // namespace
