// The engine log: one plain line per message, at two levels, to stderr and to any
// attached sink (tests and the runner's trace attach one). Lines are escaped (EscapeText)
// before anyone sees them.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Error };

// Outside text (a player's name, a file name, an address) made safe for one line of output:
// control characters become visible escapes (`\n`, `\r`, `\t`, `\x1b`, `\x00`, `\u009b`
// for the C1 controls), and so does every byte that is not part of valid UTF-8 (`\xff`).
// The log, the runner's trace and its dump all go through here, so one event is always one
// line, nothing reaches a terminal as a command, and a JSON writer never meets a bad byte.
// With `keepControls`, only the bad bytes are escaped (a JSON string escapes its own
// control characters).
std::string EscapeText(std::string_view text, bool keepControls = false);

namespace Log {

void Write(LogLevel level, std::string_view line);
inline void Info(std::string_view line) {
    Write(LogLevel::Info, line);
}
inline void Error(std::string_view line) {
    Write(LogLevel::Error, line);
}

template <class... Args>
void Info(fmt::format_string<Args...> f, Args&&... args) {
    Write(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void Error(fmt::format_string<Args...> f, Args&&... args) {
    Write(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
}

using Sink = std::function<void(LogLevel, std::string_view)>;
// Attaches a sink until the returned id is detached; sinks see every line in order.
int AttachSink(Sink sink);
void DetachSink(int id);
// Whether lines also go to stderr (default true; the runner turns it off with --quiet).
void SetEcho(bool echo);

}  // namespace Log

// Programmer mistakes: a broken invariant stops the program with a message saying where.
[[noreturn]] void AssertFailed(const char* expr, const char* file, int line, std::string_view msg);

}  // namespace engine

#define ENGINE_ASSERT(cond, msg)                                               \
    do {                                                                       \
        if (!(cond)) ::engine::AssertFailed(#cond, __FILE__, __LINE__, (msg)); \
    } while (0)
