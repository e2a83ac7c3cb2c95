// The networked roles and the server address from the command line.
#include "app/options.h"

#include "packages/replication/wire.h"

namespace throttle {

namespace {
// The longest host name DNS allows.
constexpr size_t kMaxHostBytes = 253;

// Unlike --port, 0 is refused here, since a client has to name the port it joins. An empty text
// fails too, so "host:" is an error.
std::string PortProblem(std::string_view text, int& port) {
    return ParseNumber(text, 1, 65535, port) ? "" : "the port must be 1 to 65535";
}
}  // namespace

// `host` is written only on success, but `port` is reset to -1 at once, so a caller must not rely
// on its old value after a failure.
std::string ParseServerAddress(std::string_view text, std::string& host, int& port) {
    port = -1;
    std::string_view name = text, portText;
    bool hasPort = false;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos) return "an address in [ needs its ]";
        // In "[::1]:7777" the ] is at index 4, so three characters from index 1 give "::1" and the
        // rest is ":7777".
        name = text.substr(1, close - 1);
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') return "after [ADDRESS] comes :PORT or nothing";
        hasPort = !rest.empty();
        if (hasPort) portText = rest.substr(1);
        if (name.find(':') == std::string_view::npos)
            return "brackets are for IPv6 addresses: [::1]:7777";
    } else if (size_t colon = text.find(':'); colon != std::string_view::npos &&
                                              text.find(':', colon + 1) == std::string_view::npos) {
        // One colon: HOST:PORT. Two or more: a bare IPv6 address, with no port.
        name = text.substr(0, colon);
        portText = text.substr(colon + 1);
        // Kept apart from portText, so that a colon with nothing after it is refused and not taken
        // for an address without a port.
        hasPort = true;
    }
    // Catches the empty text and also ":7777", where the part before the colon is empty.
    if (name.empty()) return "needs a host: --connect HOST[:PORT]";
    if (name.size() > kMaxHostBytes) return "the host is longer than a host name can be";
    for (char c : name)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F || c == '[' || c == ']')
            return "the host may not hold spaces, control characters or brackets";
    if (hasPort)
        if (std::string problem = PortProblem(portText, port); !problem.empty()) return problem;
    host = std::string(name);
    return "";
}

// Settles the role first, then refuses the options that do not belong to it. `connect` is
// dereferenced only in the client role, which is chosen only when it is not null.
std::string ParseNetworkOptions(bool server, bool host, const std::string* connect, int port,
                                RunOptions& o) {
    using Mode = replication::Launch::Mode;
    replication::Launch& n = o.network;
    n.mode = server ? Mode::Server : host ? Mode::Host : connect ? Mode::Client : Mode::Offline;
    const std::string& name = n.playerName;
    if (!name.empty()) {
        // Must precede the length test, which counts characters and not bytes and so needs
        // well-formed text.
        if (!replication::IsValidUtf8(name)) return "--name is not UTF-8 text";
        for (char c : name)
            if (static_cast<unsigned char>(c) < ' ' || c == 0x7F)
                return "--name may not hold control characters (line breaks, tabs, ...)";
        if (replication::Utf8Characters(name) > replication::kPlayerNameCharacters)
            return "--name is at most " + std::to_string(replication::kPlayerNameCharacters) +
                   " characters, as in the name field";
    }
    if (n.mode == Mode::Offline) {
        // 0 counts as given, so --port 0 is refused offline as well.
        if (port >= 0) return "--port goes with --server or --host";
        if (!name.empty()) return "--name goes with --host or --connect";
        if (!n.bindAddress.empty()) return "--bind goes with --server or --host";
        if (!o.statusFile.empty()) return "--status-file goes with --server";
        return "";
    }
    if (n.mode == Mode::Server && !name.empty())
        return "--name goes with --host or --connect (a dedicated server has no player)";
    if (n.mode != Mode::Server && !o.statusFile.empty()) return "--status-file goes with --server";
    if (n.mode == Mode::Client) {
        if (!n.bindAddress.empty()) return "--bind goes with --server or --host";
        if (port >= 0) return "--connect takes the port: --connect HOST:PORT";
        if (std::string problem = ParseServerAddress(*connect, n.address, n.port); !problem.empty())
            return "--connect " + *connect + ": " + problem;
    } else {
        // Stays -1 when --port was not given, which keeps that case distinct from 0.
        n.port = port;
    }
    // A named scene or a scene file wins; the networked scene is only the fallback.
    if (o.scene.empty() && o.sceneFile.empty()) o.scene = kNetworkedScene;
    return "";
}

}  // namespace throttle
