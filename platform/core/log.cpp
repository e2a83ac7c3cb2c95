// The engine log and the assertion handler.
#include "engine/log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace engine {
namespace {

// One mutex guards the three fields below it. Ids start at 1 and are not reused after a sink is
// detached, so a stale id cannot remove a newer sink.
struct LogState {
    std::mutex mutex;  // scene files are parsed off the main thread and may log
    std::vector<std::pair<int, Log::Sink>> sinks;
    int nextId = 1;
    bool echo = true;
};

// The local static is built on the first call, and C++ makes that thread-safe, so logging works
// even from another static's constructor.
LogState& State() {
    static LogState state;
    return state;
}

// The length of the valid UTF-8 sequence at the start of `s` (no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0 when it does not start with one.
size_t Utf8Length(std::string_view s, char32_t& code) {
    // The unsigned cast keeps bytes from 0x80 up from turning negative in the tests below. byte(0)
    // is read at once, so `s` must not be empty.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b = byte(0);
    // The high bits of the lead byte give the length: 0xC3 & 0xE0 is 0xC0, so 2 bytes. A stray
    // continuation byte such as 0x80 fits no pattern and gives 0.
    size_t n = b < 0x80             ? 1
               : (b & 0xE0) == 0xC0 ? 2
               : (b & 0xF0) == 0xE0 ? 3
               : (b & 0xF8) == 0xF0 ? 4
                                    : 0;
    if (n == 0 || n > s.size()) return 0;
    code = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Indexed by length: the smallest code point that needs that many bytes. C0 AF decodes to
    // 0x2F, below 0x80, so it is rejected as overlong.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string EscapeText(std::string_view text, bool keepControls) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t code = 0;
        size_t n = Utf8Length(text, code);
        bool control = code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
        // Tested first because a rejected sequence may leave a partial value in `code`. Only one
        // byte is consumed, so decoding picks up again at the next one.
        if (n == 0) {
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[0]));
            n = 1;
        } else if (!control || keepControls) {
            out.append(text.substr(0, n));
        } else if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code == '\t') {
            out += "\\t";
        } else {
            out += code < 0x80 ? fmt::format("\\x{:02x}", static_cast<unsigned>(code))
                               : fmt::format("\\u{:04x}", static_cast<unsigned>(code));
        }
        text.remove_prefix(n);
    }
    return out;
}

namespace Log {

void Write(LogLevel level, std::string_view raw) {
    const std::string escaped = EscapeText(raw);
    const std::string_view line = escaped;
    LogState& s = State();
    std::vector<Sink> sinks;
    {
        std::lock_guard lock(s.mutex);
        if (s.echo) {
            std::fprintf(stderr, "%s %.*s\n", level == LogLevel::Error ? "[error]" : "[info]",
                         static_cast<int>(line.size()), line.data());
        }
        // The sinks are copied under the lock and called after it is released, so a sink may
        // itself log, attach or detach without deadlocking. A sink detached in between can still
        // get this line.
        for (auto& [id, sink] : s.sinks)
            sinks.push_back(sink);
    }
    for (auto& sink : sinks)
        sink(level, line);
}

int AttachSink(Sink sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.sinks.emplace_back(s.nextId, std::move(sink));
    return s.nextId++;
}

void DetachSink(int id) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.sinks, [id](const auto& p) { return p.first == id; });
}

void SetEcho(bool echo) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.echo = echo;
}

}  // namespace Log

// Prints straight to stderr without the log's mutex or sinks, so it works even if the failing
// thread holds that mutex. The flush comes first because abort need not flush streams.
void AssertFailed(const char* expr, const char* file, int line, std::string_view msg) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s: %.*s\n", file, line, expr,
                 static_cast<int>(msg.size()), msg.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace engine
