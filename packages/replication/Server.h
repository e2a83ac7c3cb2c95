// The server's side of the replication layer: connections, spawned objects, commands in,
// state out. NetworkManager drives it from its ticks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/network.h"
#include "engine/ref.h"
#include "packages/replication/NetworkBehaviour.h"
#include "packages/replication/messages.h"
#include "packages/replication/session.h"

class NetworkIdentity;
class NetworkManager;

namespace replication {

class Server {
  public:
    // A remote peer. Ids are numbered from 1 and never reused in a run.
    struct Connection {
        uint32_t id = 0;
        engine::net::PeerId peer = 0;
        std::string address;
        double connectedAt = 0;  // unscaled seconds
        bool welcomed = false;   // its hello was accepted
        bool closing = false;    // refused: waiting for the disconnect to finish
        engine::Ref<NetworkIdentity> player;
        // Net ids spawned on it, each with what it last got of the object's per-client
        // states (by component index).
        std::map<uint32_t, std::vector<ClientBaseline>> known;
        // Commands it may still send now (refilled at the rate limit), those dropped and
        // not yet said, and when to say them.
        double commandBudget = 0, budgetAt = 0;
        uint32_t commandsDropped = 0;
        double nextRateLine = 0;
    };

    Server(NetworkManager& manager, bool hostPlaysToo);
    ~Server();

    bool Start(int port, const std::string& bindAddress, std::string& error);
    // Tells every client and closes the port; spawned objects stay (the caller removes them).
    void Stop();

    // Each frame, first: connections, hellos, commands.
    void Receive();
    // At the send interval: objects new to a client are spawned on it, changed state goes to
    // every client that has the object; then the queued packets go out.
    void SendUpdates();

    // Gives a new instance a net id and spawns it on every welcomed client; `owner` is the
    // connection whose player it is (NetworkIdentity::kServerOwned for none).
    uint32_t Spawn(NetworkIdentity& object, uint32_t prefab, uint32_t owner, bool localPlayer);
    // An object is going: despawned on every client that has it.
    void Forget(NetworkIdentity& object);

    int port() const;
    NetworkIdentity* Find(uint32_t netId) const;
    size_t objectCount() const { return objects_.size(); }
    // Connections: all of them, and those playing.
    size_t connectionCount() const { return connections_.size(); }
    size_t playerCount() const;
    const std::map<uint32_t, Connection>& connections() const { return connections_; }
    engine::net::TransportStats stats() const;

  private:
    struct Spawned {
        engine::Ref<NetworkIdentity> identity;
        uint32_t prefab = 0;
        bool unsendable = false;  // its state could not be written (said once)
    };

    Connection* ByPeer(engine::net::PeerId peer);
    void Connected(engine::net::PeerId peer);
    void Handle(Connection& c, const std::vector<uint8_t>& packet, uint8_t channel);
    void Welcome(Connection& c, const replication::Hello& hello);
    void RunCommand(Connection& c, const Command& cmd, size_t bytes);
    // A malformed message (or no hello): the connection goes at once, with one error line.
    void Drop(Connection& c, const std::string& reason, DisconnectCode code);
    void Drop(Connection& c, const std::string& reason) {
        Drop(c, reason, DisconnectCode::BadMessage);
    }
    // Whether a welcomed client may send one more command now; when not, it is counted.
    bool WithinCommandRate(Connection& c);
    // One line for the commands dropped in the second since the first of them (`now`: at
    // once, the connection is going).
    void ReportDroppedCommands(Connection& c, bool now);
    // A well-formed hello that cannot be let in: told why, then closed.
    void Refuse(Connection& c, const std::string& reason);
    void Remove(uint32_t connectionId);
    // Connections that have not said hello: too old, or too many of them.
    void DropSilentHellos();
    // The whole state of an object, or false when a component cannot write its own.
    bool SpawnMessage(Spawned& s, uint32_t netId, Connection& c, replication::Spawn& out,
                      std::vector<ClientBaseline>& baselines);
    ClientView ViewOf(const Connection& c, const NetworkIdentity& object,
                      ClientBaseline& baseline) const;
    // One client's update of every object it has: the shared blocks of this round and its
    // own per-client states, in as few messages as fit.
    void SendUpdateTo(Connection& c);
    void SpawnOn(Connection& c, uint32_t netId, Spawned& s);
    void Despawn(uint32_t netId);

    NetworkManager& manager_;
    bool hostPlays_;
    std::unique_ptr<engine::net::Transport> transport_;
    std::map<uint32_t, Connection> connections_;
    std::map<engine::net::PeerId, uint32_t> byPeer_;
    std::map<uint32_t, Spawned> objects_;
    // This round's changed shared states (those not per client), by net id.
    std::map<uint32_t, std::vector<StateBlock>> changed_;
    uint64_t round_ = 0;  // send rounds so far
    uint32_t lastConnection_ = 0;
    uint32_t lastNetId_ = 0;
    std::vector<engine::net::TransportEvent> events_;
};

}  // namespace replication
