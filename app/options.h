// The command line's values read strictly: numbers in decimal with nothing around them and
// within a range (never NaN or an infinity), the networked roles and the server address.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/runner.h"

namespace throttle {

// The most frames a run (or a screenshot's frame) may name: over 190 days at 60 frames a
// second.
inline constexpr int64_t kMaxFrames = 1'000'000'000;

// `text` as a number from `least` to `most`: decimal digits (a sign only for signed types,
// a point and an exponent only for floating types) and nothing else, finite. False for
// anything else ("", "12x", " 5", "0x10", "nan", "inf", "1e400", a value past the range).
template <class T>
bool ParseNumber(std::string_view text, T least, T most, T& out) {
    static_assert(std::is_arithmetic_v<T>);
    if (text.empty() || text[0] == '+' || (std::is_unsigned_v<T> && text[0] == '-')) return false;
    T value{};
    const char* end = text.data() + text.size();
    std::from_chars_result r;
    if constexpr (std::is_floating_point_v<T>)
        r = std::from_chars(text.data(), end, value, std::chars_format::general);
    else
        r = std::from_chars(text.data(), end, value, 10);
    if (r.ec != std::errc() || r.ptr != end) return false;
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(value)) return false;
    if (!(value >= least && value <= most)) return false;
    out = value;
    return true;
}

// The server --connect names: HOST, HOST:PORT, an IPv6 address in brackets with or without
// a port ("[::1]", "[::1]:7777"), or a bare IPv6 address ("::1": two colons or more, so no
// port). `port` is -1 when none was given. Returns what is wrong, or "".
std::string ParseServerAddress(std::string_view text, std::string& host, int& port);

// Fills `options.network` from --server, --host, --connect HOST[:PORT] (`connect` null when
// not given) and --port (-1 when not given), and starts those in the networked scene unless
// a scene was named. Returns what is wrong with the combination, or "".
std::string ParseNetworkOptions(bool server, bool host, const std::string* connect, int port,
                                RunOptions& options);

}  // namespace throttle
