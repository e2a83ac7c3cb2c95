// Link buttons: each class opens its configured address through the system's handler, an
// entry that is missing or not of its class's form is reported once by class name and its
// button does nothing, and nothing but the address's own shape gets through.
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scenes.h"
#include "engine/time.h"
#include "links/LinkButtons.h"
#include "tests/menus/menu_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A menu with one button per link class, each wired to its class's UrlLinkOrWeb, side by
// side down the screen.
std::string LinkMenu() {
    json children = json::array();
    // Six buttons to a row, 200 apart across and 100 down. At 180 x 80 each, they leave a gap of
    // 20 both ways, so a click on one never lands on its neighbour. Button 7, for example, sits at
    // (10 + 1 * 200, 10 + 1 * 100) = (210, 110).
    int i = 0;
    for (const LinkClass* c : kLinkClasses) {
        // The class name serves three times: as the object's name, as the component's type and as
        // the component its onClick calls. That is why the tests can click "Canvas/" plus the
        // class name and know which class answers.
        const std::string name = c->name;
        children.push_back({{"name", name},
                            {"components",
                             {{{"type", "RectLayout"},
                               {"anchorMin", {0, 0}},
                               {"anchorMax", {0, 0}},
                               {"pivot", {0, 0}},
                               {"position", {10 + (i % 6) * 200, 10 + (i / 6) * 100}},
                               {"size", {180, 80}}},
                              {{"type", name}},
                              {{"type", "Button"},
                               {"onClick",
                                {{{"target", "Canvas/" + name},
                                  {"component", name},
                                  {"method", "UrlLinkOrWeb"}}}}}}}});
        ++i;
    }
    json scene = {
        {"objects",
         {{{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", children}}}}};
    return scene.dump();
}

// The addresses opened, in the order they were asked for. Other events are skipped, so an empty
// result means that no address was opened, not that nothing happened.
std::vector<std::string> Opened(const std::vector<json>& events) {
    std::vector<std::string> out;
    for (const json& e : events)
        if (e["event"] == "open_url") out.push_back(e["url"].get<std::string>());
    return out;
}

// The game's own configuration: every class wired in a menu opens exactly its entry of
// content/links.json, once per click, and the file has no problem.
class ShippedLinks : public testing_support::MenuTest {
  protected:
    fs::path ContentDir() const override { return THROTTLE_CONTENT_DIR; }
};

// The expected addresses are parsed here straight from the shipped file, apart from the game's own
// reading of it, and each click is held against them.
TEST_F(ShippedLinks, EveryClassOpensItsConfiguredAddressOncePerClick) {
    std::ifstream in(fs::path(THROTTLE_CONTENT_DIR) / "links.json");
    const json links = json::parse(in)["links"];
    LoadText(LinkMenu());
    Step();
    // Checked before the first click: a problem with any entry of the shipped file would already
    // stand here once the menu is loaded and stepped.
    EXPECT_EQ(errors, std::vector<std::string>{});
    for (const LinkClass* c : kLinkClasses) {
        SCOPED_TRACE(c->name);
        // Events pile up across clicks. Without this, the second class would also see the first
        // one's address and the comparison below would fail.
        events.clear();
        const std::string scene = engine::SceneManager::activeScene().name();
        Click(std::string("Canvas/") + c->name);
        // Comparing whole lists checks the address and the count together: a click that opened its
        // address twice would give two elements. As links is const, the lookup cannot add an
        // entry, so each class name has to be a key of the file.
        EXPECT_EQ(Opened(events), std::vector<std::string>{links[c->name].get<std::string>()});
        // The game stays where it is.
        EXPECT_EQ(engine::SceneManager::activeScene().name(), scene);
        // A scale of 1 means that the click did not pause or slow the game either.
        EXPECT_EQ(engine::Time::timeScale(), 1);
    }
}

// A content folder of its own with a links.json the test writes.
class LinkConfig : public testing_support::MenuTest {
  protected:
    fs::path ContentDir() const override { return content_; }
    // The folder is made before the base set-up, which already looks for content in it. It holds
    // no links.json at that point, so each test calls Write first and loads its menu after.
    void SetUp() override {
        fs::create_directories(content_);
        MenuTest::SetUp();
        errors.clear();  // the folder has no build list or bindings
    }
    // The reverse order of SetUp: the base fixture is taken down while its content folder still
    // exists, and only then is the folder deleted.
    void TearDown() override {
        MenuTest::TearDown();
        fs::remove_all(content_);
    }
    // The shipped file with some entries replaced (a null value removes the entry).
    void Write(const json& changes) {
        // Each call starts again from the shipped file, so changes from an earlier call do not add
        // up. With {"YT", nullptr} the YT key goes away, while {"Email", 42} leaves the key with a
        // number where text belongs.
        std::ifstream in(fs::path(THROTTLE_CONTENT_DIR) / "links.json");
        json doc = json::parse(in);
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it->is_null())
                doc["links"].erase(it.key());
            else
                doc["links"][it.key()] = *it;
        }
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before the menu is loaded.
        std::ofstream(content_ / "links.json") << doc.dump(2);
    }
    // Counts the lines that begin with the name's prefix: rfind with position 0 can match only at
    // the start. The colon ends the name, so "link W:" does not also count a longer name that
    // begins with the same letter.
    int ErrorsNaming(const std::string& name) const {
        int n = 0;
        for (const std::string& e : errors)
            n += e.rfind("link " + name + ":", 0) == 0;
        return n;
    }
    // A folder of its own per test: the addresses are read once per content folder.
    fs::path content_ =
        fs::temp_directory_path() / fmt::format("throttle-links-{}", std::random_device{}());
};

// Three ways to be wrong: an id of two parts, like the com.a that the form cases below refuse, an
// entry that is not there, and a value that is a number instead of text.
TEST_F(LinkConfig, ABadOrMissingEntryIsReportedOnceByNameAndItsButtonDoesNothing) {
    Write({{"StoreLink03", "https://store.example.com/store/apps/details?id=com.throttle"},
           {"YT", nullptr},
           {"Email", 42}});
    LoadText(LinkMenu());
    Step();
    EXPECT_EQ(ErrorsNaming("StoreLink03"), 1);
    EXPECT_EQ(ErrorsNaming("YT"), 1);
    EXPECT_EQ(ErrorsNaming("Email"), 1);
    // Together with the three counts above, a total of three shows that the entries left as
    // shipped draw no error.
    EXPECT_EQ(errors.size(), 3u) << ::testing::PrintToString(errors);
    for (const char* name : {"StoreLink03", "YT", "Email"}) {
        events.clear();
        Click(std::string("Canvas/") + name);
        EXPECT_EQ(Opened(events), std::vector<std::string>{}) << name;
    }
    // No events.clear() is needed before this click: the last button clicked was one that must
    // open nothing, so the single address counted next is this button's own.
    Click("Canvas/StoreLink02");  // the others still open
    EXPECT_EQ(Opened(events).size(), 1u);
    // The errors were not cleared after loading, so the same total shows that none of the four
    // clicks added a line.
    EXPECT_EQ(errors.size(), 3u);  // clicks report nothing again
}

// These addresses have the right shape. They are wrong only because they no longer match another
// entry that still has its shipped value, so a check of each entry by itself would let them
// through.
TEST_F(LinkConfig, PairsThatOpenOneTargetMustAgree) {
    Write({{"StoreLink07", "https://store.example.com/store/apps/details?id=com.other.game"},
           {"W", "https://social.example.com/someoneelse/"},
           {"OtherStoreWebLink02", "https://appstore.example.com/gp/product/B0THROT999"}});
    LoadText(LinkMenu());
    Step();
    EXPECT_EQ(ErrorsNaming("StoreLink07"), 1);
    EXPECT_EQ(ErrorsNaming("W"), 1);
    EXPECT_EQ(ErrorsNaming("OtherStoreWebLink02"), 1);
    // The error names the entry that was changed; these two kept their shipped values and must not
    // be blamed.
    EXPECT_EQ(ErrorsNaming("StoreLink01"), 0);
    EXPECT_EQ(ErrorsNaming("F"), 0);
}

// The address is well formed, so the one error can only be about the name. The count is asserted
// first because the next check reads errors[0].
TEST_F(LinkConfig, AnUnknownClassInTheFileIsReported) {
    Write({{"StoreLink99", "https://store.example.com/store/apps/details?id=a.b.c"}});
    LoadText(LinkMenu());
    Step();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("StoreLink99"), std::string::npos);
}

// ------------------------------------------------------------------ the forms

struct FormCase {
    LinkForm form;
    const char* address;
    // True where LinkFormProblem must return an empty string, which is its answer for an address
    // that fits the form.
    bool ok;
};

class LinkForms : public ::testing::TestWithParam<FormCase> {};

// Each FormCase runs as a test of its own, so one wrong answer does not hide the others. Only
// whether there is a problem text is checked, not its wording.
TEST_P(LinkForms, OnlyTheShapeOfTheClassPasses) {
    const FormCase& c = GetParam();
    EXPECT_EQ(LinkFormProblem(c.form, c.address).empty(), c.ok) << c.address;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, LinkForms,
    ::testing::Values(
        FormCase{LinkForm::MainStorePage, "https://store.example.com/store/apps/details?id=com.a.b",
                 true},
        FormCase{LinkForm::MainStorePage, "https://store.example.com/store/apps/details?id=com.a",
                 false},
        FormCase{LinkForm::MainStorePage, "http://store.example.com/store/apps/details?id=com.a.b",
                 false},
        FormCase{LinkForm::MainStorePage,
                 "https://store.example.com/store/apps/details?id=com.a.b;rm -rf ~", false},
        FormCase{LinkForm::MainStorePage,
                 "https://store.example.com/store/apps/details?id=com.a.b&x=$(id)", false},
        FormCase{LinkForm::MainStorePage, "https://Store.Example.com/store/apps/details?id=com.a.b",
                 false},
        FormCase{LinkForm::OtherStoreAppLink, "amzn://apps/android?asin=B0THROT001", true},
        FormCase{LinkForm::OtherStoreAppLink, "amzn://apps/android?asin=B0THROT00", false},
        FormCase{LinkForm::OtherStoreAppLink, "amzn://apps/android?asin=B0THROT001|sh", false},
        FormCase{LinkForm::OtherStoreProductPage, "https://shop.example.com/gp/product/B0THROT001",
                 true},
        FormCase{LinkForm::OtherStoreProductPage, "file:///gp/product/B0THROT001", false},
        FormCase{LinkForm::OtherStoreDeveloperList,
                 "http://shop.example.com/gp/mas/dl/android?asin=B0THROT001&showAll=1", true},
        FormCase{LinkForm::OtherStoreDeveloperList,
                 "https://shop.example.com/gp/mas/dl/android?asin=B0THROT001&showAll=1", false},
        FormCase{LinkForm::Mail, "mailto:hello@throttle.example.com", true},
        FormCase{LinkForm::Mail, "mailto:hello@throttle.example.com?bcc=x@y.example.com", false},
        FormCase{LinkForm::Mail, "mailto:`reboot`@example.com", false},
        // Escaped line breaks would start headers of their own in the mail.
        FormCase{LinkForm::Mail, "mailto:maker%0D%0ABcc%3Aeve@example.com", false},
        FormCase{LinkForm::Mail, "mailto:maker%0Aeve@example.com", false},
        FormCase{LinkForm::Mail, "mailto:maker@example.com%0D%0ABcc:eve@example.com", false},
        FormCase{LinkForm::Mail, "mailto:first.last+games@mail.example.com", true},
        FormCase{LinkForm::SocialPage, "https://social.example.com/throttle", true},
        FormCase{LinkForm::SocialPage, "https://social.example.com/throttle/", false},
        FormCase{LinkForm::SocialPageWithSlash, "https://social.example.com/throttle/", true},
        FormCase{LinkForm::SocialPageWithSlash, "https://social.example.com/throttle", false},
        // "." and ".." are no page: they open the host's other pages.
        FormCase{LinkForm::SocialPage, "https://social.example.com/..", false},
        FormCase{LinkForm::SocialPage, "https://social.example.com/.", false},
        FormCase{LinkForm::SocialPageWithSlash, "https://social.example.com/../", false},
        FormCase{LinkForm::SocialPageWithSlash, "https://social.example.com/./", false},
        FormCase{LinkForm::SocialPage, "https://social.example.com/throttle.game", true},
        FormCase{LinkForm::SocialPage, "https://social.example.com/...", true},
        FormCase{LinkForm::MicroblogProfile, "https://micro.example.com/throttle_game", true},
        FormCase{LinkForm::MicroblogProfile, "https://micro.example.com/throttle game", false},
        FormCase{LinkForm::VideoPlaylist, "https://video.example.com/playlist?list=PL_a-1", true},
        FormCase{LinkForm::VideoPlaylist, "javascript:alert(1)", false},
        FormCase{LinkForm::VideoChannel, "https://video.example.com/channel/UC1?sub_confirmation=1",
                 true},
        FormCase{LinkForm::VideoChannel, "https://video.example.com/channel/UC1", false},
        FormCase{LinkForm::WebSite, "https://throttle.example.com", true},
        FormCase{LinkForm::WebSite, "https://throttle.example.com/admin", false},
        FormCase{LinkForm::WebSite, "https://", false},
        FormCase{LinkForm::WebSite, "https://example.c", false},
        FormCase{LinkForm::WebSite, "https://example", false},
        FormCase{LinkForm::WebSite, "https://a-.example.com", false},
        FormCase{LinkForm::WebSite, "https://a..example.com", false},
        FormCase{LinkForm::WebSite, "https://.example.com", false},
        FormCase{LinkForm::WebSite, "https://example.com.", false},
        FormCase{LinkForm::WebSite, "https://example.c0m", false},
        FormCase{LinkForm::WebSite, "https://x-1.b2.example.com", true},
        FormCase{LinkForm::ShortLink, "https://short.example.com/abc123", true},
        FormCase{LinkForm::ShortLink, "https://short.example.com/abc 123\n", false},
        FormCase{LinkForm::MainStorePage,
                 "https://store.example.com/store/apps/details?id=com.a.1b", false},
        FormCase{LinkForm::MainStorePage, "https://store.example.com/store/apps/details?id=c_1.a.B",
                 true},
        FormCase{LinkForm::OtherStoreAppLink, "amzn://apps/android?asin=B0THROT0012", false}));

// Addresses far longer than any real one (50 KB in the page, the host, the item id or the
// mail box) get a clear answer, read in one pass; a backtracking matcher overflowed the stack
// on them. The answer names the address by its start only.
TEST(LinkFormsLong, AFiftyKilobyteAddressIsAnsweredAndItsErrorLineStaysShort) {
    // The letter a is allowed in a page, a host, a store id and a mail box, so the long run alone
    // is no reason to refuse. In the refused cases built on it, the fault comes after the run, and
    // the matcher has to get through all of it before it can answer.
    const std::string run(50000, 'a');
    const std::string host = "https://" + run + ".example.com";
    struct Case {
        LinkForm form;
        std::string address;
        bool ok;
    } cases[] = {
        {LinkForm::SocialPage, "https://social.example.com/" + run, true},
        {LinkForm::SocialPage, "https://social.example.com/" + run + " ", false},
        {LinkForm::SocialPageWithSlash, "https://social.example.com/" + run + "//", false},
        {LinkForm::WebSite, host, true},
        {LinkForm::WebSite, host + "-", false},
        {LinkForm::Mail, "mailto:" + run + "@example.com", true},
        {LinkForm::Mail, "mailto:" + run + "%0A@example.com", false},
        {LinkForm::ShortLink, host + "/" + run, true},
        {LinkForm::OtherStoreAppLink, "amzn://apps/android?asin=" + std::string(50000, 'B'), false},
        {LinkForm::MainStorePage,
         "https://store.example.com/store/apps/details?id=" + run + "." + run + "." + run, true},
    };
    for (const Case& c : cases) {
        // The trace and the message below are cut as well, so a failing case does not print 50 KB.
        SCOPED_TRACE(c.address.substr(0, 60));
        const std::string problem = LinkFormProblem(c.form, c.address);
        EXPECT_EQ(problem.empty(), c.ok) << problem.substr(0, 200);
        // This holds for accepted addresses too, whose answer is empty. For refused ones it fails
        // as soon as the whole address is copied into the text.
        EXPECT_LT(problem.size(), 300u);
    }
}

}  // namespace
