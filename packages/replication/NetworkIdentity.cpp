// The network identity of a spawned object.
#include "packages/replication/NetworkIdentity.h"

#include "engine/dump.h"
#include "engine/reflect.h"
#include "packages/replication/Client.h"
#include "packages/replication/NetworkBehaviour.h"
#include "packages/replication/NetworkManager.h"
#include "packages/replication/Server.h"

// Stores what the server or client role decided when it spawned the object, and tells that role
// when the object is destroyed. OnDestroy relies on the id and server flag that Assign left
// behind.
void NetworkIdentity::Reflect(engine::TypeBuilder<NetworkIdentity>&) {}

void NetworkIdentity::Assign(uint32_t netId, uint32_t owner, bool localPlayer, bool server,
                             bool client) {
    // "netcar 3": each spawned object's path says which it is, the same on every peer.
    if (netId_ == 0) object().SetName(object().name() + " " + std::to_string(netId));
    netId_ = netId;
    owner_ = owner;
    localPlayer_ = localPlayer;
    server_ = server;
    client_ = client;
    behaviours_.clear();
    for (NetworkBehaviour* b : object().GetComponentsInChildren<NetworkBehaviour>(true))
        behaviours_.emplace_back(b);
}

void NetworkIdentity::OnDestroy() {
    NetworkManager* m = NetworkManager::current();
    if (!m || netId_ == 0) return;
    // An object with server_ set is reported to the server alone, even when client_ is set too.
    if (server_ && m->server()) m->server()->Forget(*this);
    if (!server_ && m->client()) m->client()->Forget(*this);
}

void NetworkIdentity::DumpState(engine::DumpWriter& out) const {
    out.Set("netId", netId_);
    out.Set("ownerConnection", owner_);
    out.Set("isLocalPlayer", localPlayer_);
    out.Set("isServer", server_);
    out.Set("isClient", client_);
}
