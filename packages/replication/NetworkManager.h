// The replication layer's component: one per networked scene. It runs this peer's roles
// (dedicated server, host, or client), spawns a player object for every connection from
// its player prefab, carries commands to the server and copies the objects' changed state
// to the clients at a fixed rate. Started by the command line (SetLaunch) or by its own
// small lobby on the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "packages/replication/messages.h"

class NetworkIdentity;

namespace replication {
class Server;
class Client;

// How the command line asked this process to take part.
struct Launch {
    enum class Mode { Offline, Server, Host, Client };
    Mode mode = Mode::Offline;
    std::string address;      // Client: the server's host name or address
    int port = -1;            // -1: the scene's port; 0 (servers): any free port
    std::string bindAddress;  // servers and hosts: the local address to listen on; "" for all
    std::string playerName;   // "" keeps the player prefab's own
};

// The longest player name the name fields take, in characters: at most 128 bytes of UTF-8,
// far inside what the protocol's strings carry.
inline constexpr int kPlayerNameCharacters = 32;
// "" for a name a server takes (in a hello or a rename), else why not: "a name of 40
// characters is too long (at most 32)".
std::string CheckPlayerName(const std::string& name);
}  // namespace replication

class NetworkManager : public engine::Component {
  public:
    NetworkManager();
    ~NetworkManager() override;

    // ----- configuration (scene file)
    std::string playerPrefab;               // spawnable prefab 0: every connection's player
    std::vector<std::string> spawnPrefabs;  // further spawnable prefabs, 1 on
    // Where players appear, taken in turn; none: at the manager's own pose.
    std::vector<engine::Ref<engine::Transform>> spawnPoints;
    int port = 7777;
    int maxConnections = 64;     // remote players at once; one more is refused
    float sendInterval = 0.05f;  // seconds of real time between state updates
    float timeout = 10;          // seconds of silence before a connection counts as lost
    // "Type.field": the registered string field a joining player's name goes into (on the
    // server, before the object is first sent); "" for none.
    std::string playerNameField;
    std::string offlineScene = "levelMenu";  // where "Leave" goes
    bool showLobby = true;  // offline: the Host / Join panel; playing: status and "Leave"

    // The process-wide launch request, taken by the next manager that starts.
    static void SetLaunch(replication::Launch launch);
    static const replication::Launch& launch();
    // The live manager, or nullptr.
    static NetworkManager* current();

    // ----- roles; false (after one error line) when a role cannot start
    bool StartServer(int listenPort, const std::string& bindAddress = "");
    bool StartHost(int listenPort, const std::string& hostPlayerName = "",
                   const std::string& bindAddress = "");
    bool StartClient(const std::string& address, int serverPort, const std::string& playerName);
    // Ends every role: peers are told, spawned objects go.
    void StopAll();

    bool serverActive() const;
    bool clientActive() const;
    // The server's port (the one chosen for port 0); 0 when no server runs.
    int listeningPort() const;
    replication::Server* server() const { return server_.get(); }
    replication::Client* client() const { return client_.get(); }
    // Whether this peer has the player that a host plays as.
    bool hostsAPlayer() const { return hostPlayer_; }

    // ----- for the layer
    // A new instance of spawnable prefab `index` at `pose`, with its identity; nullptr after
    // an error line.
    NetworkIdentity* Instantiate(uint32_t index, const replication::Pose& pose);
    uint32_t spawnableCount() const { return static_cast<uint32_t>(spawnPrefabs.size() + 1); }
    replication::Pose NextSpawnPose();
    // Puts a joining player's name into `playerNameField` of its object.
    void ApplyPlayerName(NetworkIdentity& player, const std::string& name);
    // The value of `playerNameField` on an object ("" when there is none), for the trace.
    std::string PlayerName(const NetworkIdentity& player) const;

    void Init() override;
    void Start() override;
    void Tick() override;
    void LateTick() override;
    void OnGui() override;
    void OnDestroy() override;
    static void Reflect(engine::TypeBuilder<NetworkManager>& t);
    void DumpState(engine::DumpWriter& out) const override;

  private:
    bool StartServerRole(int listenPort, const std::string& bindAddress, bool hostPlays);
    void Lobby();
    void Status();
    void Leave();

    std::unique_ptr<replication::Server> server_;
    std::unique_ptr<replication::Client> client_;
    bool hostPlayer_ = false;
    size_t nextSpawn_ = 0;
    float sendClock_ = 0;  // real seconds since the last update
    // The lobby's fields.
    std::string lobbyAddress_ = "127.0.0.1", lobbyName_;
    std::string lobbyMessage_;
};
