// The engine log: one plain line per message, at two levels, to stderr and to any
// attached sink (tests and the runner's trace attach one).
#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Error };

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
