// Networked components: their view of the layer, and the registry of networked classes.
#include "packages/replication/NetworkBehaviour.h"

#include <algorithm>
#include <map>

#include "engine/log.h"
#include "engine/trace.h"
#include "packages/replication/Client.h"
#include "packages/replication/NetworkIdentity.h"
#include "packages/replication/NetworkManager.h"
#include "packages/replication/class_registry.h"

namespace replication {
namespace {

// Function-local, so classes may register from static initialisers in any order.
std::map<uint32_t, CommandEntry>& Commands() {
    static std::map<uint32_t, CommandEntry> commands;
    return commands;
}

std::vector<NetworkedComponent>& Components() {
    static std::vector<NetworkedComponent> components;
    return components;
}

}  // namespace

// The pointer stays valid while further commands register, since std::map does not move its
// entries and nothing here erases one.
const CommandEntry* FindCommand(uint32_t commandId) {
    auto it = Commands().find(commandId);
    return it == Commands().end() ? nullptr : &it->second;
}

// This is the live list, sorted by name at each registration; the client copies it into its hello.
const std::vector<NetworkedComponent>& RegisteredComponents() {
    return Components();
}

// Compares the exact dynamic type, so an instance of a class derived from `cls` does not match.
// With several of the same class, the first in behaviours() wins.
NetworkBehaviour* BehaviourOfClass(const NetworkIdentity& object, std::type_index cls) {
    for (const engine::Ref<NetworkBehaviour>& ref : object.behaviours()) {
        NetworkBehaviour* b = ref.get();
        if (b && std::type_index(typeid(*b)) == cls) return b;
    }
    return nullptr;
}

}  // namespace replication

namespace NetworkServer {
bool active() {
    NetworkManager* m = NetworkManager::current();
    return m && m->serverActive();
}
}  // namespace NetworkServer

namespace NetworkClient {
bool active() {
    NetworkManager* m = NetworkManager::current();
    return m && m->clientActive();
}
}  // namespace NetworkClient

// Searched afresh on each call, and null when no identity is found; the accessors below then
// answer false, or 0 for the net id.
NetworkIdentity* NetworkBehaviour::identity() const {
    return object().GetComponentInParent<NetworkIdentity>();
}

bool NetworkBehaviour::isLocalPlayer() const {
    NetworkIdentity* id = identity();
    return id && id->isLocalPlayer();
}

bool NetworkBehaviour::isServer() const {
    NetworkIdentity* id = identity();
    return id && id->isServer();
}

bool NetworkBehaviour::isClient() const {
    NetworkIdentity* id = identity();
    return id && id->isClient();
}

uint32_t NetworkBehaviour::netId() const {
    NetworkIdentity* id = identity();
    return id ? id->netId() : 0;
}

bool NetworkBehaviour::OnSerialize(replication::NetWriter&, bool) {
    return false;
}

// Reads nothing, so state bytes sent to a class without its own override stay unread, which the
// client treats as a malformed message and leaves the server.
void NetworkBehaviour::OnDeserialize(replication::NetReader&, bool) {}

void NetworkBehaviour::RegisterCommandDelegate(const std::type_info& cls, int32_t commandId,
                                               std::string_view commandName,
                                               CommandDelegate handler) {
    // Ids are stored unsigned: -1 becomes 4294967295, and FindCommand has to be asked for that
    // value.
    auto id = static_cast<uint32_t>(commandId);
    // An existing entry is left alone: a class that registers its id again keeps the first name
    // and handler, while a different class on the same id trips the assertion.
    auto [it, added] = replication::Commands().try_emplace(
        id, replication::CommandEntry{cls, std::string(commandName), handler});
    ENGINE_ASSERT(added || it->second.cls == std::type_index(cls),
                  "two networked classes register the same command id");
}

void NetworkBehaviour::RegisterNetworkedComponent(std::string_view name, uint32_t channel) {
    auto& all = replication::Components();
    replication::NetworkedComponent c{std::string(name), channel};
    if (std::find(all.begin(), all.end(), c) != all.end()) return;
    all.push_back(std::move(c));
    // Sorting makes the order of differently named components independent of the order in which
    // they registered.
    std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.name < b.name; });
}

// Checks in order that a welcomed client exists, that this object is the local player's and that
// the message was written without error; each failure logs one line and sends nothing.
void NetworkBehaviour::SendCommandInternal(const replication::NetWriter& message, uint32_t channel,
                                           std::string_view commandName) {
    NetworkManager* m = NetworkManager::current();
    replication::Client* client = m ? m->client() : nullptr;
    if (!client || !client->ready()) {
        engine::Log::Error("command {} not sent: not connected to a server", commandName);
        return;
    }
    if (!isLocalPlayer()) {
        engine::Log::Error("command {} not sent: net id {} is not this player's", commandName,
                           netId());
        return;
    }
    if (!message.ok()) {
        engine::Log::Error("command {} not sent: {}", commandName, message.error());
        return;
    }
    // Traced only when the client took the message, so a send that returns false leaves no "sent"
    // record.
    if (client->Send(message.bytes(), channel))
        engine::Trace::Emit("net_command", {{"direction", "sent"},
                                            {"command", commandName},
                                            {"netId", netId()},
                                            {"bytes", message.size()}});
}
