// xdg-open through posix_spawnp.
#include "platform/sdl/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

#include "engine/log.h"
#include "platform/core/url_rule.h"

// Checks an address against the game's rule, starts the desktop's handler without waiting for it
// and keeps its process id; Open and the destructor collect handlers that have ended.
extern char** environ;

namespace sdl {

UrlOpener::~UrlOpener() {
    Reap();
}

bool UrlOpener::Open(const std::string& url) {
    Reap();
    if (std::string problem = engine::UrlProblem(url); !problem.empty()) {
        engine::Log::Error("refused to open \"{}\": {}", url, problem);
        return false;
    }
    std::string program = program_, address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    // posix_spawnp hands back the error number itself, so errno is not read.
    if (rc != 0) {
        engine::Log::Error("cannot start {} to open {}: {}", program_, url, std::strerror(rc));
        return false;
    }
    children_.push_back(pid);
    return true;
}

// Collects handlers that have finished, so none lingers as a zombie.
void UrlOpener::Reap() {
    // waitpid gives 0 for a handler still running, which stays listed; a finished or unknown one
    // is dropped.
    std::erase_if(children_, [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace sdl
