// The engine log and the assertion handler.
#include "engine/log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace engine {
namespace {

// Writes log lines to stderr and to attached sinks, and ends the process on a failed assertion.
// One state object, created on first use, holds the sinks, the id counter and the echo switch, and
// its mutex guards them. AttachSink returns the id that DetachSink needs.
struct LogState {
    std::mutex mutex;  // scene files are parsed off the main thread and may log
    std::vector<std::pair<int, Log::Sink>> sinks;
    int nextId = 1;
    bool echo = true;
};

LogState& State() {
    static LogState state;
    return state;
}

}  // namespace

namespace Log {

void Write(LogLevel level, std::string_view line) {
    LogState& s = State();
    std::vector<Sink> sinks;
    {
        std::lock_guard lock(s.mutex);
        if (s.echo) {
            std::fprintf(stderr, "%s %.*s\n", level == LogLevel::Error ? "[error]" : "[info]",
                         static_cast<int>(line.size()), line.data());
        }
        // Sinks are copied under the lock and called after its release, so a sink may itself log
        // or detach without deadlocking. A sink detached meanwhile can still get this line.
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

void AssertFailed(const char* expr, const char* file, int line, std::string_view msg) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s: %.*s\n", file, line, expr,
                 static_cast<int>(msg.size()), msg.data());
    // abort need not flush streams.
    std::fflush(stderr);
    std::abort();
}

}  // namespace engine
