// Whole networked games of several `throttle` processes on loopback: a dedicated server
// and its clients, a host and its client, in the game's own networked scene; and what the
// command line refuses. Every server takes a free port (--port 0) and says which in its
// trace, so parallel runs never meet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "tests/engine/run_fixture.h"

// The test's own environment, passed on unchanged to every spawned process. POSIX leaves it to the
// program to declare this variable.
extern char** environ;

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// One `throttle` process with its output in files.
class Process {
  public:
    // Takes `args` by value because the program's path goes in front as argv[0]. The argv pointers
    // lead into these strings, so `args` must not change between the loop and the spawn;
    // afterwards the child has its own copy.
    Process(std::vector<std::string> args, const fs::path& log) {
        args.insert(args.begin(), THROTTLE_EXE);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // Comes after the open, so stderr joins stdout in the same file. Both share one file
        // offset, so neither overwrites the other's lines.
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        EXPECT_EQ(posix_spawn(&pid_, THROTTLE_EXE, &files, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
    }
    ~Process() {
        // Runs also when a failed ASSERT leaves the test early, so no server outlives its test. A
        // process already reaped by Wait is left alone, as its pid may belong to another by then;
        // the waitpid after SIGKILL keeps a zombie from remaining.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void Signal(int sig) { kill(pid_, sig); }
    // The exit code; -1 when it has not ended within `limit`.
    int Wait(std::chrono::milliseconds limit = 20s) {
        // Asks every 10 ms without blocking, so a hung process costs the test `limit` and no more.
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // From here the pid is no longer ours: this flag keeps the destructor from
                // signalling it.
                exited_ = true;
                // Death by a signal is told apart as a shell does it: an unhandled SIGTERM (15)
                // gives 143, so a test that expects 0 fails on it.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        // The process still runs; the destructor ends it.
        return -1;
    }

  private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

// Reads a trace of one JSON object per line, possibly while its process is still writing: a line
// that does not end in a brace is taken as half written and skipped. A file that does not exist
// yet gives an empty list, which lets ListeningPort poll from the start.
std::vector<json> Lines(const fs::path& file) {
    std::vector<json> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.back() == '}') out.push_back(json::parse(line));
    return out;
}

// A missing file reads as an empty string, so this can go into any failure message.
std::string Text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The SetupLocalPlayer objects of a dump: their name, whether local, the label's text.
struct Seen {
    std::string path, name, label;
    bool local = false;
    json position;
};

// Joins three places in the dump for each player: the name from the SetupLocalPlayer component,
// `local` from the NetworkIdentity on the same object, and the label from the TextMesh of the
// object whose path is the car's plus "/Name Tag". Without an identity or a tag, `local` stays
// false and the label empty, and the tests' comparisons then fail.
std::vector<Seen> Players(const json& dump) {
    std::vector<Seen> out;
    for (const json& o : dump["objects"])
        for (const json& c : o["components"])
            if (c["type"] == "SetupLocalPlayer") {
                Seen s;
                s.path = o["path"];
                s.name = c["fields"]["pname"];
                s.position = o["position"];
                for (const json& id : o["components"])
                    if (id["type"] == "NetworkIdentity") s.local = id["isLocalPlayer"];
                for (const json& tag : dump["objects"])
                    if (tag["path"] == s.path + "/Name Tag")
                        for (const json& t : tag["components"])
                            if (t["type"] == "TextMesh") s.label = t["fields"]["text"];
                out.push_back(s);
            }
    return out;
}

// The pointer leads into `players`, so that vector must outlive it. Null when nobody has the name;
// the first match when several do.
const Seen* Named(const std::vector<Seen>& players, const std::string& name) {
    for (const Seen& s : players)
        if (s.name == name) return &s;
    return nullptr;
}

class GamesTest : public testing_support::RunTest {
  protected:
    fs::path File(const std::string& name) const { return dir / name; }
    // Every file a process uses is named after `who`, so processes of one test need different
    // names or they would write over each other's trace and settings.
    std::vector<std::string> Common(const std::string& who) const {
        return {"--content",  THROTTLE_CONTENT_DIR,
                "--settings", (dir / (who + ".settings")).string(),
                "--trace",    File(who + ".jsonl").string()};
    }
    // A dedicated server on a free port; returns the port from its trace (0 if none came).
    int StartServer(std::unique_ptr<Process>& server) {
        // The process goes out through `server`, whose owner keeps it running: it is killed when
        // that pointer is reset or leaves scope. It is set even when the port comes back as 0, so
        // the caller can still show the log.
        std::vector<std::string> args = Common("server");
        args.insert(args.end(), {"--server", "--port", "0"});
        server = std::make_unique<Process>(args, File("server.log"));
        return ListeningPort("server");
    }
    int ListeningPort(const std::string& who) const {
        // Each pass reads the whole trace again, because the event appears at an unknown moment
        // after the spawn. Callers assert that the port is above 0 before they build an address
        // from it.
        for (int i = 0; i < 1500; ++i) {  // 15 s: a busy machine starts a process slowly
            for (const json& e : Lines(File(who + ".jsonl")))
                if (e["event"] == "net_listen") return e["port"];
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }
    std::unique_ptr<Process> Player(const std::string& who, std::vector<std::string> how,
                                    int frames, const std::string& input = "") {
        // The input script is written to disk before the process starts. The dump named here is
        // what DumpOf reads, so call that only after Wait has seen the process end; parsing an
        // absent or partial dump throws.
        std::vector<std::string> args = Common(who);
        args.insert(args.end(), {"--headless", "--frames", std::to_string(frames), "--name", who,
                                 "--dump", File(who + ".json").string()});
        args.insert(args.end(), how.begin(), how.end());
        if (!input.empty())
            args.insert(args.end(), {"--input", Write(who + ".input", input).string()});
        return std::make_unique<Process>(args, File(who + ".log"));
    }
    json DumpOf(const std::string& who) const { return json::parse(Text(File(who + ".json"))); }
};

// Clears the field (a name of up to 8 letters), types `name` and presses "Change". The
// field and the button are at (25, h - 40) and (130, h - 40) in GUI pixels, twice that on
// the game's 720-pixel screen (the GUI's scale there): their middles are at (150, 50) and
// (340, 50) from the screen's lower left.
std::string Rename(int frame, const std::string& name) {
    // Rename(180, ...) clicks the field at frame 180, sends backspace at 181 to 188, types at 190
    // and clicks the button at 192. The name enters the JSON unescaped, so it must hold no quotes
    // or backslashes.
    std::string s = "{\"frame\": " + std::to_string(frame) + ", \"click\": [150, 50]}\n";
    for (int i = 1; i <= 8; ++i)
        s += "{\"frame\": " + std::to_string(frame + i) + ", \"press\": \"backspace\"}\n";
    s += "{\"frame\": " + std::to_string(frame + 10) + ", \"text\": \"" + name + "\"}\n";
    s += "{\"frame\": " + std::to_string(frame + 12) + ", \"click\": [340, 50]}\n";
    return s;
}

TEST_F(GamesTest, AServerAndThreeClientsEachSeeEveryCarAndOnesRename) {
    std::unique_ptr<Process> server;
    int port = StartServer(server);
    ASSERT_GT(port, 0) << Text(File("server.log"));
    std::string at = "127.0.0.1:" + std::to_string(port);
    // Ann renames herself three seconds in. Everyone plays eight seconds and looks at six,
    // when all have joined and none has left, even if one started a second late.
    std::vector<std::string> join = {"--connect", at, "--dump-frame", "360"};
    auto ann = Player("Ann", join, 480, Rename(180, "Annika"));
    auto bob = Player("Bob", join, 480);
    auto cy = Player("Cy", join, 480);
    EXPECT_EQ(ann->Wait(), 0) << Text(File("Ann.log"));
    EXPECT_EQ(bob->Wait(), 0) << Text(File("Bob.log"));
    EXPECT_EQ(cy->Wait(), 0) << Text(File("Cy.log"));
    server->Signal(SIGTERM);
    EXPECT_EQ(server->Wait(), 0) << Text(File("server.log"));

    for (const std::string who : {"Ann", "Bob", "Cy"}) {
        SCOPED_TRACE(who + "'s log:\n" + Text(File(who + ".log")) + "the server's log:\n" +
                     Text(File("server.log")));
        const json dump = DumpOf(who);
        std::vector<Seen> players = Players(dump);
        std::string names;
        for (const Seen& p : players)
            names += " \"" + p.name + "\"";
        ASSERT_EQ(players.size(), 3u) << names;
        for (const std::string name : {"Annika", "Bob", "Cy"}) {
            const Seen* p = Named(players, name);
            ASSERT_TRUE(p) << name << " is not among" << names;
            EXPECT_EQ(p->label, name);  // each car shows its owner's name
            EXPECT_EQ(p->local, name == (who == "Ann" ? "Annika" : who));
        }
        // The follow camera is behind this peer's own car, not at its start.
        const Seen* mine = Named(players, who == "Ann" ? "Annika" : who);
        json camera;
        for (const json& o : dump["objects"])
            if (o["path"] == "Main Camera") camera = o["position"];
        float dx = camera[0].get<float>() - mine->position[0].get<float>();
        float dz = camera[2].get<float>() - mine->position[2].get<float>();
        EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 7.0f, 1.0f);
    }
    // The server's trace says who is who: each spawn with the player's name, and the rename.
    bool renamed = false, renameTraced = false;
    std::multiset<std::string> spawned;
    for (const json& e : Lines(File("server.jsonl"))) {
        renamed = renamed || (e["event"] == "net_command" && e["command"] == "CmdChangeName");
        renameTraced = renameTraced || (e["event"] == "net_rename" && e["name"] == "Annika");
        if (e["event"] == "net_spawn") spawned.insert(e["name"].get<std::string>());
    }
    EXPECT_TRUE(renamed);
    EXPECT_TRUE(renameTraced);
    EXPECT_EQ(spawned, (std::multiset<std::string>{"Ann", "Bob", "Cy"}));
    // So does each client's, for the cars it was sent.
    bool bobHeard = false;
    for (const json& e : Lines(File("Bob.jsonl")))
        bobHeard = bobHeard || (e["event"] == "net_rename" && e["name"] == "Annika");
    EXPECT_TRUE(bobHeard);
    EXPECT_EQ(Text(File("server.log")).find("[error]"), std::string::npos)
        << Text(File("server.log"));
}

TEST_F(GamesTest, AHostsTypingReachesItsClientAndTheHostSendsNoCommand) {
    // There are no backspaces in this script: the click puts the cursor in the field and "!" is
    // added to the name already there, so "Hal" becomes "Hal!" when the button is clicked at frame
    // 70.
    std::vector<std::string> args = {"--host", "--port", "0"};
    std::string typing =
        "{\"frame\": 60, \"click\": [150, 50]}\n{\"frame\": 61, \"text\": \"!\"}\n"
        "{\"frame\": 70, \"click\": [340, 50]}\n";
    // The host runs for 330 frames, about 5.5 seconds. The guest starts once the host listens and
    // needs 180 frames, so it can finish while the host still plays.
    auto host = Player("Hal", args, 330, typing);
    int port = ListeningPort("Hal");
    ASSERT_GT(port, 0) << Text(File("Hal.log"));
    // Gus looks at frame 150, long before the host's run ends, however late he started.
    auto guest = Player(
        "Gus", {"--connect", "127.0.0.1:" + std::to_string(port), "--dump-frame", "150"}, 180);
    EXPECT_EQ(guest->Wait(), 0) << Text(File("Gus.log"));
    EXPECT_EQ(host->Wait(), 0) << Text(File("Hal.log"));
    std::vector<Seen> seen = Players(DumpOf("Gus"));
    // The host's own car and the guest's: unlike a dedicated server, a host is a player too.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(Named(seen, "Hal!")) << seen[0].name << ", " << seen[1].name;
    // The host is its own server, so its rename must take effect without a command going out on
    // the network.
    for (const json& e : Lines(File("Hal.jsonl")))
        EXPECT_FALSE(e["event"] == "net_command" && e["direction"] == "sent") << e.dump();
}

TEST_F(GamesTest, ASecondServerOnATakenPortEndsWithOneLine) {
    std::unique_ptr<Process> first;
    int port = StartServer(first);
    ASSERT_GT(port, 0);
    std::vector<std::string> args = Common("second");
    args.insert(args.end(), {"--server", "--port", std::to_string(port)});
    // `first` is still running and holds the port, so this process has to give up by itself: exit
    // code 2 and a message, not a crash or a wait.
    Process second(args, File("second.log"));
    EXPECT_EQ(second.Wait(), 2);
    EXPECT_NE(Text(File("second.log")).find("cannot listen on port " + std::to_string(port)),
              std::string::npos)
        << Text(File("second.log"));
    // The refused server must not have disturbed the first one, which still ends with 0. This also
    // covers SIGINT; the other tests stop the server with SIGTERM.
    first->Signal(SIGINT);
    EXPECT_EQ(first->Wait(), 0);
}

TEST_F(GamesTest, TheCommandLineRefusesNetworkOptionsThatDoNotGoTogether) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case kCases[] = {
        {{"--server", "--host"}, "excludes"},
        {{"--host", "--connect", "a:1"}, "excludes"},
        {{"--connect", "a:1", "--port", "5"}, "--connect HOST:PORT"},
        {{"--server", "--name", "X"}, "a dedicated server has no player"},
        {{"--connect", "host:99999"}, "the port must be 1 to 65535"},
        {{"--connect", ":7777"}, "needs a host"},
        {{"--port", "7777"}, "--port goes with --server or --host"},
        {{"--status-file", "s.json"}, "--status-file goes with --server"},
        {{"--server", "--headless"}, "runs headless already"},
        {{"--connect", "a:1", "--bind", "127.0.0.1"}, "--bind goes with --server or --host"},
        {{"--bind", "127.0.0.1"}, "--bind goes with --server or --host"},
    };
    for (const Case& c : kCases) {
        Process p(c.args, File("cli.log"));
        EXPECT_EQ(p.Wait(), 2) << c.args[0];
        EXPECT_NE(Text(File("cli.log")).find(c.says), std::string::npos) << Text(File("cli.log"));
    }
}

TEST_F(GamesTest, AServerWritesItsStatusAndStopsCleanlyOnSigterm) {
    std::vector<std::string> args = Common("server");
    args.insert(args.end(),
                {"--server", "--port", "0", "--status-file", File("status.json").string()});
    // Built directly and not through StartServer, which has no way to add the status option.
    Process server(args, File("server.log"));
    int port = ListeningPort("server");
    ASSERT_GT(port, 0);
    auto gus = Player("Gus", {"--connect", "127.0.0.1:" + std::to_string(port)}, 150);
    EXPECT_EQ(gus->Wait(), 0);
    // The status file is read only after the exit, when the server can no longer rewrite it; the
    // last state written must be "stopped".
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
    json status = json::parse(Text(File("status.json")));
    EXPECT_EQ(status["state"], "stopped");
    EXPECT_EQ(status["port"], port);
    // No option here sets a limit, so 64 is what the game uses when left alone.
    EXPECT_EQ(status["maxPlayers"], 64);
    std::string log = Text(File("server.log"));
    EXPECT_NE(log.find("joined as \"Gus\""), std::string::npos) << log;
    EXPECT_NE(log.find("server stopped"), std::string::npos) << log;
}

}  // namespace

namespace {

TEST_F(GamesTest, AServerBoundToOneAddressServesThereAndStopsOnceThoughSignalledAgainAndAgain) {
    std::vector<std::string> args = Common("server");
    args.insert(args.end(), {"--server", "--port", "0", "--bind", "127.0.0.1"});
    Process server(args, File("server.log"));
    int port = ListeningPort("server");
    ASSERT_GT(port, 0) << Text(File("server.log"));
    auto gus = Player("Gus", {"--connect", "127.0.0.1:" + std::to_string(port)}, 120);
    EXPECT_EQ(gus->Wait(), 0);
    // A service manager that repeats itself: signals a few milliseconds apart, the later
    // ones arriving while the server is already shutting down.
    for (int i = 0; i < 4; ++i) {
        server.Signal(i % 2 ? SIGINT : SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + i));
    }
    EXPECT_EQ(server.Wait(), 0) << Text(File("server.log"));
    std::string log = Text(File("server.log"));
    EXPECT_NE(log.find("joined as \"Gus\""), std::string::npos) << log;
    EXPECT_EQ(log.find("server stopped"), log.rfind("server stopped")) << log;
    EXPECT_NE(log.find("server stopped"), std::string::npos) << log;

    // An address that is not this machine's cannot be listened on: one line, exit 2.
    std::vector<std::string> elsewhere = Common("elsewhere");
    elsewhere.insert(elsewhere.end(), {"--server", "--port", "0", "--bind", "192.0.2.1"});
    Process refused(elsewhere, File("elsewhere.log"));
    EXPECT_EQ(refused.Wait(), 2);
    EXPECT_NE(Text(File("elsewhere.log")).find("cannot listen on 192.0.2.1"), std::string::npos)
        << Text(File("elsewhere.log"));
}

}  // namespace
