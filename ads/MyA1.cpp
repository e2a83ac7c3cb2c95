/*
 * Keeps one interstitial ad object and one set of five handlers on it, which are attached only
 * while the component is enabled. Start initialises the SDK with the id that Init read and makes
 * the first request; after that the ad's own events drive the code, a loaded ad being shown and a
 * failed one replaced by a new request. attached_ records whether the handlers are on, so
 * enabling, disabling and requesting can all go through the same switch.
 */
#include "ads/MyA1.h"

#include "engine/log.h"

void MyA1::Reflect(engine::TypeBuilder<MyA1>& t) {
    t.Method("ShowInterstitial", &MyA1::ShowInterstitial);
}

void MyA1::Init() {
    APP_ID = ads::Config().appId;
    adUnitId_ = ads::Config().interstitialAdUnitId;
}

void MyA1::OnEnable() {
    // Does nothing while no ad has been requested; RequestInterstitial then attaches the handlers
    // itself.
    HandleInterstitialADEvents(true);
}

void MyA1::Start() {
    ads::MobileAds::Initialize(APP_ID);
    RequestInterstitial();
}

void MyA1::OnDisable() {
    HandleInterstitialADEvents(false);
}

void MyA1::ShowInterstitial() {
    if (interstitialAd && interstitialAd->IsLoaded()) interstitialAd->Show();
}

void MyA1::RequestInterstitial() {
    HandleInterstitialADEvents(false);  // the previous object is dropped with its handlers
    // Only the id is forgotten: it belongs to the old object and would mean nothing on the new
    // one.
    closingLog_ = 0;                    // (one still on the screen keeps its closing line)
    interstitialAd = std::make_shared<ads::InterstitialAd>(adUnitId_);
    // Attached before LoadAd, so no event of the load is missed. After a request made while
    // disabled, the next OnEnable attaches them.
    if (isActiveAndEnabled()) HandleInterstitialADEvents(true);
    ads::AdRequest request = ads::AdRequestBuilder().Build();
    interstitialAd->LoadAd(request);
}

void MyA1::HandleInterstitialADEvents(bool subscribe) {
    if (!interstitialAd || subscribe == attached_) return;
    ads::InterstitialAd& ad = *interstitialAd;
    // The order must match handlers[] below, since index i pairs an event with its handler and its
    // id.
    ads::AdEvent* events[] = {&ad.OnAdLoaded, &ad.OnAdFailedToLoad, &ad.OnAdOpening, &ad.OnAdClosed,
                              &ad.OnAdLeavingApplication};
    if (subscribe) {
        using Handler = void (MyA1::*)(void*, const ads::AdEventArgs&);
        const Handler handlers[] = {&MyA1::HandleOnAdLoaded, &MyA1::HandleOnAdFailedToLoad,
                                    &MyA1::HandleOnAdOpened, &MyA1::HandleOnAdClosed,
                                    &MyA1::HandleOnAdLeavingApplication};
        for (size_t i = 0; i < 5; ++i)
            handlers_[i] =
                events[i]->Add([this, h = handlers[i]](void* sender, const ads::AdEventArgs& a) {
                    (this->*h)(sender, a);
                });
        if (closingLog_) ad.OnAdClosed.Remove(closingLog_);
        closingLog_ = 0;
    } else {
        for (size_t i = 0; i < 5; ++i)
            events[i]->Remove(handlers_[i]);
        // The player still has to close an ad on the screen, and its closing is logged even
        // once this component is gone (the handler holds nothing of it).
        if (ad.IsShowing())
            closingLog_ = ad.OnAdClosed.Add([](void*, const ads::AdEventArgs&) {
                engine::Log::Info("HandleAdClosed event received");
            });
    }
    attached_ = subscribe;
}

void MyA1::HandleOnAdLoaded(void*, const ads::AdEventArgs&) {
    ShowInterstitial();
}

void MyA1::HandleOnAdFailedToLoad(void*, const ads::AdEventArgs&) {
    RequestInterstitial();
}

void MyA1::HandleOnAdOpened(void*, const ads::AdEventArgs&) {
    engine::Log::Info("HandleAdOpened event received");
}

void MyA1::HandleOnAdClosed(void*, const ads::AdEventArgs&) {
    engine::Log::Info("HandleAdClosed event received");
}

void MyA1::HandleOnAdLeavingApplication(void*, const ads::AdEventArgs&) {
    engine::Log::Info("HandleAdLeavingApplication event received");
}
