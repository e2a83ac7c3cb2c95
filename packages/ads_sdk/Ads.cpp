// The ads SDK's core: the id checks, requests and their answers a frame or more later, the
// full-screen house interstitial, and the configuration.
#include "packages/ads_sdk/Ads.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

#include "engine/content.h"
#include "engine/log.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "engine/scenes.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "engine/ui.h"
#include "packages/ads_sdk/AdNetworks.h"

namespace ads {

using engine::Json;

// ------------------------------------------------------------------ events

int AdEvent::Add(AdHandler handler) {
    // Ids count up from 1 and are not reused after a Remove, so an id kept too long cannot take
    // off a handler added later.
    handlers_.emplace_back(++lastId_, std::move(handler));
    return lastId_;
}

void AdEvent::Remove(int id) {
    // An id that is not in the list removes nothing.
    std::erase_if(handlers_, [id](auto& h) { return h.first == id; });
}

void AdEvent::Raise(void* sender, const AdEventArgs& args) {
    // Handlers may add or remove handlers while they run, which would upset a loop over the list
    // itself, so the loop walks a copy. Each entry is looked up in the live list just before its
    // call: with handlers 1 and 2, if 1 removes 2, the copy still holds 2 but it is skipped. A
    // handler added during the loop is not in the copy and waits for the next Raise.
    const auto copy = handlers_;
    for (const auto& [id, handler] : copy) {
        const int wanted = id;
        if (std::any_of(handlers_.begin(), handlers_.end(),
                        [wanted](auto& h) { return h.first == wanted; }))
            handler(sender, args);
    }
}

// ------------------------------------------------------------------ the ids

namespace {

bool DigitsAt(const std::string& s, size_t at, size_t count) {
    // The length test comes first and guards the iterator arithmetic after it. The lambda takes
    // unsigned char because isdigit is undefined for negative values.
    return s.size() >= at + count &&
           std::all_of(s.begin() + static_cast<std::ptrdiff_t>(at),
                       s.begin() + static_cast<std::ptrdiff_t>(at + count),
                       [](unsigned char c) { return std::isdigit(c); });
}

// PREFIX, 16 digits, `separator`, 10 digits.
bool IdOfForm(const std::string& id, const std::string& prefix, char separator) {
    // With the prefix "house-pub-" (10 characters) an id is exactly 37 long: digits at 10 to 25,
    // the separator at 26, digits at 27 to 36. The exact length is tested first, which keeps the
    // later indexing in range and rules out trailing text.
    const size_t p = prefix.size();
    return id.size() == p + 16 + 1 + 10 && id.compare(0, p, prefix) == 0 && DigitsAt(id, p, 16) &&
           id[p + 16] == separator && DigitsAt(id, p + 17, 10);
}

// The publisher number of an id of that form: the 16 digits after the prefix.
std::string_view PublisherOf(const std::string& id, const std::string& prefix) {
    // The view points into `id`, so it must not outlive that string. Check the form with IdOfForm
    // first: substr throws when the id is shorter than the prefix.
    return std::string_view(id).substr(prefix.size(), 16);
}

void TraceAd(const char* what, const std::string& unit, const std::string& detail = "") {
    Json fields = {{"what", what}, {"unit", unit}};
    if (!detail.empty()) fields["detail"] = detail;
    engine::Trace::Emit("ad", fields);
}

// Starts from the defaults of AdsConfig and overwrites only what the file gives in the right type,
// so a missing key or one of the wrong type costs just that setting. An unreadable file leaves
// both ids empty, and an empty id cannot pass IdOfForm.
AdsConfig ReadConfig() {
    AdsConfig c;
    engine::ContentJson file = engine::ReadContentJson("ads.json");
    if (!file.error.empty()) {
        engine::Log::Error("{}; the game plays without ads", file.error);
        return c;
    }
    const Json& d = file.doc;
    auto text = [&](const char* key, std::string& out) {
        if (d.contains(key) && d[key].is_string()) out = d[key].get<std::string>();
    };
    text("network", c.network);
    text("appId", c.appId);
    text("interstitialAdUnitId", c.interstitialAdUnitId);
    float delay = 0;
    int latency = 0;
    if (d.contains("closeDelaySeconds") && engine::detail::JsonAs(d["closeDelaySeconds"], delay))
        c.closeDelaySeconds = std::clamp(delay, 0.0f, 30.0f);
    // At least one frame, so an answer cannot fall due in the frame of its request: 0 becomes 1,
    // and 1000 becomes 600.
    if (d.contains("latencyFrames") && engine::detail::JsonAs(d["latencyFrames"], latency))
        c.latencyFrames = std::clamp(latency, 1, 600);
    // An entry that is not a boolean counts as a failure instead of being skipped, so the later
    // answers keep their places: [true, "x", true] gives fill, fail, fill.
    if (d.contains("script") && d["script"].is_array())
        for (const Json& f : d["script"])
            c.script.push_back(f.is_boolean() && f.get<bool>());
    if (d.contains("catalogue") && d["catalogue"].is_array())
        for (const Json& e : d["catalogue"]) {
            // Unlike the script's entries, a bad catalogue entry is dropped, and those after it
            // move up.
            if (!e.is_object()) continue;
            Creative cr;
            auto field = [&](const char* key, std::string& out) {
                if (e.contains(key) && e[key].is_string()) out = e[key].get<std::string>();
            };
            field("title", cr.title);
            field("text", cr.text);
            field("image", cr.image);
            field("click", cr.clickUrl);
            // A colour is read only when it has exactly four components; otherwise the creative
            // keeps its default colour.
            if (e.contains("color") && e["color"].is_array() && e["color"].size() == 4)
                for (size_t i = 0; i < 4; ++i)
                    engine::detail::JsonAs(e["color"][i], (&cr.color.r)[i]);
            c.catalogue.push_back(std::move(cr));
        }
    // The comparison is case-sensitive: "House" is reported too, and then served by the house
    // network all the same.
    if (c.network != "house" && c.network != "scripted") {
        engine::Log::Error("ads.json: no ad network is called \"{}\" (house or scripted)",
                           c.network);
        c.network = "house";
    }
    return c;
}

}  // namespace

const AdsConfig& Config() {
    // Each content folder is read once, so a failed read reports its error once and later edits to
    // the file are not seen; Reset does not empty this cache either. References handed out stay
    // valid as folders are added, because a std::map does not move its elements.
    static std::map<std::string, AdsConfig> byFolder;
    const std::string& folder = engine::Application::contentPath();
    auto it = byFolder.find(folder);
    if (it == byFolder.end()) it = byFolder.emplace(folder, ReadConfig()).first;
    return it->second;
}

// ------------------------------------------------------------------ the SDK

class Sdk {
  public:
    static Sdk& Get() {
        static Sdk sdk;
        return sdk;
    }

    // Two flags, because Load must tell a refused id, which Initialize has already reported, from
    // no call to Initialize at all.
    bool initialized = false, initTried = false;
    std::string appId;  // the id the SDK was initialised with
    std::unique_ptr<AdNetwork> network;

    AdNetwork& Network() {
        // Made on first use, so a network given to SetNetwork beforehand is used instead. The
        // scripted network serves the first catalogue entry for every fill, or a default creative
        // when the catalogue is empty.
        if (!network) {
            const AdsConfig& c = Config();
            if (c.network == "scripted")
                network = std::make_unique<ScriptedNetwork>(
                    c.script, c.latencyFrames,
                    c.catalogue.empty() ? Creative{} : c.catalogue.front());
            else
                network = std::make_unique<HouseNetwork>(c.catalogue);
        }
        return *network;
    }

    void Load(InterstitialAd& ad) {
        if (!initialized) {
            // A refused id has said so already; a load with no initialisation at all says it.
            if (!initTried) ReportOnce("an ad was loaded before the SDK was initialised; no ads");
            return;
        }
        const std::string prefix = Network().publisherPrefix();
        if (!IdOfForm(ad.adUnitId(), prefix, '/'))
            return ReportOnce("ad unit id \"" + ad.adUnitId() + "\" is not of the form " + prefix +
                              " + 16 digits + \"/\" + 10 digits; no ads");
        // A unit belongs to one publisher's account: another's would serve (and pay) for them.
        if (PublisherOf(ad.adUnitId(), prefix) != PublisherOf(appId, prefix))
            return ReportOnce("ad unit id \"" + ad.adUnitId() +
                              "\" has another publisher number than the application id \"" + appId +
                              "\"; no ads");
        // Only a running load blocks a new one; an ad that failed or was closed can be loaded
        // again with the same object.
        if (ad.state_ == InterstitialAd::State::Loading) return;
        // Set before the network is asked, so a second LoadAd in the same frame makes no second
        // request.
        ad.state_ = InterstitialAd::State::Loading;
        TraceAd("request", ad.adUnitId());
        NetworkAnswer answer = Network().Request(ad.adUnitId());
        // Requested in frame 100, a latency of 3 falls due in frame 103, and a latency of 0 in
        // frame 101. The weak pointer is empty unless a shared_ptr owns the ad, and Deliver would
        // then drop the answer, hence std::make_shared for ads.
        Delivery d{Now() + std::max(1, answer.latencyFrames),
                   ad.weak_from_this(),
                   answer.creative ? Kind::Loaded : Kind::Failed,
                   {answer.reason},
                   {}};
        if (answer.creative) d.creative = *answer.creative;
        pending_.push_back(std::move(d));
        EnsureRuntime();
    }

    void Show(InterstitialAd& ad) {
        // One ad at a time: a second loaded ad shown while the first is up stays Loaded and can be
        // shown later.
        if (ad.state_ != InterstitialAd::State::Loaded || overlay_) return;
        ad.state_ = InterstitialAd::State::Shown;
        // Held until it is closed, so its closing is told also after the scene that showed it
        // (and dropped it) is gone.
        shown_ = ad.weak_from_this().lock();
        BuildOverlay(ad.creative_);
        // Saved before the pause, so a game running at half speed gets 0.5 back from Closed and
        // not 1.
        pausedScale_ = engine::Time::timeScale();
        engine::Time::SetTimeScale(0);
        shownAt_ = engine::Time::unscaledTime();
        TraceAd("shown", ad.adUnitId());
        Queue(ad, Kind::Opening);
    }

    void Tick() {
        // The close button counts down the delay (real time: the game is paused meanwhile),
        // then closes the ad.
        if (closeButton_) UpdateCloseButton();
        const int64_t now = Now();
        // Due entries are taken out of the queue before any is delivered. Handlers may call LoadAd
        // or Show, which append to `pending_` and would invalidate an iterator over it. What they
        // add falls due in a later frame, so a handler that reloads on every failure does not loop
        // here. Entries due together are raised in the order they were queued.
        std::vector<Delivery> due;
        for (auto it = pending_.begin(); it != pending_.end();)
            if (it->due <= now) {
                due.push_back(std::move(*it));
                it = pending_.erase(it);
            } else {
                ++it;
            }
        for (Delivery& d : due)
            Deliver(d);
    }

    // Queued events are dropped without being raised, and clearing `reported_` lets the same error
    // lines be logged again. The runtime object stays and is reused.
    void Reset() {
        RemoveOverlay();
        pending_.clear();
        shown_.reset();
        initialized = initTried = false;
        appId.clear();
        network.reset();
        reported_.clear();
    }

  private:
    enum class Kind { Loaded, Failed, Opening, Closed, Leaving };
    // One event waiting for its frame. `creative` matters only to Loaded and `keep` only to
    // Closed; `ad` is weak so that a queued event does not keep a dropped ad alive.
    struct Delivery {
        int64_t due;
        std::weak_ptr<InterstitialAd> ad;
        Kind kind;
        AdEventArgs args;
        Creative creative;
        std::shared_ptr<InterstitialAd> keep = {};  // a closed ad lives until it has been told
    };

    // Due dates are in frames, not seconds, so the time scale of 0 during an ad does not enter
    // into them.
    static int64_t Now() { return engine::Time::frameCount(); }

    void ReportOnce(const std::string& line) {
        // The insert succeeds only for a new text. The text includes the id, so each wrong id gets
        // its own line, however often it is loaded.
        if (reported_.insert(line).second) engine::Log::Error("ads: {}", line);
    }

    void Queue(InterstitialAd& ad, Kind kind, std::shared_ptr<InterstitialAd> keep = {}) {
        // The values follow the field order of Delivery; a field added there must be matched here.
        pending_.push_back({Now() + 1, ad.weak_from_this(), kind, {}, {}, std::move(keep)});
        EnsureRuntime();
    }

    // An ad the game has dropped raises nothing.
    void Deliver(Delivery& d) {
        // The lock also holds the ad through the call, so a handler may drop the game's last
        // reference without destroying the event list being walked.
        std::shared_ptr<InterstitialAd> ad = d.ad.lock();
        if (!ad) return;
        switch (d.kind) {
            case Kind::Loaded:
                // State and creative are set before the event is raised, so a handler of
                // OnAdLoaded can call Show at once.
                ad->state_ = InterstitialAd::State::Loaded;
                ad->creative_ = d.creative;
                TraceAd("loaded", ad->adUnitId());
                return ad->OnAdLoaded.Raise(ad.get(), d.args);
            case Kind::Failed:
                // Idle before the event: were it still Loading, a LoadAd from the failure handler
                // would be ignored.
                ad->state_ = InterstitialAd::State::Idle;
                TraceAd("failed", ad->adUnitId(), d.args.message);
                return ad->OnAdFailedToLoad.Raise(ad.get(), d.args);
            case Kind::Opening:
                return ad->OnAdOpening.Raise(ad.get(), d.args);
            case Kind::Closed:
                return ad->OnAdClosed.Raise(ad.get(), d.args);
            case Kind::Leaving:
                return ad->OnAdLeavingApplication.Raise(ad.get(), d.args);
        }
    }

    void EnsureRuntime() {
        // One object serves all requests. It is kept across scene loads so that answers still
        // waiting are delivered in the next scene.
        if (runtime_) return;
        engine::SceneObject& o = engine::CreateObject("AdsSdk");
        engine::KeepAcrossLoads(o);
        runtime_ = &o.AddComponent<AdsRuntime>();
    }

    // ----- the full-screen house interstitial, drawn by the game's widgets
    void BuildOverlay(const Creative& c) {
        // The overlay hangs under the runtime's object, which must therefore exist first, also
        // after a Reset or a scene change.
        EnsureRuntime();
        engine::SceneObject& root =
            engine::CreateObject("HouseAd", &runtime_->object().transform());
        overlay_ = &root;
        // Modal: while it is up the ad takes every key, touch and click and lies over every
        // menu, HUD and GUI; the back key closes it as its close button does.
        auto& canvas = root.AddComponent<engine::Canvas>();
        canvas.sortOrder = 1000;
        canvas.modal = true;
        canvas.onBack.AddListener([this] { Back(); });
        auto fill = [](engine::SceneObject& o) {
            auto& r = o.AddComponent<engine::RectLayout>();
            r.anchorMin = {0, 0}, r.anchorMax = {1, 1}, r.size = {0, 0};
        };
        engine::SceneObject& panel = engine::CreateObject("Panel", &root.transform());
        fill(panel);
        panel.AddComponent<engine::Image>().color = c.color;
        auto& tap = panel.AddComponent<engine::Button>();
        // Fully transparent: the Image gives the panel its colour, and the button only takes the
        // taps.
        tap.color = {1, 1, 1, 0};
        tap.onClick.AddListener([this] { Clicked(); });
        if (!c.image.empty()) {
            engine::SceneObject& picture = engine::CreateObject("Picture", &panel.transform());
            auto& r = picture.AddComponent<engine::RectLayout>();
            r.anchorMin = {0.4f, 0.62f}, r.anchorMax = {0.6f, 0.74f}, r.size = {0, 0};
            auto& image = picture.AddComponent<engine::Image>();
            image.sprite = c.image;
            image.color = {1, 1, 1, 1};
            // Not hit by taps, so a tap on the picture reaches the panel's button; the card's
            // shade does the same.
            image.raycast = false;
        }
        // A call to action in the middle, a shade darker than the ad.
        engine::SceneObject& card = engine::CreateObject("Card", &panel.transform());
        auto& cr = card.AddComponent<engine::RectLayout>();
        cr.anchorMin = {0.3f, 0.36f}, cr.anchorMax = {0.7f, 0.6f}, cr.size = {0, 0};
        auto& shade = card.AddComponent<engine::Image>();
        // The default colour (0.1, 0.3, 0.6) gives a card of (0.055, 0.165, 0.33), opaque whatever
        // the ad's alpha.
        shade.color = {c.color.r * 0.55f, c.color.g * 0.55f, c.color.b * 0.55f, 1};
        shade.raycast = false;
        AddLabel(card, "Action", "GET IT FREE  \u25B6", 56, {0.5f, 0.5f});
        AddLabel(panel, "Badge", "Ad", 24, {0.04f, 0.95f});
        AddLabel(panel, "Title", c.title, 72, {0.5f, 0.82f});
        AddLabel(panel, "Text", c.text, 40, {0.5f, 0.2f});
        AddLabel(panel, "Hint", "Tap to find out more", 28, {0.5f, 0.08f});

        engine::SceneObject& close = engine::CreateObject("Close", &root.transform());
        auto& r = close.AddComponent<engine::RectLayout>();
        // Anchors and pivot share the corner (1, 1), so the button sits 24 units in from both
        // edges there at any screen size.
        r.anchorMin = r.anchorMax = r.pivot = {1, 1};
        r.position = {-24, -24}, r.size = {110, 110};
        auto& button = close.AddComponent<engine::Button>();
        button.color = {0, 0, 0, 0.75f};
        button.onClick.AddListener([this] { Closed(); });
        // Until the delay is over it shows the seconds left and takes taps without closing,
        // so a tap meant for it never sends the player to the store.
        button.interactable = false;
        AddLabel(close, "X", "", 64, {0.5f, 0.5f});
        // Must be set before UpdateCloseButton, which uses it without a check.
        closeButton_ = &close;
        UpdateCloseButton();
    }

    void UpdateCloseButton() {
        auto* button = closeButton_->GetComponent<engine::Button>();
        // Found by the name BuildOverlay gives the label. If the two names differ, the function
        // returns early, the button never becomes interactable, and neither it nor the back key
        // can close the ad.
        engine::Transform* x = closeButton_->transform().Find("X");
        auto* label = x ? x->object().GetComponent<engine::Text>() : nullptr;
        if (!button || !label || button->interactable) return;
        const double left = Config().closeDelaySeconds - (engine::Time::unscaledTime() - shownAt_);
        if (left <= 0) {
            button->interactable = true;
            label->text = "X";
        } else {
            // Rounded up, so 1.5 seconds left reads "2" and the label does not show 0 while time
            // remains.
            label->text = std::to_string(static_cast<int>(std::ceil(left)));
        }
    }

    static void AddLabel(engine::SceneObject& parent, const char* name, const std::string& text,
                         int size, engine::Vector2 anchor) {
        engine::SceneObject& o = engine::CreateObject(name, &parent.transform());
        auto& r = o.AddComponent<engine::RectLayout>();
        r.anchorMin = r.anchorMax = anchor;
        // The box is one and a half times the font size high: size 40 gets 60 units.
        r.size = {1200, static_cast<float>(size) * 1.5f};
        auto& t = o.AddComponent<engine::Text>();
        t.text = text;
        t.fontSize = size;
        t.color = {1, 1, 1, 1};
        t.alignment = engine::TextAnchor::MiddleCenter;
    }

    void RemoveOverlay() {
        if (overlay_) engine::Destroy(*overlay_);
        // Cleared at once, so Tick stops updating the button and Show accepts another ad.
        overlay_ = nullptr;
        closeButton_ = nullptr;
    }

    bool CloseOpen() const {
        // The button's `interactable` doubles as the sign that the delay is over, so the back key
        // and the button follow one rule.
        auto* button = closeButton_ ? closeButton_->GetComponent<engine::Button>() : nullptr;
        return button && button->interactable;
    }

    // The back key closes the ad once its close button does, and does nothing before.
    void Back() {
        if (CloseOpen()) Closed();
    }

    void Clicked() {
        // A tap leaves the ad up, so several taps queue several Leaving events, also when the
        // creative has no address to open.
        if (!shown_) return;
        TraceAd("clicked", shown_->adUnitId());
        if (!shown_->creative_.clickUrl.empty())
            engine::Application::OpenURL(shown_->creative_.clickUrl);
        Queue(*shown_, Kind::Leaving);
    }

    void Closed() {
        RemoveOverlay();
        // Restored before the Closed event is queued, so its handlers run with the game's own time
        // scale back.
        engine::Time::SetTimeScale(pausedScale_);
        std::shared_ptr<InterstitialAd> ad = std::move(shown_);
        shown_.reset();
        if (!ad) return;
        ad->state_ = InterstitialAd::State::Done;
        TraceAd("closed", ad->adUnitId());
        // `shown_` has already let go of the ad, so the queue entry itself carries a strong
        // reference. Without it, an ad the game had dropped would be gone before the next frame
        // and OnAdClosed would not be raised.
        Queue(*ad, Kind::Closed, ad);
    }

    std::vector<Delivery> pending_;
    engine::Ref<AdsRuntime> runtime_;
    engine::Ref<engine::SceneObject> overlay_, closeButton_;
    std::shared_ptr<InterstitialAd> shown_;
    float pausedScale_ = 1;
    double shownAt_ = 0;
    std::set<std::string> reported_;
};

void AdsRuntime::Tick() {
    Sdk::Get().Tick();
}

void InterstitialAd::LoadAd(const AdRequest&) {
    Sdk::Get().Load(*this);
}

void InterstitialAd::Show() {
    Sdk::Get().Show(*this);
}

namespace MobileAds {
bool Initialize(const std::string& appId) {
    Sdk& sdk = Sdk::Get();
    // Set before the id is checked, so after a refused id Load stays silent and does not add a
    // second error.
    sdk.initTried = true;
    const std::string prefix = sdk.Network().publisherPrefix();
    if (!IdOfForm(appId, prefix, '~')) {
        engine::Log::Error(
            "ads: the application id \"{}\" is not of the form {} + 16 digits + \"~\" + 10 "
            "digits; the game plays without ads",
            appId, prefix);
        // A refused id also turns off an SDK that an earlier call had started.
        sdk.initialized = false;
        return false;
    }
    sdk.initialized = true;
    // Kept for Load, which compares its publisher number with that of each ad unit.
    sdk.appId = appId;
    return true;
}
bool initialized() {
    return Sdk::Get().initialized;
}
}  // namespace MobileAds

void SetNetwork(std::unique_ptr<AdNetwork> network) {
    // Takes ownership and destroys the network it replaces. Answers already queued hold their own
    // copy of the creative and still arrive. After a null pointer, the next use makes the
    // configured network again.
    Sdk::Get().network = std::move(network);
}

void Reset() {
    Sdk::Get().Reset();
}

}  // namespace ads
