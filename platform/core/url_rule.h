// The rule for outside addresses the game may hand to the system's handler, the one place
// it is written: Application::OpenURL and the platform openers (platform/sdl/url_opener.h)
// both apply it, so nothing reaches a handler that the game would refuse.
//
// An address opens when it is one of
//   - a web address, "https://" or "http://", with a host (letters, digits, dots and
//     hyphens, optionally ":port") and no user name in front of it;
//   - "mailto:" with a recipient and, after "?", only the fields to, subject and body, with
//     no escaped line break or other control character ("%0D%0A") outside the body, where a
//     mail program would take it for the start of another header;
//   - the second app store's item link, "amzn://apps/android?asin=" and the item id;
// and every byte is a character an address may hold (RFC 3986: letters, digits and
// -._~:/?#[]@!$&'()*+,;= with % only before two hex digits). Spaces, control bytes, DEL,
// bytes past ASCII and the characters " < > \ ^ ` { | } are refused, not encoded: the game's
// own addresses never need them.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// "" when `url` may be opened; otherwise what is wrong ("it has no host").
std::string UrlProblem(std::string_view url);

}  // namespace engine
