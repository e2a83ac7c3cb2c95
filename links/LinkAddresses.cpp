// Reading and checking the link buttons' addresses, and opening them.
#include "links/LinkAddresses.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/content.h"
#include "engine/log.h"
#include "engine/scenes.h"
#include "links/LinkButtons.h"

namespace {

bool Lower(char c) {
    return c >= 'a' && c <= 'z';
}
bool Upper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool Digit(char c) {
    return c >= '0' && c <= '9';
}
bool Letter(char c) {
    return Lower(c) || Upper(c);
}
bool Alnum(char c) {
    return Lower(c) || Upper(c) || Digit(c);
}
bool HostChar(char c) {
    return Lower(c) || Digit(c) || c == '.' || c == '-';
}
bool ItemIdChar(char c) {
    return Upper(c) || Digit(c);
}
bool WordChar(char c) {
    return Alnum(c) || c == '_';
}
bool IdChar(char c) {
    return WordChar(c) || c == '-';
}
bool PageChar(char c) {
    return IdChar(c) || c == '.';
}
// A mail box name: no "%", so no escaped line break can start another header of the mail.
bool MailNameChar(char c) {
    return Alnum(c) || c == '.' || c == '_' || c == '+' || c == '-';
}

// An address read from the front, one step at a time: each step takes a fixed text or a run
// of allowed characters and never goes back, so any address costs one pass over its length
// (a backtracking pattern matcher recurses per character and overflows the stack on a long
// one).
class Reader {
  public:
    explicit Reader(std::string_view address) : rest_(address) {}

    bool Text(std::string_view t) {
        if (rest_.substr(0, t.size()) != t) return false;
        rest_.remove_prefix(t.size());
        return true;
    }
    // The longest run of `allowed` characters, at most `most`; "" when it is shorter than
    // `least`.
    std::string_view Run(bool (*allowed)(char), size_t least = 1,
                         size_t most = std::string_view::npos) {
        size_t n = 0;
        while (n < rest_.size() && n < most && allowed(rest_[n]))
            ++n;
        std::string_view run = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return n >= least ? run : std::string_view();
    }
    // A lower-case host name with at least one dot ("store.example.com"): labels of letters,
    // digits and inner hyphens, the last one of two letters or more.
    bool Host() {
        std::string_view host = Run(HostChar);
        size_t dots = 0;
        for (size_t at = 0;; ++dots) {
            size_t dot = std::min(host.find('.', at), host.size());
            std::string_view label = host.substr(at, dot - at);
            if (label.empty() || label.front() == '-' || label.back() == '-') return false;
            if (dot == host.size())
                return dots > 0 && label.size() >= 2 &&
                       std::all_of(label.begin(), label.end(), Lower);
            at = dot + 1;
        }
    }
    bool End() const { return rest_.empty(); }

  private:
    std::string_view rest_;
};

// A 10-character item id of the second store.
bool ItemId(Reader& r) {
    return !r.Run(ItemIdChar, 10, 10).empty();
}
// A word of a package id: a letter, then letters, digits and "_".
bool Word(Reader& r) {
    if (r.Run(Letter, 1, 1).empty()) return false;
    r.Run(WordChar);  // the rest, if any
    return true;
}
// A page name: not "." or "..", which name another page of the host (or the host itself).
bool Page(Reader& r) {
    std::string_view page = r.Run(PageChar);
    return !page.empty() && page != "." && page != "..";
}

struct FormRule {
    LinkForm form;
    bool (*match)(Reader&);
    const char* shape;  // what an address of this form looks like, for the error line
};

const FormRule kRules[] = {
    {LinkForm::MainStorePage,
     [](Reader& r) {
         return r.Text("https://") && r.Host() && r.Text("/store/apps/details?id=") && Word(r) &&
                r.Text(".") && Word(r) && r.Text(".") && Word(r) && r.End();
     },
     "https://HOST/store/apps/details?id=a.b.c"},
    {LinkForm::OtherStoreAppLink,
     [](Reader& r) { return r.Text("amzn://apps/android?asin=") && ItemId(r) && r.End(); },
     "amzn://apps/android?asin= and a 10-character item id"},
    {LinkForm::OtherStoreProductPage,
     [](Reader& r) {
         return r.Text("https://") && r.Host() && r.Text("/gp/product/") && ItemId(r) && r.End();
     },
     "https://HOST/gp/product/ and a 10-character item id"},
    {LinkForm::OtherStoreDeveloperList,
     [](Reader& r) {
         return r.Text("http://") && r.Host() && r.Text("/gp/mas/dl/android?asin=") && ItemId(r) &&
                r.Text("&showAll=1") && r.End();
     },
     "http://HOST/gp/mas/dl/android?asin=ITEMID&showAll=1"},
    {LinkForm::Mail,
     [](Reader& r) {
         return r.Text("mailto:") && !r.Run(MailNameChar).empty() && r.Text("@") && r.Host() &&
                r.End();
     },
     "mailto:NAME@DOMAIN"},
    {LinkForm::SocialPage,
     [](Reader& r) { return r.Text("https://") && r.Host() && r.Text("/") && Page(r) && r.End(); },
     "https://HOST/PAGE"},
    {LinkForm::SocialPageWithSlash,
     [](Reader& r) {
         return r.Text("https://") && r.Host() && r.Text("/") && Page(r) && r.Text("/") && r.End();
     },
     "https://HOST/PAGE/"},
    {LinkForm::MicroblogProfile,
     [](Reader& r) {
         return r.Text("https://") && r.Host() && r.Text("/") && !r.Run(WordChar).empty() &&
                r.End();
     },
     "https://HOST/HANDLE"},
    {LinkForm::VideoPlaylist,
     [](Reader& r) {
         return r.Text("https://") && r.Host() && r.Text("/playlist?list=") &&
                !r.Run(IdChar).empty() && r.End();
     },
     "https://HOST/playlist?list=ID"},
    {LinkForm::VideoChannel,
     [](Reader& r) {
         return r.Text("https://") && r.Host() && r.Text("/channel/") && !r.Run(IdChar).empty() &&
                r.Text("?sub_confirmation=1") && r.End();
     },
     "https://HOST/channel/ID?sub_confirmation=1"},
    {LinkForm::WebSite, [](Reader& r) { return r.Text("https://") && r.Host() && r.End(); },
     "https://DOMAIN"},
    {LinkForm::ShortLink,
     [](Reader& r) {
         return r.Text("https://") && r.Host() && r.Text("/") && !r.Run(Alnum).empty() && r.End();
     },
     "https://HOST/CODE"},
};

// The address in quotes for an error line, its start only when it is long.
std::string Quoted(std::string_view address) {
    constexpr size_t kShown = 80;
    if (address.size() <= kShown) return "\"" + std::string(address) + "\"";
    return fmt::format("\"{}...\" ({} characters)", address.substr(0, kShown), address.size());
}

// The item id at the end of an other-store address (both forms carry it after "asin=" or
// "/gp/product/"), "" when there is none.
std::string ItemIdOf(std::string_view address) {
    for (std::string_view before : {"asin=", "/gp/product/"})
        if (size_t at = address.find(before); at != std::string_view::npos) {
            Reader r(address.substr(at + before.size()));
            return std::string(r.Run(ItemIdChar, 10, 10));
        }
    return "";
}

// Pairs of classes that open one target; a disagreement leaves the second one out.
void CheckPairs(LinkTable& a) {
    auto drop = [&](const char* name, const std::string& why) {
        engine::Log::Error("link {}: {}; the button does nothing", name, why);
        a.erase(name);
    };
    auto both = [&](const char* x, const char* y) { return a.count(x) && a.count(y); };
    if (both("StoreLink01", "StoreLink07") && a["StoreLink01"] != a["StoreLink07"])
        drop("StoreLink07", "must open the same page as StoreLink01");
    if (both("F", "W") && a["W"] != a["F"] + "/")
        drop("W", "must be F's page with a closing \"/\"");
    const std::pair<const char*, const char*> items[] = {
        {"OtherStoreAppLink03", "OtherStoreWebLink01"},
        {"OtherStoreAppLink04", "OtherStoreWebLink03"},
        {"OtherStoreAppLink06", "OtherStoreWebLink02"}};
    for (auto [app, web] : items)
        if (both(app, web) && ItemIdOf(a[app]) != ItemIdOf(a[web]))
            drop(web, std::string("must name the same item as ") + app);
}

}  // namespace

LinkTable CheckLinks(const engine::ContentJson& file) {
    LinkTable out;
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
    for (auto it = links->begin(); it != links->end(); ++it) {
        bool known = false;
        for (const LinkClass* c : kLinkClasses)
            known |= it.key() == c->name;
        if (!known) engine::Log::Error("links.json: no link class is called {}", Quoted(it.key()));
    }
    for (const LinkClass* c : kLinkClasses) {
        auto it = links->find(c->name);
        std::string problem = it == links->end() ? "has no address in links.json"
                              : !it->is_string() ? "its address must be a string"
                                                 : LinkFormProblem(c->form, it->get<std::string>());
        if (problem.empty())
            out[c->name] = it->get<std::string>();
        else
            engine::Log::Error("link {}: {}; the button does nothing", c->name, problem);
    }
    CheckPairs(out);
    return out;
}

std::string LinkFormProblem(LinkForm form, std::string_view address) {
    for (const FormRule& rule : kRules)
        if (rule.form == form) {
            Reader r(address);
            return rule.match(r) ? "" : Quoted(address) + " is not of the form " + rule.shape;
        }
    return "unknown form";
}

const std::string* LinkAddress(const LinkClass& link) {
    // One read per content folder: tests and tools may run engines on different folders.
    static std::map<std::string, LinkTable> byFolder;
    const std::string& folder = engine::Application::contentPath();
    auto it = byFolder.find(folder);
    if (it == byFolder.end())
        it = byFolder.emplace(folder, CheckLinks(engine::ReadContentJson("links.json"))).first;
    auto address = it->second.find(link.name);
    return address == it->second.end() ? nullptr : &address->second;
}

// With no accepted address the click does nothing and logs nothing more; the reason was reported
// at load.
void OpenLink(const LinkClass& link) {
    if (const std::string* address = LinkAddress(link)) engine::Application::OpenURL(*address);
}
