// Reading and checking the link buttons' addresses, and opening them.
#include "links/LinkAddresses.h"

#include <map>
#include <regex>

#include "engine/content.h"
#include "engine/log.h"
#include "engine/scenes.h"
#include "links/LinkButtons.h"

namespace {

// Lower-case host names with at least one dot: "store.example.com".
const std::string kHost = R"((?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z]{2,})";
// Exactly ten upper-case letters or digits. The address patterns and ItemId share it, so they
// agree on what an id is.
const std::string kItemId = "[A-Z0-9]{10}";

// Ties a form to the pattern that tests it and the text that explains a failure; change the two
// together.
struct FormRule {
    LinkForm form;
    std::regex pattern;
    const char* shape;  // what an address of this form looks like, for the error line
};

const std::vector<FormRule>& Rules() {
    static const std::vector<FormRule> rules = [] {
        auto rule = [](LinkForm f, const std::string& p, const char* shape) {
            return FormRule{f, std::regex(p), shape};
        };
        // One part of a dotted id. It excludes the dot, so the store pattern takes exactly three
        // parts: a.b.c passes, a.b and a.b.c.d fail.
        const std::string word = "[A-Za-z][A-Za-z0-9_]*";
        return std::vector<FormRule>{
            rule(LinkForm::MainStorePage,
                 "https://" + kHost + R"(/store/apps/details\?id=)" + word + R"(\.)" + word +
                     R"(\.)" + word,
                 "https://HOST/store/apps/details?id=a.b.c"),
            rule(LinkForm::OtherStoreAppLink, R"(amzn://apps/android\?asin=)" + kItemId,
                 "amzn://apps/android?asin= and a 10-character item id"),
            rule(LinkForm::OtherStoreProductPage, "https://" + kHost + "/gp/product/" + kItemId,
                 "https://HOST/gp/product/ and a 10-character item id"),
            rule(LinkForm::OtherStoreDeveloperList,
                 "http://" + kHost + R"(/gp/mas/dl/android\?asin=)" + kItemId + "&showAll=1",
                 "http://HOST/gp/mas/dl/android?asin=ITEMID&showAll=1"),
            rule(LinkForm::Mail, "mailto:[A-Za-z0-9._%+-]+@" + kHost, "mailto:NAME@DOMAIN"),
            rule(LinkForm::SocialPage, "https://" + kHost + "/[A-Za-z0-9._-]+",
                 "https://HOST/PAGE"),
            rule(LinkForm::SocialPageWithSlash, "https://" + kHost + "/[A-Za-z0-9._-]+/",
                 "https://HOST/PAGE/"),
            rule(LinkForm::MicroblogProfile, "https://" + kHost + "/[A-Za-z0-9_]+",
                 "https://HOST/HANDLE"),
            rule(LinkForm::VideoPlaylist, "https://" + kHost + R"(/playlist\?list=[A-Za-z0-9_-]+)",
                 "https://HOST/playlist?list=ID"),
            rule(LinkForm::VideoChannel,
                 "https://" + kHost + R"(/channel/[A-Za-z0-9_-]+\?sub_confirmation=1)",
                 "https://HOST/channel/ID?sub_confirmation=1"),
            rule(LinkForm::WebSite, "https://" + kHost, "https://DOMAIN"),
            rule(LinkForm::ShortLink, "https://" + kHost + "/[A-Za-z0-9]+", "https://HOST/CODE"),
        };
    }();
    return rules;
}

// The item id at the end of an other-store address (both forms carry it after "asin=" or
// "/gp/product/"), "" when there is none.
std::string ItemId(const std::string& address) {
    // A search rather than a full match, because the id may be followed by more text, as in
    // "asin=ABCDEFGHIJ&showAll=1", which gives "ABCDEFGHIJ".
    static const std::regex id("(?:asin=|/gp/product/)(" + kItemId + ")");
    std::smatch m;
    return std::regex_search(address, m, id) ? m[1].str() : "";
}

using Addresses = std::map<std::string, std::string, std::less<>>;

// Pairs of classes that open one target; a disagreement leaves the second one out.
void CheckPairs(Addresses& a) {
    // Erasing the entry is what disables the button: LinkAddress then finds nothing for that
    // class.
    auto drop = [&](const char* name, const std::string& why) {
        engine::Log::Error("link {}: {}; the button does nothing", name, why);
        a.erase(name);
    };
    // Guards the indexing below, since operator[] would insert an empty address for an absent
    // class. An absent entry has had its own error line by now.
    auto both = [&](const char* x, const char* y) { return a.count(x) && a.count(y); };
    if (both("StoreLink01", "StoreLink07") && a["StoreLink01"] != a["StoreLink07"])
        drop("StoreLink07", "must open the same page as StoreLink01");
    if (both("F", "W") && a["W"] != a["F"] + "/")
        drop("W", "must be F's page with a closing \"/\"");
    // The paired forms differ in their text, so only the item ids are compared. On a mismatch the
    // app link stays and the web link is dropped.
    const std::pair<const char*, const char*> items[] = {
        {"OtherStoreAppLink03", "OtherStoreWebLink01"},
        {"OtherStoreAppLink04", "OtherStoreWebLink03"},
        {"OtherStoreAppLink06", "OtherStoreWebLink02"}};
    for (auto [app, web] : items)
        if (both(app, web) && ItemId(a[app]) != ItemId(a[web]))
            drop(web, std::string("must name the same item as ") + app);
}

// The checked addresses of the content folder in use: read once, each problem one line.
Addresses Load() {
    // Works from the outside in: the file as a whole, then unknown keys, then each class's entry,
    // then the pairs. Only the first kind of problem ends the load; the others cost at most the
    // entry concerned.
    Addresses out;
    engine::ContentJson file = engine::ReadContentJson("links.json");
    // The order of the tests matters: "links" is looked up only in a file that was read without
    // error, and indexed only once it is known to exist.
    const engine::Json* links =
        file.error.empty() && file.doc.contains("links") && file.doc["links"].is_object()
            ? &file.doc["links"]
            : nullptr;
    if (!links) {
        engine::Log::Error("{}; no link button opens anything",
                           file.error.empty()
                               ? "links.json: needs \"links\": an object of addresses by class"
                               : file.error);
        return out;
    }
    // Catches misspelt keys. They are reported and otherwise ignored, so the remaining entries
    // still load.
    for (auto it = links->begin(); it != links->end(); ++it) {
        bool known = false;
        for (const LinkClass* c : kLinkClasses)
            known |= it.key() == c->name;
        if (!known) engine::Log::Error("links.json: no link class is called \"{}\"", it.key());
    }
    // Walks the classes rather than the file's keys, so a class with no entry is noticed too.
    for (const LinkClass* c : kLinkClasses) {
        auto it = links->find(c->name);
        // An empty problem means the entry is good. Presence is tested before the iterator is
        // read, and the type before the string is taken out.
        std::string problem = it == links->end() ? "has no address in links.json"
                              : !it->is_string() ? "its address must be a string"
                                                 : LinkFormProblem(c->form, it->get<std::string>());
        if (problem.empty())
            out[c->name] = it->get<std::string>();
        else
            engine::Log::Error("link {}: {}; the button does nothing", c->name, problem);
    }
    // Comes last because a pair can be compared only when both addresses have been accepted.
    CheckPairs(out);
    return out;
}

}  // namespace

// The whole address must match, so a trailing "/" is enough to fail SocialPage.
std::string LinkFormProblem(LinkForm form, std::string_view address) {
    for (const FormRule& r : Rules())
        if (r.form == form)
            return std::regex_match(address.begin(), address.end(), r.pattern)
                       ? ""
                       : "\"" + std::string(address) + "\" is not of the form " + r.shape;
    // Reached only for a form that has no entry in Rules(); a new LinkForm needs one there.
    return "unknown form";
}

// The pointer leads into the static cache. Map nodes do not move, so it stays valid when another
// folder's addresses are added.
const std::string* LinkAddress(const LinkClass& link) {
    // One read per content folder: tests and tools may run engines on different folders.
    static std::map<std::string, Addresses> byFolder;
    const std::string& folder = engine::Application::contentPath();
    auto it = byFolder.find(folder);
    // A failed load is cached as well, as an empty map: its errors appear once, and a later change
    // to the file is not picked up during the run.
    if (it == byFolder.end()) it = byFolder.emplace(folder, Load()).first;
    auto address = it->second.find(link.name);
    return address == it->second.end() ? nullptr : &address->second;
}

// With no accepted address the click does nothing and logs nothing more; the reason was reported
// at load.
void OpenLink(const LinkClass& link) {
    if (const std::string* address = LinkAddress(link)) engine::Application::OpenURL(*address);
}
