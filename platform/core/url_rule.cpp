// The address rule.
#include "platform/core/url_rule.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace engine {
namespace {

bool Hex(char c) {
    // The cast matters: a negative char passed to isxdigit is undefined behaviour.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Every byte one an address may hold, and each % starting an escape.
std::string CharacterProblem(std::string_view url) {
    // The % is in the list so that it gets past the lookup; whether it starts a proper escape is
    // checked separately.
    static constexpr std::string_view kAllowed =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
        "-._~:/?#[]@!$&'()*+,;=%";
    for (size_t i = 0; i < url.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c == ' ') return "it holds a space";
        if (c < 0x20 || c == 0x7f) return "it holds a control character";
        if (c >= 0x80) return "it holds a byte past ASCII (write it as %XX)";
        if (kAllowed.find(static_cast<char>(c)) == std::string_view::npos)
            return std::string("it holds '") + static_cast<char>(c) + "', which no address holds";
        // The length is tested first, so the two characters after the % are read only when they
        // exist. An address ending in "%4" is refused here.
        if (c == '%' && (i + 2 >= url.size() || !Hex(url[i + 1]) || !Hex(url[i + 2])))
            return "a % is not followed by two hex digits";
    }
    return "";
}

std::string WebProblem(std::string_view rest) {
    // The authority ends at the first of / ? #, or runs to the end. "host:8080/a?b" gives the
    // authority "host:8080", the host "host" and the port "8080". An @ further along, in the path
    // or query, is therefore no user name.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos)
        return "a user name before the host is not opened";
    std::string_view host = authority.substr(0, authority.find(':'));
    if (host.empty()) return "it has no host";
    bool hostChars = std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
    });
    // front() relies on the empty host having been refused above. Bracketed IPv6 hosts fail here
    // too, as brackets are not among the host characters.
    if (!hostChars || host.front() == '.' || host.front() == '-')
        return "its host is not a host name";
    // A host shorter than the authority means a colon was found. A colon with nothing after it
    // leaves an empty port, which is refused.
    if (host.size() < authority.size()) {
        std::string_view port = authority.substr(host.size() + 1);
        bool digits =
            !port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            });
        // At most five digits reach stoi, so it cannot overflow; a port such as 70000 is then
        // turned away by value.
        if (!digits || std::stoi(std::string(port)) > 65535) return "its port is not a port";
    }
    return "";
}

// An escaped control character ("%0D%0A"): in a recipient or the subject a mail program
// would read it as the end of that header and the start of another ("Bcc: ...").
bool EscapedControl(std::string_view s) {
    for (size_t i = s.find('%'); i != std::string_view::npos && i + 2 < s.size();
         i = s.find('%', i + 1)) {
        const int high = std::tolower(static_cast<unsigned char>(s[i + 1]));
        const char low = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i + 2])));
        // A first digit of 0 or 1 covers the bytes 00 to 1F, and 7F is DEL. Lower-casing makes %7F
        // and %7f alike.
        if (high == '0' || high == '1' || (high == '7' && low == 'f')) return true;
    }
    return false;
}

std::string MailProblem(std::string_view rest) {
    if (rest.find('#') != std::string_view::npos) return "a mail address has no '#' part";
    size_t q = rest.find('?');
    if (EscapedControl(rest.substr(0, q)))
        return "a mail address's recipients hold no escaped line break or control character";
    // Something must stand before the question mark. With none, q is npos and only an empty rest
    // counts as no recipient.
    bool recipient = q != 0 && !rest.empty();
    if (q != std::string_view::npos) {
        std::string_view fields = rest.substr(q + 1);
        while (true) {
            std::string_view field = fields.substr(0, fields.find('&'));
            std::string name(field.substr(0, field.find('=')));
            // Field names match in any case, so "Subject" passes as "subject".
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (field.find('=') == std::string_view::npos ||
                (name != "to" && name != "subject" && name != "body"))
                return "a mail address takes only the fields to, subject and body";
            if (name != "body" && EscapedControl(field))
                return "a mail address's recipients and subject hold no escaped line break or "
                       "control character";
            // "to=" is three characters, so only a longer field names someone. This lets an
            // address that starts with the question mark pass when its recipient is in a to field.
            recipient |= name == "to" && field.size() > 3;
            // A field as long as what is left is the last one. Otherwise it goes together with its
            // &: "to=a&body=b" loses five characters and "body=b" remains. A trailing & leaves an
            // empty field, which is refused for having no equals sign.
            if (field.size() == fields.size()) break;
            fields.remove_prefix(field.size() + 1);
        }
    }
    return recipient ? "" : "a mail address needs a recipient";
}

std::string StoreAppProblem(std::string_view id) {
    // Letters and digits alone, so no further query field can follow the id.
    bool ok = !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c));
    });
    return ok ? "" : "a store-app link is \"amzn://apps/android?asin=\" and an item id";
}

}  // namespace

std::string UrlProblem(std::string_view url) {
    // Runs before the scheme rules, which count on it: EscapedControl takes each % to be followed
    // by two hex digits.
    if (std::string p = CharacterProblem(url); !p.empty()) return p;
    auto after = [&](std::string_view prefix) -> std::optional<std::string_view> {
        if (url.substr(0, prefix.size()) != prefix) return std::nullopt;
        return url.substr(prefix.size());
    };
    if (auto rest = after("https://")) return WebProblem(*rest);
    if (auto rest = after("http://")) return WebProblem(*rest);
    if (auto rest = after("mailto:")) return MailProblem(*rest);
    if (auto rest = after("amzn://apps/android?asin=")) return StoreAppProblem(*rest);
    // An empty address has no bad character and ends up here as well.
    return "only http, https, mailto and store-app addresses open";
}

}  // namespace engine
