// The interstitial advertisement of a scene: when the scene starts, the ads SDK is
// initialised and an interstitial is requested for the game's ad unit; it is shown as soon
// as it has loaded, a failed load is requested again at once, and the ad's opening,
// closing and sending the player out of the game are logged. Closing requests nothing, so
// each start shows at most one ad. A disabled component neither shows nor retries; an ad it
// left on the screen (its scene closed under it) still logs its closing.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/reflect.h"
#include "engine/scene.h"
#include "packages/ads_sdk/Ads.h"

class MyA1 : public engine::Component {
  public:
    // Shows the current ad full screen if it has loaded; otherwise does nothing.
    void ShowInterstitial();

    void HandleOnAdLoaded(void* sender, const ads::AdEventArgs& args);
    void HandleOnAdFailedToLoad(void* sender, const ads::AdEventArgs& args);
    void HandleOnAdOpened(void* sender, const ads::AdEventArgs& args);
    void HandleOnAdClosed(void* sender, const ads::AdEventArgs& args);
    void HandleOnAdLeavingApplication(void* sender, const ads::AdEventArgs& args);

    void Init() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;

    static void Reflect(engine::TypeBuilder<MyA1>& t);

    // The current ad object (tests look at it).
    const std::shared_ptr<ads::InterstitialAd>& currentAd() const { return interstitialAd; }

  private:
    void RequestInterstitial();
    // Attaches (true) or detaches (false) the five handlers on the current ad object, in
    // the order loaded, failed to load, opening, closed, leaving the application.
    void HandleInterstitialADEvents(bool subscribe);

    // The advertising account's ids: configuration (content/ads.json), never built in.
    std::string APP_ID;
    std::shared_ptr<ads::InterstitialAd> interstitialAd;
    std::string adUnitId_;
    std::array<int, 5> handlers_{};
    bool attached_ = false;
    // While detached from an ad still on the screen: the handler that logs its closing
    // (it outlives this component), 0 when none.
    int closingLog_ = 0;
};
