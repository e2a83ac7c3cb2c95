// The network identity of a spawned object: on the root of every prefab the replication
// layer spawns. It holds the net id, the owning connection and this peer's view of the
// object (local player, server, client); the networked components on the object and its
// children read them through NetworkBehaviour.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene.h"

class NetworkBehaviour;

namespace replication {
class Server;
class Client;
}  // namespace replication

class NetworkIdentity : public engine::Component {
  public:
    // The connection id of an object that no remote client owns (the server's, or a host's
    // own player).
    static constexpr uint32_t kServerOwned = 0;

    uint32_t netId() const { return netId_; }
    uint32_t ownerConnection() const { return owner_; }
    bool isLocalPlayer() const { return localPlayer_; }
    bool isServer() const { return server_; }
    bool isClient() const { return client_; }

    // The networked components of the object and its children, depth first: the order in
    // which their states travel. Fixed when the object is spawned.
    // A component destroyed on its own reads null.
    const std::vector<engine::Ref<NetworkBehaviour>>& behaviours() const { return behaviours_; }

    void OnDestroy() override;
    static void Reflect(engine::TypeBuilder<NetworkIdentity>& t);
    void DumpState(engine::DumpWriter& out) const override;

  private:
    friend class replication::Server;
    friend class replication::Client;
    // Set by the layer when it spawns the object on this peer.
    void Assign(uint32_t netId, uint32_t owner, bool localPlayer, bool server, bool client);

    uint32_t netId_ = 0;
    uint32_t owner_ = kServerOwned;
    bool localPlayer_ = false, server_ = false, client_ = false;
    std::vector<engine::Ref<NetworkBehaviour>> behaviours_;
};
