// The address rule: what the game hands to the system's handler, and what it refuses.
#include <gtest/gtest.h>

#include "platform/core/url_rule.h"

namespace {

// Runs each address in the table through UrlProblem, whose answer is an empty string for an
// address that may open and a reason for one that is refused. Rows close to each other mark where
// the rule turns: an escaped line break (%0D%0A) is refused among the recipients and in the
// subject, yet accepted in the body.
TEST(UrlRule, OpensTheGamesFormsAndRefusesEverythingElse) {
    struct Case {
        // A std::string because one row holds a NUL byte: its explicit length of 21 keeps the 20
        // characters up to the last slash plus the NUL. Built from a plain C string, the address
        // would end before the byte under test.
        std::string url;
        // Otherwise a part of the expected reason, so a short piece such as "only http, https"
        // also matches the full sentence that the first scheme row spells out. It must not be
        // null, since the loop reads its first character.
        const char* problem;  // "" when it opens
    } cases[] = {
        // The forms the link buttons use.
        {"https://store.example.com/store/apps/details?id=com.maker.game", ""},
        {"http://www.example.com/gp/mas/dl/android?asin=B00ABCDEFG&showAll=1", ""},
        {"amzn://apps/android?asin=B00ABCDEFG", ""},
        {"mailto:maker@example.com", ""},
        {"mailto:maker@example.com?subject=Hi%20there&body=Great%20game", ""},
        {"mailto:?to=maker@example.com", ""},
        {"https://video.example.com/channel/UC_x-1?sub_confirmation=1", ""},
        {"https://example.com:8443/a#top", ""},
        {"https://example.com/a?b=1&c=$(x);y", ""},  // odd but harmless: no shell sees it
        // Schemes.
        {"file:///etc/passwd", "only http, https, mailto and store-app addresses open"},
        {"javascript:alert(1)", "only http, https"},
        {"HTTPS://example.com", "only http, https"},
        {"amzn://apps/android?asin=", "a store-app link is"},
        {"amzn://apps/android?asin=B00&x=1", "a store-app link is"},
        {"amzn://other", "only http, https"},
        // Characters.
        {"https://example.com/a b", "it holds a space"},
        {"https://example.com/\x7f", "it holds a control character"},
        {"https://example.com/\n", "it holds a control character"},
        {std::string("https://example.com/\0x", 21), "it holds a control character"},
        {"https://example.com/caf\xc3\xa9", "it holds a byte past ASCII"},
        {"https://example.com/a|b", "it holds '|'"},
        {"https://example.com/`id`", "it holds '`'"},
        {"https://example.com/\"", "it holds '\"'"},
        {"https://example.com/%zz", "a % is not followed by two hex digits"},
        {"https://example.com/%4", "a % is not followed by two hex digits"},
        // Web addresses.
        {"https://", "it has no host"},
        {"https:///path", "it has no host"},
        {"http://?q=1", "it has no host"},
        {"https://:80/", "it has no host"},
        {"https://user@example.com/", "a user name before the host is not opened"},
        {"https://good.com@evil.com/", "a user name before the host"},
        {"https://-x.com/", "its host is not a host name"},
        {"https://[::1]/", "its host is not a host name"},
        {"https://example.com:99999/", "its port is not a port"},
        {"https://example.com:/", "its port is not a port"},
        // Mail.
        {"mailto:", "a mail address needs a recipient"},
        {"mailto:?subject=Hi", "a mail address needs a recipient"},
        {"mailto:a@b.c?cc=x@y.z", "only the fields to, subject and body"},
        {"mailto:a@b.c?attach=/etc/passwd", "only the fields to, subject and body"},
        {"mailto:a@b.c?subject", "only the fields to, subject and body"},
        {"mailto:a@b.c?subject=x&", "only the fields to, subject and body"},
        {"mailto:a@b.c#x", "a mail address has no '#' part"},
        {"mailto:maker%0D%0ABcc%3Aeve@example.com", "recipients hold no escaped line break"},
        {"mailto:maker@example.com%0a", "recipients hold no escaped line break"},
        {"mailto:maker%7F@example.com", "recipients hold no escaped line break"},
        {"mailto:?to=maker@example.com%0D%0ABcc:eve@example.com", "recipients and subject hold no"},
        {"mailto:a@b.c?subject=Hi%0D%0ABcc:eve@example.com", "recipients and subject hold no"},
        {"mailto:a@b.c?subject=100%25%20fun&body=Line%20one%0D%0ALine%20two", ""},
        {"mailto:a%2Bb@example.com", ""},
    };
    // EXPECT rather than ASSERT in the body lets the remaining rows run after one fails.
    for (const Case& c : cases) {
        std::string problem = engine::UrlProblem(c.url);
        // Rows that open need their own branch: find("") succeeds at position 0 in any string, so
        // the substring check below would pass even for a refused address.
        if (!*c.problem) {
            EXPECT_EQ(problem, "") << c.url;
        } else {
            // An address that opens by mistake fails here too, because a non-empty piece is not
            // found in an empty answer.
            EXPECT_NE(problem.find(c.problem), std::string::npos)
                << c.url << "\n  wanted: " << c.problem << "\n  got: " << problem;
        }
    }
}

}  // namespace
