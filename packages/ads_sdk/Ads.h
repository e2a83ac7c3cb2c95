// The ads SDK: full-screen interstitial advertisements from an ad network, for the game's
// scenes to request and show. Initialise once with the application id, make an
// interstitial ad object for an ad unit id, load it with a request, and show it once it
// has loaded. Every answer comes as an event of the ad object, always on a later frame than
// the call that caused it, never from inside it: a network that always fails costs one
// request a frame and never recurses or blocks the game.
//
// The ids are the game's configuration (content/ads.json), checked against the network's
// form: its publisher prefix, a 16-digit publisher number, "~" and a 10-digit application
// number for the application id; the same prefix and number, "/" and a 10-digit unit
// number for an ad unit. A wrong id is one error line and the game plays on without ads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/reflect.h"
#include "engine/scene.h"

namespace ads {

// What an ad is asked for with. The game asks with no targeting, keywords, test devices or
// extras.
struct AdRequest {};
class AdRequestBuilder {
  public:
    AdRequest Build() const { return {}; }
};

struct AdEventArgs {
    std::string message;  // failed to load: the network's reason
};
// A handler of an ad event: the ad object that raised it, and the event's arguments.
using AdHandler = std::function<void(void* sender, const AdEventArgs& args)>;

// One event of an ad object. Handlers can be added and taken off at any time, also from a
// handler; one taken off by an earlier handler is not called.
class AdEvent {
  public:
    int Add(AdHandler handler);  // returns the id Remove takes
    void Remove(int id);
    size_t handlerCount() const { return handlers_.size(); }
    void Raise(void* sender, const AdEventArgs& args);

  private:
    std::vector<std::pair<int, AdHandler>> handlers_;
    int lastId_ = 0;
};

// An interstitial as the network serves it: a full-screen panel in `color` with a title,
// a line of text and, when given, a picture (a content path), and the address a tap on it
// opens.
struct Creative {
    std::string title, text;
    std::string image;
    std::string clickUrl;
    engine::Color color{0.1f, 0.3f, 0.6f, 1};
};

// An ad network behind the SDK: answers one request for an ad unit with a creative, or
// with no fill and a reason, after `latencyFrames` frames (at least one).
struct NetworkAnswer {
    std::optional<Creative> creative;
    std::string reason;  // when there is no creative
    int latencyFrames = 1;
};
class AdNetwork {
  public:
    virtual ~AdNetwork() = default;
    // The network's publisher prefix of its ids ("house-pub-").
    virtual std::string publisherPrefix() const = 0;
    virtual NetworkAnswer Request(const std::string& adUnitId) = 0;
};

// A full-screen interstitial ad for one ad unit. Made by the game (std::make_shared); the
// SDK holds it weakly, so an ad object the game drops never raises another event.
class InterstitialAd : public std::enable_shared_from_this<InterstitialAd> {
  public:
    explicit InterstitialAd(std::string adUnitId) : adUnitId_(std::move(adUnitId)) {}

    // Asks the network for an ad; answered by OnAdLoaded or OnAdFailedToLoad on a later
    // frame. Ignored while the SDK is not initialised or the unit id is wrong (one error
    // line), and while a load is already running.
    void LoadAd(const AdRequest& request);
    bool IsLoaded() const { return state_ == State::Loaded; }
    // Puts a loaded ad up full screen (OnAdOpening follows); does nothing otherwise. While it
    // is up the game is paused and the ad takes all input (keys, pad, touches, pointer, the
    // GUI) and lies over everything; a tap on it opens its address (OnAdLeavingApplication).
    // Its close button shows at once, counting down the close delay; after that it, or the
    // back key, takes the ad down (OnAdClosed, also when the scene that showed it is gone).
    void Show();
    // Up on the screen now (shown and not yet closed).
    bool IsShowing() const { return state_ == State::Shown; }
    const std::string& adUnitId() const { return adUnitId_; }

    AdEvent OnAdLoaded, OnAdFailedToLoad, OnAdOpening, OnAdClosed, OnAdLeavingApplication;

  private:
    friend class Sdk;
    enum class State { Idle, Loading, Loaded, Shown, Done };
    std::string adUnitId_;
    State state_ = State::Idle;
    Creative creative_;
};

namespace MobileAds {

// Starts the SDK with the application id; false (one error line) when the id is not of
// the network's form, and ads stay off.
bool Initialize(const std::string& appId);
bool initialized();

}  // namespace MobileAds

// The configuration of content/ads.json for the running content folder: which network
// ("house" or "scripted"), the ids, the house catalogue, the close button's delay.
struct AdsConfig {
    std::string network = "house";
    std::string appId, interstitialAdUnitId;
    std::vector<Creative> catalogue;
    float closeDelaySeconds = 2;  // real seconds before the close button (or back) closes
    std::vector<bool> script;     // scripted network: fill (true) or fail, in turn
    int latencyFrames = 1;
};
const AdsConfig& Config();

// Moves the SDK on once a frame (answers falling due, the close button's delay), on an
// object of its own kept across scene loads, made when the SDK first needs it.
class AdsRuntime : public engine::Component {
  public:
    void Tick() override;
    static void Reflect(engine::TypeBuilder<AdsRuntime>&) {}
};

// Tests and tools: the network in use (by default the one the configuration names, made on
// first use), and the SDK back to its program-start state.
void SetNetwork(std::unique_ptr<AdNetwork> network);
void Reset();

}  // namespace ads
