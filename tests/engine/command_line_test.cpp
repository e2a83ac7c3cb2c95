// The `throttle` command line from outside: every value it takes is read strictly (a bad one
// is one line and exit 2), the server address in its forms, and outputs that cannot be
// written whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "app/options.h"

namespace {
namespace fs = std::filesystem;

// Runs the built program through the shell, the way a user would, and judges it by its exit code,
// its stderr lines and the files it leaves. Each test gets a fresh temporary folder that is also
// the program's working folder, so relative paths in the arguments land there and vanish
// afterwards. A test may point `content` elsewhere, but must do so before calling Run, which reads
// it while building the command. The address parser is also called directly, without a process.
class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("throttle-cli-" + std::to_string(rd()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The error_code overload does not throw, so a folder that cannot be removed does not fail
        // the test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Runs `throttle` with `arguments` (shell words) in the temp folder; its exit code.
    // Stderr's lines go to `lines`.
    int Run(const std::string& arguments, std::vector<std::string>* lines = nullptr,
            const std::string& before = "") {
        const fs::path err = dir / "stderr.txt";
        // The paths are single-quoted, but `arguments` goes in raw, so the shell still expands its
        // quotes, $(...) and redirections. `before` stands after the cd and right in front of the
        // executable, so a wrapper command there applies to the program alone. Stderr is
        // redirected last and truncated by each run.
        std::string command = "cd '" + dir.string() + "' && " + before + "'" + THROTTLE_EXE +
                              "' --content '" + content.string() + "' --settings '" +
                              (dir / "settings.json").string() + "' " + arguments + " 2>'" +
                              err.string() + "'";
        int status = std::system(command.c_str());
        if (lines) {
            lines->clear();
            std::ifstream in(err);
            for (std::string line; std::getline(in, line);)
                lines->push_back(line);
        }
        // std::system returns a wait status, not an exit code, so it has to be unpacked. A death
        // by signal becomes 128 plus its number, as shells report it: signal 11 gives 139, which
        // no test can mistake for the expected 0 or 2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string Read(const fs::path& file) {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir;
    fs::path content = THROTTLE_TEST_SCENES;
};

// Empty, huge, negative, NaN, infinite, junk after a number: one line naming the option.
TEST_F(CommandLine, EveryBadValueIsOneLineAndExitTwo) {
    // One character past the limit of 32.
    const std::string longName(33, 'x');
    // `says` is a piece of text the error line must contain. Several rows sit just past an edge:
    // 18446744073709551616 is 2^64, one more than a 64-bit unsigned number holds, and 65536 is one
    // past the last port. The doubled backslashes leave \n and \377 for the shell's printf, which
    // turns them into a real newline and the byte 0xFF, which never occurs in UTF-8.
    const struct {
        std::string arguments, says;
    } cases[] = {
        {"--frames ''", "--frames"},
        {"--frames 0", "--frames"},
        {"--frames -5", "--frames"},
        {"--frames 1e30", "--frames"},
        {"--frames 99999999999999999999", "--frames"},
        {"--frames 10x", "--frames"},
        {"--frames ' 5'", "--frames"},
        {"--frames 1 --dt nan", "--dt"},
        {"--frames 1 --dt inf", "--dt"},
        {"--frames 1 --dt -0.02", "--dt"},
        {"--frames 1 --dt 0", "--dt"},
        {"--frames 1 --dt 0.02s", "--dt"},
        {"--frames 1 --dt 1e400", "--dt"},
        {"--frames 1 --dpi nan", "--dpi"},
        {"--frames 1 --dpi -inf", "--dpi"},
        {"--frames 1 --dpi 1e30", "--dpi"},
        {"--frames 1 --seed -1", "--seed"},
        {"--frames 1 --seed 18446744073709551616", "--seed"},
        {"--frames 1 --seed 0x10", "--seed"},
        {"--frames 1 --seed 1.5", "--seed"},
        {"--frames 1 --dump - --dump-frame nan", "--dump-frame"},
        {"--frames 1 --server --port 65536", "--port"},
        {"--frames 1 --server --port -1", "--port"},
        {"--frames 1 --server --port 7777x", "--port"},
        {"--frames 1 --scene ''", "--scene"},
        {"--frames 1 --trace ''", "--trace"},
        {"--frames 1 --connect ''", "--connect"},
        {"--frames 1 --connect '[::1'", "needs its ]"},
        {"--frames 1 --connect '[::1]x'", "comes :PORT or nothing"},
        {"--frames 1 --connect 'host:0'", "the port must be 1 to 65535"},
        {"--frames 1 --connect 'a b'", "may not hold spaces"},
        {"--frames 1 --connect a --name " + longName, "at most 32 characters"},
        {"--frames 1 --connect a --name \"$(printf 'Eve\\n[info] x')\"", "control characters"},
        {"--frames 1 --connect a --name \"$(printf 'Zo\\377')\"", "not UTF-8"},
        {"--frames 1 --screenshot 1000000001:x.png", "FRAME from 1 to 1000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::vector<std::string> lines;
        EXPECT_EQ(Run("--headless " + c.arguments, &lines), 2);
        // An ASSERT, because the checks below index lines[0]; a wrong count therefore ends the
        // whole test, not just this row.
        ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines[0] + " / " + lines.back());
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(lines[0].rfind("throttle: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
    }
    // The edges of the ranges are taken.
    for (const char* fine :
         {"--seed 18446744073709551615 --dt 0.0001", "--seed 0 --dpi 2000", "--dt 0.3333333333"}) {
        SCOPED_TRACE(fine);
        EXPECT_EQ(Run(std::string("--headless --frames 1 ") + fine), 0);
    }
}

// A port of -1 in an accepted row means the text named none. Without brackets, a text with several
// colons is a host as a whole: "::1" is not host ":" with port 1.
TEST(ServerAddress, HostsPortsAndIpv6Literals) {
    const struct {
        const char* text;
        const char* host;  // null: refused
        int port;
    } cases[] = {
        {"example.org", "example.org", -1},
        {"example.org:7777", "example.org", 7777},
        {"10.0.0.2:1", "10.0.0.2", 1},
        {"[::1]:7777", "::1", 7777},
        {"[::1]", "::1", -1},
        {"::1", "::1", -1},
        {"fe80::1%eth0", "fe80::1%eth0", -1},
        {"", nullptr, 0},
        {":7777", nullptr, 0},
        {"host:", nullptr, 0},
        {"host:65536", nullptr, 0},
        {"host:+80", nullptr, 0},
        {"[]:7777", nullptr, 0},
        {"[host]:7777", nullptr, 0},
        {"[::1]:", nullptr, 0},
        {"[::1]7777", nullptr, 0},
        {"ho\nst", nullptr, 0},
    };
    for (const auto& c : cases) {
        // Neither starting value occurs in an accepted row, so the parser must write both the host
        // and the port, even when the port is just -1. For refused rows only the message is
        // checked.
        std::string host = "unchanged";
        int port = 0;
        std::string problem = throttle::ParseServerAddress(c.text, host, port);
        if (!c.host) {
            EXPECT_NE(problem, "") << c.text;
            continue;
        }
        EXPECT_EQ(problem, "") << c.text;
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
    std::string host;
    int port = 0;
    // A DNS name has at most 253 characters in text form, so 254 is the first length too many.
    EXPECT_NE(throttle::ParseServerAddress(std::string(254, 'a'), host, port), "");
}

TEST_F(CommandLine, AnOutputMayNotBeAnotherOutputNorAnInputOfTheRun) {
    const std::string level = R"({"objects": [{"name": "Kept"}]})";
    std::ofstream(dir / "level.json") << level;
    // The second row spells the same file differently, so comparing the option texts alone would
    // not catch it.
    const char* cases[] = {
        "--trace same.jsonl --dump same.jsonl",
        "--trace same.jsonl --dump ./same.jsonl",
        "--scene-file level.json --trace level.json",
        "--scene-file level.json --dump level.json",
    };
    for (const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        std::vector<std::string> lines;
        EXPECT_EQ(Run(std::string("--headless --frames 2 ") + arguments, &lines), 2);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("throttle: ", 0), 0u) << lines[0];
    }
    EXPECT_EQ(Read(dir / "level.json"), level) << "the level was written over";
    // The refusal has to come before any output is opened, or an empty file would be left here.
    EXPECT_FALSE(fs::exists(dir / "same.jsonl"));
}

// A full disk under the trace or the dump is exit 2 with a line, never exit 0.
TEST_F(CommandLine, AFullDiskIsAnError) {
    // On Linux every write to /dev/full fails with "no space left", which stands in for a full
    // disk.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (const char* arguments : {"--trace -", "--dump -"}) {
        SCOPED_TRACE(arguments);
        std::vector<std::string> lines;
        // This redirects stdout only; Run adds its own stderr redirection after it, so the error
        // line is still captured.
        EXPECT_EQ(Run(std::string("--headless --frames 5 ") + arguments + " >/dev/full", &lines),
                  2);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("No space left on device"), std::string::npos) << lines.back();
    }
}

TEST_F(CommandLine, AMissingContentFolderOrAnEmptyBuildListIsOneLineAndExitTwo) {
    content = dir / "no-such-folder";
    std::vector<std::string> missing;
    EXPECT_EQ(Run("--headless --frames 2", &missing), 2);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0], "throttle: there is no content folder " + content.string());

    fs::create_directories(dir / "content");
    std::ofstream(dir / "content" / "build.json") << R"({"scenes": []})";
    content = dir / "content";
    std::vector<std::string> lines;
    EXPECT_EQ(Run("--headless --frames 2", &lines), 2);
    // Other lines may appear too, but exactly one may mention build.json, so the same problem is
    // not reported twice.
    int about = 0;
    for (const std::string& line : lines)
        about += line.find("build.json") != std::string::npos;
    EXPECT_EQ(about, 1) << (lines.empty() ? "" : lines.back());
    EXPECT_NE(lines.back().find("\"scenes\" is empty"), std::string::npos) << lines.back();
}

// A port below 1024 without the privilege says so, not "another server".
TEST_F(CommandLine, APrivilegedPortSaysItNeedsPrivileges) {
    std::string before;
    // Root may bind any port, so the program is run as the unprivileged user 65534 to provoke the
    // refusal.
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
        std::ifstream start("/proc/sys/net/ipv4/ip_unprivileged_port_start");
        int first = 1024;
        // If the file cannot be opened, `first` keeps 1024, the usual limit. A limit of 80 or
        // lower leaves port 80 open to everyone, and there would be no refusal to test.
        if (start >> first; first <= 80) GTEST_SKIP() << "port 80 needs no privilege here";
        before = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        // The folder was created by root; the other user needs access to it as working folder and
        // for settings.json.
        fs::permissions(dir, fs::perms::all, fs::perm_options::add);
    }
    content = THROTTLE_CONTENT_DIR;  // the game's, with its networked scene
    std::vector<std::string> lines;
    EXPECT_EQ(Run("--server --port 80 --frames 3", &lines, before), 2);
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    EXPECT_NE(all.find("cannot listen on port 80 (it needs privileges"), std::string::npos) << all;
    EXPECT_EQ(all.find("another server"), std::string::npos) << all;
}

// The status file: replaced through a temporary file of its own (a link in its place is
// replaced, the file it names left alone); one that cannot be written stops the start.
TEST_F(CommandLine, AServersStatusFileIsCheckedAndNeverFollowsALink) {
    content = THROTTLE_CONTENT_DIR;
    std::ofstream(dir / "victim") << "keep";
    // Both links lead to `victim`, so a write through either one would change its "keep".
    fs::create_symlink(dir / "victim", dir / "status.json");
    fs::create_symlink(dir / "victim", dir / "status.json.tmp");  // a fixed name is no temporary
    EXPECT_EQ(Run("--server --port 0 --frames 3 --status-file status.json"), 0);
    EXPECT_EQ(Read(dir / "victim"), "keep");
    // symlink_status looks at the entry itself. Plain status would follow a surviving link to
    // `victim` and report a regular file as well.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "status.json")));
    EXPECT_NE(Read(dir / "status.json").find("\"stopped\""), std::string::npos);
    std::vector<std::string> leftovers;
    // The trailing dot in the prefix leaves out status.json itself, and the link planted above is
    // excepted by name; anything else is a temporary file left behind.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("status.json.", 0) == 0 &&
            e.path().filename() != "status.json.tmp")
            leftovers.push_back(e.path().filename().string());
    EXPECT_TRUE(leftovers.empty()) << leftovers[0];

    std::vector<std::string> lines;
    // The parent folder does not exist, so no file can be created there.
    EXPECT_EQ(Run("--server --port 0 --frames 3 --status-file no/such/status.json", &lines), 2);
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    EXPECT_NE(all.find("the status file no/such/status.json cannot be written"), std::string::npos)
        << all;
}

}  // namespace
