// A client's side of the replication layer: the connection to one server, the objects it
// spawned here, their state from the server, and commands to it. NetworkManager drives it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/network.h"
#include "engine/ref.h"
#include "packages/replication/messages.h"

class NetworkIdentity;
class NetworkManager;

namespace replication {

class Client {
  public:
    explicit Client(NetworkManager& manager);
    ~Client();

    // Starts connecting; the hello follows once connected.
    bool Start(const std::string& address, int port, const std::string& playerName,
               std::string& error);
    // Leaves the server; the objects it spawned go.
    void Stop();

    // Each frame, first: spawns, updates and despawns from the server.
    void Receive();
    // Sends the queued commands now.
    void Flush();
    // Queues a finished command message; false when not connected.
    bool Send(const std::vector<uint8_t>& message, uint32_t channel);

    // Connecting or connected (false once the connection has ended).
    bool active() const { return transport_ != nullptr; }
    // Welcomed by the server: commands may go.
    bool ready() const { return welcomed_; }
    uint32_t connectionId() const { return connectionId_; }
    const std::string& serverAddress() const { return address_; }
    // Why the last connection ended ("" while it lasts).
    const std::string& endReason() const { return endReason_; }
    NetworkIdentity* Find(uint32_t netId) const;
    size_t objectCount() const { return objects_.size(); }
    engine::net::TransportStats stats() const;

    // An object here is going (NetworkIdentity::OnDestroy).
    void Forget(NetworkIdentity& object);

  private:
    void Handle(const std::vector<uint8_t>& packet, uint8_t channel);
    bool OnSpawn(const Spawn& m, std::string& error);
    bool OnUpdate(const Update& m, size_t bytes, std::string& error);
    bool OnObjectUpdate(const ObjectUpdate& m, std::string& error);
    bool OnDespawn(const Despawn& m, std::string& error);
    // The server sent something malformed: leave it at once, with one error line.
    void Fail(const std::string& reason);
    // The connection is over: every spawned object goes.
    void End(const std::string& reason);

    NetworkManager& manager_;
    std::unique_ptr<engine::net::Transport> transport_;
    engine::net::PeerId server_ = 0;
    std::string address_, playerName_;
    bool connected_ = false, welcomed_ = false;
    uint32_t connectionId_ = 0;
    std::map<uint32_t, engine::Ref<NetworkIdentity>> objects_;
    std::string endReason_;
    std::vector<engine::net::TransportEvent> events_;
    engine::net::TransportStats lastStats_;  // kept once the transport is gone
};

}  // namespace replication
