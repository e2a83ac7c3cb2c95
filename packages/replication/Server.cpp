// The server runtime.
#include "packages/replication/Server.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "packages/replication/NetworkBehaviour.h"
#include "packages/replication/NetworkIdentity.h"
#include "packages/replication/NetworkManager.h"
#include "packages/replication/class_registry.h"
#include "packages/replication/session.h"

namespace replication {
namespace {

// A connection that has not said hello by then is dropped (unscaled seconds).
constexpr double kHelloTimeout = 5;

// The form in which log lines name a remote peer, such as "client 3 (address)". It reads the
// Connection, so it has to run before Remove erases that entry.
std::string Describe(const Server::Connection& c) {
    return "client " + std::to_string(c.id) + " (" + c.address + ")";
}

Pose PoseOf(const engine::Transform& t) {
    engine::Vector3 p = t.position();
    engine::Quaternion q = t.rotation();
    return {{p.x, p.y, p.z}, {q.x, q.y, q.z, q.w}};
}

// Lists the components for the refusal text in Welcome, so both sides' lists can be compared by
// eye. An empty list reads "none" instead of leaving empty brackets.
std::string ComponentList(const std::vector<NetworkedComponent>& list) {
    std::string s;
    for (const NetworkedComponent& c : list)
        s += (s.empty() ? "" : ", ") + c.name + " on channel " + std::to_string(c.channel);
    return s.empty() ? "none" : s;
}

}  // namespace

// Opens nothing: until Start succeeds transport_ is null, and Receive and SendUpdates return at
// once.
Server::Server(NetworkManager& manager, bool hostPlaysToo)
    : manager_(manager), hostPlays_(hostPlaysToo) {}

Server::~Server() {
    Stop();
}

bool Server::Start(int port, const std::string& bindAddress, std::string& error) {
    // One peer more than the players, so a full server can still say so.
    transport_ = engine::net::OpenTransport(
        TransportSettings(port, bindAddress, manager_.maxConnections + 1, manager_.timeout), error);
    // On failure transport_ stays null, which is the stopped state the other methods test for, and
    // OpenTransport's `error` is passed on to the caller.
    if (!transport_) return false;
    engine::Log::Info("server listening on port {}", transport_->port());
    engine::Trace::Emit("net_listen", {{"port", transport_->port()}});
    return true;
}

void Server::Stop() {
    // Makes a second Stop harmless, including the one from the destructor after an explicit Stop.
    if (!transport_) return;
    // The transport goes now, so the goodbyes go at once (unacknowledged: a client that
    // misses its one times out).
    for (auto& [id, c] : connections_)
        transport_->Drop(c.peer, static_cast<uint32_t>(DisconnectCode::ShuttingDown));
    // Flush has to come before the reset, since the transport that would send the goodbyes is
    // destroyed on the next line.
    transport_->Flush();
    transport_.reset();
    // Both maps go together because byPeer_ holds ids that ByPeer looks up in connections_. The
    // objects_ map and the id counters are kept, so a later Start goes on numbering from where
    // this run ended.
    connections_.clear();
    byPeer_.clear();
    engine::Log::Info("server stopped");
}

int Server::port() const {
    return transport_ ? transport_->port() : 0;
}

NetworkIdentity* Server::Find(uint32_t netId) const {
    auto it = objects_.find(netId);
    return it == objects_.end() ? nullptr : it->second.identity.get();
}

// Counts accepted hellos. Peers that are still silent or were refused have an entry in
// connections_ but take no player's place.
size_t Server::playerCount() const {
    return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(),
                                             [](auto& c) { return c.second.welcomed; }));
}

engine::net::TransportStats Server::stats() const {
    return transport_ ? transport_->stats() : engine::net::TransportStats{};
}

// Goes from transport peer to connection id to Connection. Connected and Remove change both maps
// together, so `at` finds an entry for each id in byPeer_. The pointer stays good while other
// connections come and go, but not after Remove has run for this one.
Server::Connection* Server::ByPeer(engine::net::PeerId peer) {
    auto it = byPeer_.find(peer);
    return it == byPeer_.end() ? nullptr : &connections_.at(it->second);
}

// ------------------------------------------------------------------ receiving

void Server::Receive() {
    if (!transport_) return;
    // Poll fills a member vector that is emptied here, so its storage is reused from frame to
    // frame.
    events_.clear();
    transport_->Poll(events_);
    for (engine::net::TransportEvent& e : events_) {
        using Kind = engine::net::TransportEvent::Kind;
        if (e.kind == Kind::Connected) {
            Connected(e.peer);
        } else if (Connection* c = ByPeer(e.peer); !c) {
            // A bad message makes Drop erase the connection while later events of the same peer
            // may still wait in events_. If a peer sent three packets and the first is malformed,
            // the other two end here.
            continue;  // dropped earlier in this poll
        } else if (e.kind == Kind::Disconnected) {
            engine::Log::Info("{} left: {}", Describe(*c), DisconnectReason(e.code));
            engine::Trace::Emit("net_disconnect",
                                {{"connection", c->id}, {"reason", DisconnectReason(e.code)}});
            Remove(c->id);
        } else if (!c->closing) {
            // May erase *c through Drop, so nothing after this call in the loop may use c. Packets
            // of a refused connection do not get this far, because `closing` is set.
            Handle(*c, e.data, e.channel);
        }
    }
    DropSilentHellos();
}

// Registers the peer without letting it play: it gets no objects or updates until Welcome accepts
// its hello. connectedAt starts the hello timeout.
void Server::Connected(engine::net::PeerId peer) {
    Connection c;
    c.id = ++lastConnection_;
    c.peer = peer;
    c.address = transport_->AddressOf(peer);
    c.connectedAt = engine::Time::unscaledTime();
    engine::Log::Info("{} connected", Describe(c));
    engine::Trace::Emit("net_connect", {{"connection", c.id}, {"address", c.address}});
    byPeer_[peer] = c.id;
    connections_.emplace(c.id, std::move(c));
}

void Server::DropSilentHellos() {
    double now = engine::Time::unscaledTime();
    // Ids are collected first because Drop erases from connections_, which would break the loop
    // that walks it. The test is strict: with a limit of 5 s, a peer at exactly 5.0 s stays until
    // a later frame.
    std::vector<uint32_t> silent;
    for (auto& [id, c] : connections_)
        if (!c.welcomed && !c.closing && now - c.connectedAt > kHelloTimeout) silent.push_back(id);
    for (uint32_t id : silent)
        Drop(connections_.at(id), "no hello within " + std::to_string(int(kHelloTimeout)) + " s");
}

// Sorts one packet by message type and enforces the order of the conversation: one hello first,
// then commands. Each breach ends in Drop, which destroys `c`, so every branch returns straight
// after it.
void Server::Handle(Connection& c, const std::vector<uint8_t>& packet, uint8_t channel) {
    if (channel != kChannel) return Drop(c, "a message on channel " + std::to_string(channel));
    Message m;
    std::string error;
    if (!ReadMessage(packet.data(), packet.size(), m, error)) return Drop(c, error);
    if (auto* hello = std::get_if<Hello>(&m)) {
        if (c.welcomed) return Drop(c, "a second hello");
        return Welcome(c, *hello);
    }
    if (auto* cmd = std::get_if<Command>(&m)) {
        if (!c.welcomed) return Drop(c, "a command before its hello");
        return RunCommand(c, *cmd, packet.size());
    }
    Drop(c, std::string("a ") + TypeName(TypeOf(m)) + " message, which only a server sends");
}

void Server::Welcome(Connection& c, const Hello& hello) {
    if (hello.version != kProtocolVersion)
        return Refuse(c, "it speaks protocol version " + std::to_string(hello.version) +
                             ", this server " + std::to_string(kProtocolVersion));
    // Sorted by name to match RegisteredComponents, so the order in which a client lists its
    // components does not matter. Names, channels and the number of entries must all agree; a
    // component listed twice also counts as a difference.
    std::vector<NetworkedComponent> theirs = hello.components;
    std::sort(theirs.begin(), theirs.end(), [](auto& a, auto& b) { return a.name < b.name; });
    if (theirs != RegisteredComponents())
        return Refuse(c, "its networked components (" + ComponentList(theirs) +
                             ") differ from the server's (" +
                             ComponentList(RegisteredComponents()) + ")");
    // `c` is not yet welcomed and so is not counted. With maxConnections at 4, the fourth player
    // finds 3 and gets in, and the fifth finds 4 and is refused. A negative setting is raised to 0
    // before the cast, which would otherwise turn it into a huge limit.
    if (playerCount() >= static_cast<size_t>(std::max(0, manager_.maxConnections)))
        return Refuse(c, "the server is full");

    // Set before the player is spawned below, since Spawn sends to welcomed connections and the
    // newcomer must receive its own player too. The welcome message is sent ahead of any object.
    c.welcomed = true;
    SendMessage(*transport_, c.peer, replication::Welcome{c.id});
    for (auto& [netId, s] : objects_)
        SpawnOn(c, netId, s);
    engine::Log::Info("{} joined{}", Describe(c),
                      hello.playerName.empty() ? "" : " as \"" + hello.playerName + "\"");
    uint32_t id = c.id;
    // The same prefab index, 0, is instantiated here and passed to Spawn, which tells clients what
    // to create. If no instance can be made, the client stays joined without a player.
    if (NetworkIdentity* player = manager_.Instantiate(0, manager_.NextSpawnPose())) {
        // The name goes on before Spawn so that it is already set when the initial state is
        // written. Storing c.player lets Remove find the object when the client leaves.
        if (!hello.playerName.empty()) manager_.ApplyPlayerName(*player, hello.playerName);
        c.player = player;
        Spawn(*player, 0, id, false);
    }
}

void Server::RunCommand(Connection& c, const Command& cmd, size_t bytes) {
    NetworkIdentity* object = Find(cmd.netId);
    if (!object)
        return Drop(c,
                    "a command for net id " + std::to_string(cmd.netId) + ", which is not spawned");
    const CommandEntry* entry = FindCommand(cmd.commandId);
    if (!entry) return Drop(c, "an unknown command id " + std::to_string(cmd.commandId));
    // The handler belongs to one class, so the target is looked up by that class and not by an
    // index from the client.
    NetworkBehaviour* target = BehaviourOfClass(*object, entry->cls);
    if (!target)
        return Drop(c, entry->name + " for net id " + std::to_string(cmd.netId) +
                           ", which has no component that takes it");
    // A command for someone else's object is logged and ignored, but the connection stays, unlike
    // the malformed cases around it that drop it.
    if (object->ownerConnection() != c.id) {
        engine::Log::Error("refused {} from {} for net id {}, which it does not own", entry->name,
                           Describe(c), cmd.netId);
        engine::Trace::Emit("net_command_refused",
                            {{"command", entry->name}, {"netId", cmd.netId}, {"connection", c.id}});
        return;
    }
    NetReader args(cmd.args);
    entry->handler(*target, args);
    // The handler must read exactly the bytes that were sent. If it reads 28 of 30, the reason
    // says "2 bytes left over"; if it reads past the end, the reader's own error is given.
    if (!args.Complete())
        return Drop(c, "a malformed " + entry->name + ": " +
                           (args.ok() ? std::to_string(args.remaining()) + " bytes left over"
                                      : args.error()));
    engine::Trace::Emit("net_command", {{"direction", "received"},
                                        {"command", entry->name},
                                        {"netId", cmd.netId},
                                        {"connection", c.id},
                                        {"bytes", bytes}});
}

// Logs and traces first, because Remove destroys `c`. Callers must not touch their reference
// afterwards.
void Server::Drop(Connection& c, const std::string& reason) {
    engine::Log::Error("dropped {}: {}", Describe(c), reason);
    engine::Trace::Emit("net_disconnect", {{"connection", c.id}, {"reason", reason}});
    transport_->Drop(c.peer, static_cast<uint32_t>(DisconnectCode::BadMessage));
    Remove(c.id);
}

void Server::Refuse(Connection& c, const std::string& reason) {
    engine::Log::Error("refused {}: {}", Describe(c), reason);
    SendMessage(*transport_, c.peer, replication::Refuse{reason});
    // Disconnect is used here in place of Drop so the reason just sent can still reach the client.
    // The entry therefore stays in connections_, marked closing, until the Disconnected event
    // removes it.
    transport_->Disconnect(c.peer, static_cast<uint32_t>(DisconnectCode::Refused));
    c.closing = true;
}

void Server::Remove(uint32_t connectionId) {
    auto it = connections_.find(connectionId);
    if (it == connections_.end()) return;
    if (NetworkIdentity* player = it->second.player.get()) {
        // Despawn runs before Destroy: clients are told while the net id can still be read, and a
        // later Forget for the same object finds no entry and sends nothing.
        Despawn(player->netId());
        engine::Destroy(player->object());
    }
    byPeer_.erase(it->second.peer);
    connections_.erase(it);
}

// ------------------------------------------------------------------ spawning and state

uint32_t Server::Spawn(NetworkIdentity& object, uint32_t prefab, uint32_t owner, bool localPlayer) {
    uint32_t netId = ++lastNetId_;
    // Assign comes before OnSpawned, so the callbacks see the object's id and owner. OnSpawned in
    // turn runs before any spawn message is built, so state it sets is part of what clients first
    // receive.
    object.Assign(netId, owner, localPlayer, true, hostPlays_);
    for (const engine::Ref<NetworkBehaviour>& b : object.behaviours())
        if (b) b->OnSpawned();
    Spawned& s = objects_[netId];
    s.identity = &object;
    s.prefab = prefab;
    engine::Trace::Emit(
        "net_spawn",
        {{"netId", netId}, {"prefab", prefab}, {"owner", owner}, {"local", localPlayer}});
    // Without a transport the object is still recorded; clients that join later get it from
    // Welcome.
    if (transport_)
        for (auto& [id, c] : connections_)
            if (c.welcomed) SpawnOn(c, netId, s);
    return netId;
}

bool Server::SpawnMessage(Spawned& s, uint32_t netId, bool owned, replication::Spawn& out) {
    NetworkIdentity& object = *s.identity;
    out.netId = netId;
    out.owned = owned;
    out.prefab = s.prefab;
    out.pose = PoseOf(object.transform());
    for (const engine::Ref<NetworkBehaviour>& b : object.behaviours()) {
        // A component that is gone still adds an empty state, so the position in `states` keeps
        // matching the component index.
        NetWriter w;
        if (b) b->OnSerialize(w, true);
        if (!w.ok()) {
            // SendUpdates tries again on each pass for every client that lacks the object, so the
            // flag keeps the same error from filling the log. A later success clears it, and a new
            // failure is then logged again.
            if (!s.unsendable) engine::Log::Error("net id {} cannot be sent: {}", netId, w.error());
            s.unsendable = true;
            return false;
        }
        out.states.push_back(w.bytes());
    }
    s.unsendable = false;
    return true;
}

void Server::SpawnOn(Connection& c, uint32_t netId, Spawned& s) {
    // Does nothing if the object is destroyed or the client already has it, so Welcome, Spawn and
    // SendUpdates can all call it freely.
    if (!s.identity || c.known.count(netId)) return;
    replication::Spawn msg;
    if (!SpawnMessage(s, netId, s.identity->ownerConnection() == c.id, msg)) return;
    // The id becomes known after a successful send; otherwise SendUpdates tries again on its next
    // pass.
    if (SendMessage(*transport_, c.peer, msg)) c.known.insert(netId);
}

void Server::Forget(NetworkIdentity& object) {
    if (objects_.count(object.netId())) Despawn(object.netId());
}

void Server::Despawn(uint32_t netId) {
    objects_.erase(netId);
    engine::Trace::Emit("net_despawn", {{"netId", netId}});
    if (!transport_) return;  // stopped: nobody to tell
    // erase returns 1 just for clients that had the object, so no client is told to despawn
    // something it was not sent.
    for (auto& [id, c] : connections_)
        if (c.known.erase(netId)) SendMessage(*transport_, c.peer, replication::Despawn{netId});
}

void Server::SendUpdates() {
    if (!transport_) return;
    for (auto& [netId, s] : objects_) {
        if (!s.identity) continue;
        for (auto& [id, c] : connections_)
            if (c.welcomed && !c.known.count(netId)) SpawnOn(c, netId, s);
        // Clients lacking the object were spawned on just above, so an update follows the spawn it
        // depends on.
        Update update;
        update.netId = netId;
        const auto& behaviours = s.identity->behaviours();
        for (size_t i = 0; i < behaviours.size(); ++i) {
            NetworkBehaviour* b = behaviours[i].get();
            if (!b || b->syncVarDirtyBits() == 0) continue;
            NetWriter w;
            b->OnSerialize(w, false);
            // The bits are shared by all clients, so they are cleared once and the one block built
            // here goes to everyone who has the object. They are cleared even if writing failed,
            // which limits the error to once per change.
            b->ClearAllDirtyBits();
            if (!w.ok()) {
                engine::Log::Error("net id {}: a state update cannot be sent: {}", netId,
                                   w.error());
                continue;
            }
            // The component index is kept because unchanged components are skipped: if 0 and 2
            // changed, the blocks carry 0 and 2. Walking upward gives the increasing order the
            // reader insists on.
            update.blocks.push_back({static_cast<uint32_t>(i), w.bytes()});
        }
        if (update.blocks.empty()) continue;
        NetWriter w;
        // The message is encoded once and the same bytes are sent to each client.
        if (!WriteMessage(update, w)) {
            engine::Log::Error("net id {}: a state update cannot be sent: {}", netId, w.error());
            continue;
        }
        size_t clients = 0;
        for (auto& [id, c] : connections_)
            if (c.known.count(netId) && transport_->Send(c.peer, kChannel, w.bytes().data(),
                                                         w.size(), engine::net::Delivery::Reliable))
                ++clients;
        if (clients)
            engine::Trace::Emit("net_state_sent",
                                {{"netId", netId}, {"bytes", w.size()}, {"clients", clients}});
    }
    // Runs even when no object changed, so packets queued since the last pass, such as spawns and
    // refusals, go out too.
    transport_->Flush();
}

}  // namespace replication
