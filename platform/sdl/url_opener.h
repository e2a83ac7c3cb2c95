// Opens outside addresses with the desktop's handler (xdg-open), started with an argument
// vector and never through a shell, so nothing in an address can run a command. It opens
// only what the game's address rule allows (platform/core/url_rule.h), whoever asks.
#pragma once

#include <string>
#include <vector>

namespace sdl {

class UrlOpener {
  public:
    explicit UrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
    ~UrlOpener();
    // Starts `program url`; false (with an error line in the log) when it cannot start.
    bool Open(const std::string& url);

  private:
    void Reap();
    std::string program_;
    std::vector<int> children_;
};

}  // namespace sdl
