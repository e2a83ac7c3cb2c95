// The app's life on a phone: to the background and back, and a low-memory warning. In the
// background the game stands still (time, fixed steps, delayed calls, sound) and what the
// player chose is already on disk; back in front it goes on from where it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/reflect.h"
#include "engine/scenes.h"
#include "engine/settings.h"
#include "engine/time.h"
#include "platform/media/asset_cache.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

struct Counter : Component {
    int fixedTicks = 0, calls = 0;
    void FixedTick() override { ++fixedTicks; }
    void Call() { ++calls; }
    static void Reflect(TypeBuilder<Counter>& t) { t.Method("Call", &Counter::Call); }
};

class AppLifecycleTest : public testing_support::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        Registry::Get().Add<Counter>("LifecycleCounter");
        LoadText(R"({"objects": [{"name": "c", "components": [{"type": "LifecycleCounter"}]}]})");
        counter = engine::Find("c")->GetComponent<Counter>();
    }
    Counter* counter = nullptr;
};

TEST_F(AppLifecycleTest, TheBackgroundFreezesTheGameAndTheForegroundGoesOnFromThere) {
    counter->Invoke("Call", 0.5f);
    Step(12);  // 0.2 s
    const double time = Time::time();
    const int64_t frames = Time::frameCount();
    const int ticks = counter->fixedTicks;

    eng().EnterBackground();
    EXPECT_FALSE(Application::inFront());
    Step(120);  // a driver that went on calling frames would move nothing
    EXPECT_EQ(Time::time(), time);
    EXPECT_EQ(Time::frameCount(), frames);
    EXPECT_EQ(counter->fixedTicks, ticks);
    EXPECT_EQ(counter->calls, 0);

    eng().EnterForeground();
    EXPECT_TRUE(Application::inFront());
    Step(12);
    EXPECT_EQ(counter->calls, 0);  // 0.4 s of game time so far
    Step(12);
    EXPECT_EQ(counter->calls, 1);
    EXPECT_GT(counter->fixedTicks, ticks);
}

TEST_F(AppLifecycleTest, TheStoredSettingsAreOnDiskBeforeTheAppGoes) {
    Settings::SetInt("optionvalu", 4);  // changed, not yet saved
    eng().EnterBackground();
    std::ifstream in(tempDir / "settings.json");
    ASSERT_TRUE(in.good());
    EXPECT_EQ(nlohmann::json::parse(in)["optionvalu"], 4);
}

TEST_F(AppLifecycleTest, HandlersHearEachChangeOnceAndSoundHoldsMeanwhile) {
    std::vector<std::string> heard;
    int first = Application::AddFocusHandler(
        [&](bool inFront) { heard.push_back(inFront ? "a:front" : "a:back"); });
    int second = 0;
    second = Application::AddFocusHandler([&](bool inFront) {
        heard.push_back(inFront ? "b:front" : "b:back");
        Application::RemoveFocusHandler(second);  // once is enough for this one
    });
    eng().EnterBackground();
    eng().EnterBackground();  // already there: nobody hears it twice
    eng().EnterForeground();
    Application::RemoveFocusHandler(first);
    eng().EnterBackground();
    EXPECT_EQ(heard, (std::vector<std::string>{"a:back", "b:back", "a:front"}));

    std::vector<RecordingAudio::Kind> sound;
    for (const auto& e : media.audio.events)
        if (e.kind == RecordingAudio::Kind::Suspend || e.kind == RecordingAudio::Kind::Resume)
            sound.push_back(e.kind);
    EXPECT_EQ(sound, (std::vector<RecordingAudio::Kind>{RecordingAudio::Kind::Suspend,
                                                         RecordingAudio::Kind::Resume,
                                                         RecordingAudio::Kind::Suspend}));
    auto names = EventNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "app"), 3);
}

TEST_F(AppLifecycleTest, LowMemoryDropsContentNobodyHoldsAndKeepsTheRest) {
    int reads = 0;
    AssetCache<int> cache([&](const std::filesystem::path&, std::string_view, std::string&) {
        ++reads;
        return std::make_shared<int>(reads);
    });
    std::shared_ptr<int> held = cache.Get("held.bin");
    cache.Get("loose.bin");
    ASSERT_EQ(reads, 2);
    cache.Get("loose.bin");
    EXPECT_EQ(reads, 2);  // cached

    eng().LowMemory();
    EXPECT_EQ(cache.Get("held.bin"), held);  // in use: the same one
    cache.Get("loose.bin");
    EXPECT_EQ(reads, 3);  // read again
}

}  // namespace
