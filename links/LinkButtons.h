// Link buttons: menu buttons that leave the game for an outside address (the maker's games
// on two app stores, social and video pages, the web site, e-mail). A button's click calls
// UrlLinkOrWeb, which asks the platform to open the class's address; the game stays where
// it is. Thirty classes, one behaviour: they differ only in the address, which is the
// game's configuration (content/links.json, checked against each class's form).
#pragma once

#include "engine/reflect.h"
#include "engine/scene.h"
#include "links/LinkAddresses.h"

// Opens `link`'s address with the system's handler (browser, store app, mail app).
void OpenLink(const LinkClass& link);

template <const LinkClass& K>
class LinkButton : public engine::Component {
  public:
    void UrlLinkOrWeb() { OpenLink(K); }
    // Reads and checks the addresses when the first link button of a run wakes, so a bad
    // entry is reported as the menu comes up rather than at the first click.
    void Init() override { LinkAddress(K); }
    template <class T>
    static void Reflect(engine::TypeBuilder<T>& t) {
        t.Method("UrlLinkOrWeb", &LinkButton::UrlLinkOrWeb);
    }
};

// The members: class name and the form of its address. Pairs that open the same target are
// checked to agree (links.cpp): StoreLink01 and StoreLink07 the same address, F and W the
// same page without and with the closing "/", and three other-store items in two forms.
inline constexpr LinkClass kStoreLink01{"StoreLink01", LinkForm::MainStorePage};
inline constexpr LinkClass kStoreLink02{"StoreLink02", LinkForm::MainStorePage};
inline constexpr LinkClass kStoreLink03{"StoreLink03", LinkForm::MainStorePage};
inline constexpr LinkClass kStoreLink04{"StoreLink04", LinkForm::MainStorePage};
inline constexpr LinkClass kStoreLink05{"StoreLink05", LinkForm::MainStorePage};
inline constexpr LinkClass kStoreLink06{"StoreLink06", LinkForm::MainStorePage};
inline constexpr LinkClass kStoreLink07{"StoreLink07", LinkForm::MainStorePage};
inline constexpr LinkClass kStoreLink08{"StoreLink08", LinkForm::MainStorePage};
inline constexpr LinkClass kStoreLink09{"StoreLink09", LinkForm::MainStorePage};
inline constexpr LinkClass kStoreLink10{"StoreLink10", LinkForm::MainStorePage};
inline constexpr LinkClass kStoreLink11{"StoreLink11", LinkForm::MainStorePage};
inline constexpr LinkClass kOtherStoreAppLink01{"OtherStoreAppLink01", LinkForm::OtherStoreAppLink};
inline constexpr LinkClass kOtherStoreAppLink02{"OtherStoreAppLink02", LinkForm::OtherStoreAppLink};
inline constexpr LinkClass kOtherStoreAppLink03{"OtherStoreAppLink03", LinkForm::OtherStoreAppLink};
inline constexpr LinkClass kOtherStoreAppLink04{"OtherStoreAppLink04", LinkForm::OtherStoreAppLink};
inline constexpr LinkClass kOtherStoreAppLink05{"OtherStoreAppLink05", LinkForm::OtherStoreAppLink};
inline constexpr LinkClass kOtherStoreAppLink06{"OtherStoreAppLink06", LinkForm::OtherStoreAppLink};
inline constexpr LinkClass kOtherStoreAppLink07{"OtherStoreAppLink07", LinkForm::OtherStoreAppLink};
inline constexpr LinkClass kOtherStoreAppLink08{"OtherStoreAppLink08", LinkForm::OtherStoreAppLink};
inline constexpr LinkClass kOtherStoreWebLink01{"OtherStoreWebLink01",
                                                LinkForm::OtherStoreProductPage};
inline constexpr LinkClass kOtherStoreWebLink02{"OtherStoreWebLink02",
                                                LinkForm::OtherStoreProductPage};
inline constexpr LinkClass kOtherStoreWebLink03{"OtherStoreWebLink03",
                                                LinkForm::OtherStoreDeveloperList};
inline constexpr LinkClass kEmail{"Email", LinkForm::Mail};
inline constexpr LinkClass kF{"F", LinkForm::SocialPage};
inline constexpr LinkClass kW{"W", LinkForm::SocialPageWithSlash};
inline constexpr LinkClass kT{"T", LinkForm::MicroblogProfile};
inline constexpr LinkClass kYT{"YT", LinkForm::VideoPlaylist};
inline constexpr LinkClass kYTMy{"YTMy", LinkForm::VideoChannel};
inline constexpr LinkClass kWeb2{"Web2", LinkForm::WebSite};
inline constexpr LinkClass kShortLink{"ShortLink", LinkForm::ShortLink};

class StoreLink01 final : public LinkButton<kStoreLink01> {};
class StoreLink02 final : public LinkButton<kStoreLink02> {};
class StoreLink03 final : public LinkButton<kStoreLink03> {};
class StoreLink04 final : public LinkButton<kStoreLink04> {};
class StoreLink05 final : public LinkButton<kStoreLink05> {};
class StoreLink06 final : public LinkButton<kStoreLink06> {};
class StoreLink07 final : public LinkButton<kStoreLink07> {};
class StoreLink08 final : public LinkButton<kStoreLink08> {};
class StoreLink09 final : public LinkButton<kStoreLink09> {};
class StoreLink10 final : public LinkButton<kStoreLink10> {};
class StoreLink11 final : public LinkButton<kStoreLink11> {};
class OtherStoreAppLink01 final : public LinkButton<kOtherStoreAppLink01> {};
class OtherStoreAppLink02 final : public LinkButton<kOtherStoreAppLink02> {};
class OtherStoreAppLink03 final : public LinkButton<kOtherStoreAppLink03> {};
class OtherStoreAppLink04 final : public LinkButton<kOtherStoreAppLink04> {};
class OtherStoreAppLink05 final : public LinkButton<kOtherStoreAppLink05> {};
class OtherStoreAppLink06 final : public LinkButton<kOtherStoreAppLink06> {};
class OtherStoreAppLink07 final : public LinkButton<kOtherStoreAppLink07> {};
class OtherStoreAppLink08 final : public LinkButton<kOtherStoreAppLink08> {};
class OtherStoreWebLink01 final : public LinkButton<kOtherStoreWebLink01> {};
class OtherStoreWebLink02 final : public LinkButton<kOtherStoreWebLink02> {};
class OtherStoreWebLink03 final : public LinkButton<kOtherStoreWebLink03> {};
class Email final : public LinkButton<kEmail> {};
class F final : public LinkButton<kF> {};
class W final : public LinkButton<kW> {};
class T final : public LinkButton<kT> {};
class YT final : public LinkButton<kYT> {};
class YTMy final : public LinkButton<kYTMy> {};
class Web2 final : public LinkButton<kWeb2> {};
class ShortLink final : public LinkButton<kShortLink> {};

// Every member, in the order above (the configuration is checked against this list).
inline constexpr const LinkClass* kLinkClasses[] = {
    &kStoreLink01,
    &kStoreLink02,
    &kStoreLink03,
    &kStoreLink04,
    &kStoreLink05,
    &kStoreLink06,
    &kStoreLink07,
    &kStoreLink08,
    &kStoreLink09,
    &kStoreLink10,
    &kStoreLink11,
    &kOtherStoreAppLink01,
    &kOtherStoreAppLink02,
    &kOtherStoreAppLink03,
    &kOtherStoreAppLink04,
    &kOtherStoreAppLink05,
    &kOtherStoreAppLink06,
    &kOtherStoreAppLink07,
    &kOtherStoreAppLink08,
    &kOtherStoreWebLink01,
    &kOtherStoreWebLink02,
    &kOtherStoreWebLink03,
    &kEmail,
    &kF,
    &kW,
    &kT,
    &kYT,
    &kYTMy,
    &kWeb2,
    &kShortLink,
};
