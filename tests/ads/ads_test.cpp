// Interstitial advertisements: a scene's MyA1 initialises the SDK and requests an ad when
// it starts, shows it as soon as it has loaded, asks again at once after each failure (one
// request a frame at most, never from inside a call), logs the ad's opening, closing and
// click-through, and requests nothing on close. The house ad pauses the game while it is up
// and can be closed by touch once its close button shows.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ads/MyA1.h"
#include "engine/time.h"
#include "packages/ads_sdk/AdNetworks.h"
#include "tests/menus/menu_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kAppId = "house-pub-4711000000000001~1000000001";
constexpr const char* kUnitId = "house-pub-4711000000000001/2000000001";
constexpr const char* kClick = "https://store.example.com/store/apps/details?id=com.throttle.bikes";

class AdsTest : public testing_support::MenuTest {
  protected:
    fs::path ContentDir() const override { return content_; }
    void SetUp() override {
        fs::create_directories(content_);
        WriteConfig(kAppId, kUnitId);
        MenuTest::SetUp();
        errors.clear();  // the folder has no build list or bindings
        ads::Reset();
    }
    void TearDown() override {
        ads::Reset();
        MenuTest::TearDown();
        fs::remove_all(content_);
    }
    void WriteConfig(const std::string& appId, const std::string& unitId) {
        json c = {{"network", "house"},
                  {"appId", appId},
                  {"interstitialAdUnitId", unitId},
                  {"closeDelaySeconds", 2},
                  {"catalogue", {{{"title", "THROTTLE BIKES"}, {"click", kClick}}}}};
        std::ofstream(content_ / "ads.json") << c.dump();
    }
    // A scripted network that fills or fails in turn after `latency` frames.
    ads::ScriptedNetwork& Network(std::vector<bool> fills, int latency = 1) {
        auto n = std::make_unique<ads::ScriptedNetwork>(
            std::move(fills), latency, ads::Creative{"THROTTLE BIKES", "", "", kClick});
        ads::ScriptedNetwork& ref = *n;
        ads::SetNetwork(std::move(n));
        return ref;
    }
    MyA1& Scene() {
        LoadText(R"({"objects": [{"name": "Ads", "components": [{"type": "MyA1"}]}]})");
        return *Must("Ads").GetComponent<MyA1>();
    }
    std::vector<std::string> AdEvents() const {
        std::vector<std::string> out;
        for (const json& e : events)
            if (e["event"] == "ad") out.push_back(e["what"].get<std::string>());
        return out;
    }
    int Count(const std::string& what) const {
        auto a = AdEvents();
        return static_cast<int>(std::count(a.begin(), a.end(), what));
    }
    bool Logged(const std::string& line) const {
        return std::find(infos.begin(), infos.end(), line) != infos.end();
    }
    // The SDK's objects live in the scene kept across loads.
    // (engine::Find skips inactive objects, such as the close button before its delay.)
    static engine::SceneObject* Sdk(const std::string& path) {
        engine::SceneObject* root = engine::Find("AdsSdk");
        engine::Transform* t = root ? root->transform().Find(path) : nullptr;
        return t && !t->object().destroyed() ? &t->object() : nullptr;
    }
    bool AdShown() const { return Sdk("HouseAd") != nullptr; }
    void Tap(const std::string& path) {
        engine::SceneObject* o = Sdk(path);
        ASSERT_NE(o, nullptr) << path;
        std::optional<engine::Vector2> at = eng().ui().Locate(*o);
        ASSERT_TRUE(at) << path << " is not a shown widget";
        eng().input().TouchEvent(0, engine::TouchPhase::Began, *at);
        Step();
        eng().input().TouchEvent(0, engine::TouchPhase::Ended, *at);
        Step();
    }

    fs::path content_ =
        fs::temp_directory_path() / fmt::format("throttle-ads-{}", std::random_device{}());
};

TEST_F(AdsTest, TheFirstEnablingAttachesNothingAndTheStartRequests) {
    Network({true}, 2);
    MyA1& a = Scene();
    EXPECT_EQ(a.currentAd(), nullptr);  // enabled, not started: no ad object yet
    Step();
    ASSERT_NE(a.currentAd(), nullptr);
    EXPECT_EQ(a.currentAd()->OnAdLoaded.handlerCount(), 1u);
    EXPECT_EQ(AdEvents(), std::vector<std::string>{"request"});
}

TEST_F(AdsTest, AnAdThatLoadsIsShownWithoutAnyOtherCallAndPausesTheGame) {
    Network({true}, 2);
    Scene();
    Step();  // start: request
    Step();
    EXPECT_FALSE(AdShown());  // answers come later, never at once
    Step();
    EXPECT_TRUE(AdShown());
    EXPECT_EQ(AdEvents(), (std::vector<std::string>{"request", "loaded", "shown"}));
    EXPECT_EQ(engine::Time::timeScale(), 0);
    EXPECT_FALSE(Logged("HandleAdOpened event received"));  // the opening comes a frame later
    Step();
    EXPECT_TRUE(Logged("HandleAdOpened event received"));
}

TEST_F(AdsTest, ThreeFailuresMakeFourRequestsEachWithANewObjectCarryingTheHandlers) {
    ads::ScriptedNetwork& net = Network({false, false, false, true});
    MyA1& a = Scene();
    std::vector<const ads::InterstitialAd*> objects;
    for (int i = 0; i < 12 && !AdShown(); ++i) {
        Step();
        if (a.currentAd() && (objects.empty() || objects.back() != a.currentAd().get())) {
            objects.push_back(a.currentAd().get());
            EXPECT_EQ(a.currentAd()->OnAdFailedToLoad.handlerCount(), 1u);
        }
    }
    EXPECT_TRUE(AdShown());
    EXPECT_EQ(net.requests(), 4);
    EXPECT_EQ(Count("request"), 4);
    EXPECT_EQ(Count("failed"), 3);
    EXPECT_EQ(objects.size(), 4u);
}

// A network that never fills costs one request a frame: no recursion, no burst, no block.
TEST_F(AdsTest, ANetworkThatAlwaysFailsCostsOneRequestAFrame) {
    ads::ScriptedNetwork& net = Network({});
    Scene();
    for (int frame = 1; frame <= 120; ++frame) {
        Step();
        ASSERT_LE(net.requests(), frame) << "more than one request in a frame";
    }
    EXPECT_GE(net.requests(), 59);
    EXPECT_FALSE(AdShown());
    EXPECT_EQ(engine::Time::timeScale(), 1);
}

TEST_F(AdsTest, ALoadCompletingWhileDisabledIsNotShownUntilAskedFor) {
    Network({true}, 3);
    MyA1& a = Scene();
    Step();  // requested
    a.SetEnabled(false);
    Step(6);  // loaded meanwhile
    ASSERT_TRUE(a.currentAd()->IsLoaded());
    EXPECT_FALSE(AdShown());
    a.SetEnabled(true);
    Step(3);
    EXPECT_FALSE(AdShown());
    a.ShowInterstitial();
    EXPECT_TRUE(AdShown());
}

// The close button closes once two seconds of real time have passed (the game stands still
// meanwhile), at the frame rates players have; closing logs, puts the game back and
// requests nothing.
class AdsCloseTest : public AdsTest, public ::testing::WithParamInterface<float> {};

TEST_P(AdsCloseTest, TheCloseButtonWorksAfterItsDelayAndClosingRequestsNothing) {
    const float dt = GetParam();
    Network({true});
    Scene();
    Step(3, dt);
    ASSERT_TRUE(AdShown());
    const double gameTime = engine::Time::time();
    const int frames = static_cast<int>(1.9f / dt);
    auto closeable = [&] {
        return Sdk("HouseAd/Close")->GetComponent<engine::Button>()->interactable;
    };
    Step(frames, dt);
    EXPECT_FALSE(closeable());
    // A tap on it before then neither closes the ad nor sends the player out of the game.
    Tap("HouseAd/Close");
    EXPECT_TRUE(AdShown());
    EXPECT_EQ(Count("clicked"), 0);
    Step(static_cast<int>(0.2f / dt) + 1, dt);
    EXPECT_TRUE(closeable());
    EXPECT_EQ(engine::Time::time(), gameTime);  // paused while the ad is up
    Tap("HouseAd/Close");
    EXPECT_FALSE(AdShown());
    EXPECT_EQ(engine::Time::timeScale(), 1);
    Step(30, dt);
    EXPECT_TRUE(Logged("HandleAdClosed event received"));
    EXPECT_EQ(Count("request"), 1);
    EXPECT_EQ(Count("closed"), 1);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, AdsCloseTest, ::testing::Values(1.0f / 60, 1.0f / 120),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(1 / info.param + 0.5f)) + "Hz";
                         });

// Game code can change the scene under the ad (nothing the player does can: the ad takes
// every input); closing it then still logs, traces and puts the game back.
TEST_F(AdsTest, AnAdWhoseSceneWentAwayStillLogsAndTracesItsClosing) {
    Network({true});
    Scene();
    Step(3);
    ASSERT_TRUE(AdShown());
    LoadText(R"({"objects": [{"name": "Elsewhere"}]})");
    Step(static_cast<int>(2.2f * 60));
    Tap("HouseAd/Close");
    Step();
    EXPECT_FALSE(AdShown());
    EXPECT_EQ(Count("closed"), 1);
    EXPECT_TRUE(Logged("HandleAdClosed event received"));
    EXPECT_EQ(engine::Time::timeScale(), 1);
    EXPECT_EQ(Count("request"), 1);
}

TEST_F(AdsTest, ATapOnTheAdOpensItsAddressOnce) {
    Network({true});
    Scene();
    Step(3);
    ASSERT_TRUE(AdShown());
    events.clear();
    Tap("HouseAd/Panel");
    std::vector<std::string> opened;
    for (const json& e : events)
        if (e["event"] == "open_url") opened.push_back(e["url"]);
    EXPECT_EQ(opened, std::vector<std::string>{kClick});
    EXPECT_EQ(Count("clicked"), 1);
    Step();
    EXPECT_TRUE(Logged("HandleAdLeavingApplication event received"));
    EXPECT_TRUE(AdShown());  // back in the game, the ad is still there to close
}

struct BadIdCase {
    const char* name;
    const char* appId;
    const char* unitId;
};

class AdsBadIdTest : public AdsTest, public ::testing::WithParamInterface<BadIdCase> {};

TEST_P(AdsBadIdTest, AWrongIdIsOneErrorAndTheGamePlaysOnWithoutAds) {
    WriteConfig(GetParam().appId, GetParam().unitId);
    ads::ScriptedNetwork& net = Network({true});
    Scene();
    Step(60);
    EXPECT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_EQ(net.requests(), 0);
    EXPECT_FALSE(AdShown());
    EXPECT_EQ(engine::Time::timeScale(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, AdsBadIdTest,
    ::testing::Values(BadIdCase{"EmptyAppId", "", kUnitId},
                      BadIdCase{"ShortPublisher", "house-pub-47110000000001~1000000001", kUnitId},
                      BadIdCase{"OtherPrefix", "other-pub-4711000000000001~1000000001", kUnitId},
                      BadIdCase{"UnitWithTilde", kAppId, "house-pub-4711000000000001~2000000001"},
                      BadIdCase{"UnitWithLetters", kAppId, "house-pub-4711000000000001/20000000x1"},
                      BadIdCase{"UnitOfAnotherPublisher", kAppId,
                                "house-pub-4711000000000002/2000000001"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
