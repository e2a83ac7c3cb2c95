// Addresses go to the desktop's handler as one argument, never through a shell.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/log.h"
#include "platform/sdl/url_opener.h"

namespace {
namespace fs = std::filesystem;

TEST(UrlOpener, PassesTheAddressAsOneArgumentWithNoShell) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    fs::path dir = fs::temp_directory_path() / ("throttle_url_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path handler = dir / "handler", out = dir / "args", pwn = dir / "pwn",
             pwned = dir / "pwned";
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > " << out.string() << "\n";
    fs::permissions(handler, fs::perms::owner_all);
    // What a shell would run, were the address ever given to one.
    std::ofstream(pwn) << "#!/bin/sh\ntouch " << pwned.string() << "\n";
    fs::permissions(pwn, fs::perms::owner_all);

    // A shell would split this at `&` and `;` and run the script inside `$(...)`. It holds no
    // space, which the address rule refuses.
    const std::string url = "https://example.com/a?b=1&c=$(" + pwn.string() + ");x";
    {
        sdl::UrlOpener opener(handler.string());
        ASSERT_TRUE(opener.Open(url));
        // The handler is a separate process, so its output is polled for, up to 200 times 10 ms,
        // about 2 s.
        for (int i = 0; i < 200 && !fs::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The redirection creates the file before `printf` fills it, so existing does not yet mean
        // written.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream in(out);
    std::string args((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(args, "1|" + url + "|");
    EXPECT_FALSE(fs::exists(pwned));
    fs::remove_all(dir);
}

// The opener keeps the game's address rule whoever calls it: a refused address never
// starts the handler.
TEST(UrlOpener, RefusesWhatTheGamesRuleRefusesWithoutStartingTheHandler) {
    fs::path dir = fs::temp_directory_path() / ("throttle_url_refuse_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path handler = dir / "handler", ran = dir / "ran";
    std::ofstream(handler) << "#!/bin/sh\ntouch " << ran.string() << "\n";
    fs::permissions(handler, fs::perms::owner_all);
    std::vector<std::string> errors;
    // The sink holds `errors` by reference, so it is detached before the vector goes out of scope.
    int sink = engine::Log::AttachSink([&](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::Error) errors.emplace_back(text);
    });
    {
        sdl::UrlOpener opener(handler.string());
        // In turn: another scheme, a space, no host, a mail address with an attachment, and text a
        // handler could take for an option.
        for (const char* url : {"file:///etc/passwd", "https://example.com/a b", "https://",
                                "mailto:a@b.c?attach=/etc/passwd", "-help"})
            EXPECT_FALSE(opener.Open(url)) << url;
    }
    engine::Log::DetachSink(sink);
    // Gives a handler started by mistake time to leave its mark; checking at once could miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(ran));
    EXPECT_EQ(errors.size(), 5u);
    fs::remove_all(dir);
}

TEST(UrlOpener, AMissingHandlerIsOneErrorLine) {
    std::vector<std::string> errors;
    int sink = engine::Log::AttachSink([&](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::Error) errors.emplace_back(text);
    });
    sdl::UrlOpener opener("throttle-no-such-handler");
    EXPECT_FALSE(opener.Open("https://example.com"));
    engine::Log::DetachSink(sink);
    // Stops the test here if the list is empty, since the next line indexes it.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("https://example.com"), std::string::npos);
}

}  // namespace
