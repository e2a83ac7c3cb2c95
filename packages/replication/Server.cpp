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

// Connections that have not said hello are kept apart from the players: at most
// kMaxWaiting of them at once (a newer one crowds out the oldest), at most
// kMaxWaitingPerAddress from one address (the transport ignores more), each for at most
// kHelloTimeout unscaled seconds. An honest client says hello within a round trip.
constexpr double kHelloTimeout = 3;
constexpr size_t kMaxWaiting = 16;
// Counts connections sharing one address, so several players behind the same router can still join
// together.
constexpr int kMaxWaitingPerAddress = 4;
// A client's commands: 40 a second on average, up to 40 at once (a driving car sends 20
// poses a second). More are dropped.
constexpr double kCommandsPerSecond = 40;

std::string Describe(const Server::Connection& c) {
    return "client " + std::to_string(c.id) + " (" + c.address + ")";
}

Pose PoseOf(const engine::Transform& t) {
    engine::Vector3 p = t.position();
    engine::Quaternion q = t.rotation();
    return {{p.x, p.y, p.z}, {q.x, q.y, q.z, q.w}};
}

// Gives text such as "NetworkTransform on channel 0", used when a refusal compares the two peers'
// lists.
std::string ComponentList(const std::vector<NetworkedComponent>& list) {
    std::string s;
    for (const NetworkedComponent& c : list)
        s += (s.empty() ? "" : ", ") + c.name + " on channel " + std::to_string(c.channel);
    return s.empty() ? "none" : s;
}

}  // namespace

// Nothing listens until Start succeeds. Without a transport, Receive and SendUpdates return at
// once, while Spawn still assigns net ids and records objects for clients that join later.
Server::Server(NetworkManager& manager, bool hostPlaysToo)
    : manager_(manager), hostPlays_(hostPlaysToo) {}

Server::~Server() {
    Stop();
}

// With the default 64 players the transport gets room for 64 + 2 * 16 = 96 connections; a negative
// maxConnections counts as 0. On failure transport_ stays null and the other methods treat the
// server as stopped.
bool Server::Start(int port, const std::string& bindAddress, std::string& error) {
    // Room for the players, for those waiting to say hello (a full server can still say
    // so), and as many again in the transport's own handshake.
    engine::net::TransportConfig settings = TransportSettings(
        port, bindAddress, std::max(0, manager_.maxConnections) + 2 * static_cast<int>(kMaxWaiting),
        manager_.timeout);
    settings.maxWaitingPerAddress = kMaxWaitingPerAddress;
    transport_ = engine::net::OpenTransport(settings, error);
    if (!transport_) return false;
    engine::Log::Info("server listening on port {}", transport_->port());
    engine::Trace::Emit("net_listen", {{"port", transport_->port()}});
    return true;
}

// A second call finds no transport and does nothing, so the destructor can call it after an
// explicit stop. The entries in objects_ stay: a later Despawn removes them and, with no
// transport, tells nobody.
void Server::Stop() {
    if (!transport_) return;
    // The transport goes now, so the goodbyes go at once (unacknowledged: a client that
    // misses its one times out).
    for (auto& [id, c] : connections_)
        transport_->Drop(c.peer, static_cast<uint32_t>(DisconnectCode::ShuttingDown));
    // Has to come before the reset, which destroys the transport along with anything it still
    // holds to send.
    transport_->Flush();
    transport_.reset();
    connections_.clear();
    byPeer_.clear();
    engine::Log::Info("server stopped");
}

int Server::port() const {
    return transport_ ? transport_->port() : 0;
}

// Gives nullptr for an unknown id and also for an entry whose object reference has become empty.
NetworkIdentity* Server::Find(uint32_t netId) const {
    auto it = objects_.find(netId);
    return it == objects_.end() ? nullptr : it->second.identity.get();
}

// Connections still waiting to say hello, and refused ones, are not welcomed and so take no
// player's place.
size_t Server::playerCount() const {
    return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(),
                                             [](auto& c) { return c.second.welcomed; }));
}

engine::net::TransportStats Server::stats() const {
    return transport_ ? transport_->stats() : engine::net::TransportStats{};
}

// The lookup with at() relies on both maps holding the same connections: Connected adds to both,
// and Remove erases from both.
Server::Connection* Server::ByPeer(engine::net::PeerId peer) {
    auto it = byPeer_.find(peer);
    return it == byPeer_.end() ? nullptr : &connections_.at(it->second);
}

// ------------------------------------------------------------------ receiving

void Server::Receive() {
    if (!transport_) return;
    events_.clear();
    transport_->Poll(events_);
    for (engine::net::TransportEvent& e : events_) {
        using Kind = engine::net::TransportEvent::Kind;
        if (e.kind == Kind::Connected) {
            Connected(e.peer);
        } else if (Connection* c = ByPeer(e.peer); !c) {
            continue;  // dropped earlier in this poll
        } else if (e.kind == Kind::Disconnected) {
            // Tested before the closing flag, because this event is what finally removes a refused
            // connection.
            engine::Log::Info("{} left: {}", Describe(*c), DisconnectReason(e.code));
            engine::Trace::Emit("net_disconnect",
                                {{"connection", c->id}, {"reason", DisconnectReason(e.code)}});
            Remove(c->id);
        } else if (!c->closing) {
            // Handle may drop the connection and erase its record, so c must not be used after
            // this call.
            Handle(*c, e.data, e.channel);
        }
    }
    DropSilentHellos();
    for (auto& [id, c] : connections_)
        ReportDroppedCommands(c, false);
}

void Server::Connected(engine::net::PeerId peer) {
    Connection c;
    // Ids go up with each connection and are not reused, which DropSilentHellos needs to tell
    // older from newer.
    c.id = ++lastConnection_;
    c.peer = peer;
    c.address = transport_->AddressOf(peer);
    c.connectedAt = engine::Time::unscaledTime();
    engine::Log::Info("{} connected", Describe(c));
    engine::Trace::Emit("net_connect", {{"connection", c.id}, {"address", c.address}});
    byPeer_[peer] = c.id;
    connections_.emplace(c.id, std::move(c));
}

// After a poll's events, so a client whose hello came in the same poll as its connection
// is in already: those waiting too long go, then the oldest while too many wait.
void Server::DropSilentHellos() {
    double now = engine::Time::unscaledTime();
    // Ids are collected first and dropped in a later loop, since Drop erases from connections_ and
    // would invalidate the iterator of a loop over it.
    std::vector<uint32_t> silent;
    size_t waiting = 0;
    for (auto& [id, c] : connections_) {
        if (c.welcomed) continue;
        // A refused connection that is still closing is exempt from the timeout but keeps counting
        // as waiting, so it can be crowded out below.
        if (!c.closing && now - c.connectedAt > kHelloTimeout)
            silent.push_back(id);
        else
            ++waiting;
    }
    // Ids grow with age: the first are the oldest.
    for (auto& [id, c] : connections_) {
        // With 18 waiting and none timed out, the two lowest ids go and 16 remain.
        if (waiting <= kMaxWaiting) break;
        if (c.welcomed || std::find(silent.begin(), silent.end(), id) != silent.end()) continue;
        silent.push_back(id);
        --waiting;
    }
    for (uint32_t id : silent) {
        Connection& c = connections_.at(id);
        // Works out again why the id was listed: those past the timeout get the first text, those
        // crowded out, closing ones included, the second.
        if (now - c.connectedAt > kHelloTimeout && !c.closing)
            Drop(c, "no hello within " + std::to_string(int(kHelloTimeout)) + " s",
                 DisconnectCode::NoHello);
        else
            Drop(c, "no hello yet, and newer connections are waiting", DisconnectCode::NoHello);
    }
}

// A budget refilled by elapsed time and capped at 40, where one command costs 1. With 0.5 left, a
// command 0.05 s later finds 0.5 + 0.05 * 40 = 2.5, passes and leaves 1.5. A full second without
// commands restores the whole burst.
bool Server::WithinCommandRate(Connection& c) {
    double now = engine::Time::unscaledTime();
    c.commandBudget =
        std::min(kCommandsPerSecond, c.commandBudget + (now - c.budgetAt) * kCommandsPerSecond);
    // Moves on even when the command is then dropped; otherwise the same stretch of time would be
    // credited again at the next one.
    c.budgetAt = now;
    if (c.commandBudget >= 1) {
        c.commandBudget -= 1;
        return true;
    }
    // The first drop opens a one-second window, and later drops just raise the count, so a flood
    // yields one log line per window instead of one per command.
    if (c.commandsDropped++ == 0) c.nextRateLine = now + 1;
    return false;
}

// With `now` set, the count is reported before its window ends. Remove uses this so that the last
// drops are logged before the record goes.
void Server::ReportDroppedCommands(Connection& c, bool now) {
    if (c.commandsDropped == 0 || (!now && engine::Time::unscaledTime() < c.nextRateLine)) return;
    engine::Log::Error("dropped {} command{} from {} within a second: more than {} a second",
                       c.commandsDropped, c.commandsDropped == 1 ? "" : "s", Describe(c),
                       int(kCommandsPerSecond));
    engine::Trace::Emit("net_commands_dropped",
                        {{"connection", c.id}, {"commands", c.commandsDropped}});
    // Back at zero, the next drop opens a new window.
    c.commandsDropped = 0;
}

// Sorts a packet into hello or command and ends the connection for anything else. Drop erases the
// record that c refers to, so each path that drops returns immediately.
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
        // Past the rate the command is discarded without running, but the connection stays.
        if (!WithinCommandRate(c)) return;
        return RunCommand(c, *cmd, packet.size());
    }
    Drop(c, std::string("a ") + TypeName(TypeOf(m)) + " message, which only a server sends");
}

// Checks everything before changing any state, and answers a failed check with Refuse, so the
// client is sent the reason.
void Server::Welcome(Connection& c, const Hello& hello) {
    if (hello.version != kProtocolVersion)
        return Refuse(c, "it speaks protocol version " + std::to_string(hello.version) +
                             ", this server " + std::to_string(kProtocolVersion));
    // The comparison below goes element by element, so a copy is sorted by name first and the
    // order in which a client lists its components makes no difference. RegisteredComponents() has
    // to be in name order too.
    std::vector<NetworkedComponent> theirs = hello.components;
    std::sort(theirs.begin(), theirs.end(), [](auto& a, auto& b) { return a.name < b.name; });
    if (theirs != RegisteredComponents())
        return Refuse(c, "its networked components (" + ComponentList(theirs) +
                             ") differ from the server's (" +
                             ComponentList(RegisteredComponents()) + ")");
    if (std::string why = CheckPlayerName(hello.playerName); !why.empty()) return Refuse(c, why);
    // This connection is not counted yet: with a limit of 64 it gets in beside 63 players and is
    // refused beside 64.
    if (playerCount() >= static_cast<size_t>(std::max(0, manager_.maxConnections)))
        return Refuse(c, "the server is full");

    // Set before the spawning below, since Spawn sends new objects to welcomed connections and
    // this client must receive its own player.
    c.welcomed = true;
    c.commandBudget = kCommandsPerSecond;
    c.budgetAt = engine::Time::unscaledTime();
    transport_->Admit(c.peer);
    // The namespace is spelled out because inside this class the plain name Welcome means the
    // method.
    SendMessage(*transport_, c.peer, replication::Welcome{c.id});
    // Existing objects go out before the new player is created; Spawn then announces that one to
    // this client and the others alike.
    for (auto& [netId, s] : objects_)
        SpawnOn(c, netId, s);
    engine::Log::Info("{} joined{}", Describe(c),
                      hello.playerName.empty() ? "" : " as \"" + hello.playerName + "\"");
    uint32_t id = c.id;
    if (NetworkIdentity* player = manager_.Instantiate(0, manager_.NextSpawnPose())) {
        // Before Spawn, so the name is already part of the first state the clients receive.
        if (!hello.playerName.empty()) manager_.ApplyPlayerName(*player, hello.playerName);
        // Also before Spawn: ViewOf reads the player for distances, and Remove finds through it
        // the object to destroy. If no player could be instantiated, the client stays connected
        // without one.
        c.player = player;
        Spawn(*player, 0, id, false);
    }
}

// Failures end in two ways. An unknown object, command or component and malformed arguments drop
// the connection; a command for an object owned by someone else, or one its handler turns down, is
// logged as refused and the client stays.
void Server::RunCommand(Connection& c, const Command& cmd, size_t bytes) {
    NetworkIdentity* object = Find(cmd.netId);
    if (!object)
        return Drop(c,
                    "a command for net id " + std::to_string(cmd.netId) + ", which is not spawned");
    const CommandEntry* entry = FindCommand(cmd.commandId);
    if (!entry) return Drop(c, "an unknown command id " + std::to_string(cmd.commandId));
    // Finding the component by the command's registered class is what lets a handler cast its
    // target to that class without checking.
    NetworkBehaviour* target = BehaviourOfClass(*object, entry->cls);
    if (!target)
        return Drop(c, entry->name + " for net id " + std::to_string(cmd.netId) +
                           ", which has no component that takes it");
    // "..., which it does not own" or "...: a name of 40 characters ...".
    auto refuse = [&](const char* joiner, const std::string& why) {
        engine::Log::Error("refused {} from {} for net id {}{}{}", entry->name, Describe(c),
                           cmd.netId, joiner, why);
        engine::Trace::Emit("net_command_refused", {{"command", entry->name},
                                                    {"netId", cmd.netId},
                                                    {"connection", c.id},
                                                    {"reason", why}});
    };
    // Comes before the handler, so arguments for an object the client does not own are not even
    // read.
    if (object->ownerConnection() != c.id) return refuse(", ", "which it does not own");
    NetReader args(cmd.args);
    std::string refusal = entry->handler(*target, args);
    // The handler has already run here, so a handler must finish reading before it changes
    // anything, as NetworkTransform's does. This check precedes the refusal because a handler may
    // return "" for arguments it could not read.
    if (!args.Complete())
        return Drop(c, "a malformed " + entry->name + ": " +
                           (args.ok() ? std::to_string(args.remaining()) + " bytes left over"
                                      : args.error()));
    if (!refusal.empty()) return refuse(": ", refusal);
    engine::Trace::Emit("net_command", {{"direction", "received"},
                                        {"command", entry->name},
                                        {"netId", cmd.netId},
                                        {"connection", c.id},
                                        {"bytes", bytes}});
}

// Ends the connection at once and erases its record: c is a dangling reference when this returns,
// so callers must return or move on without touching it.
void Server::Drop(Connection& c, const std::string& reason, DisconnectCode code) {
    engine::Log::Error("dropped {}: {}", Describe(c), reason);
    engine::Trace::Emit("net_disconnect", {{"connection", c.id}, {"reason", reason}});
    transport_->Drop(c.peer, static_cast<uint32_t>(code));
    Remove(c.id);
}

// Unlike Drop, this keeps the record. The closing flag makes Receive ignore further messages, and
// the record goes when the transport reports the disconnect or DropSilentHellos crowds it out.
void Server::Refuse(Connection& c, const std::string& reason) {
    engine::Log::Error("refused {}: {}", Describe(c), reason);
    SendMessage(*transport_, c.peer, replication::Refuse{reason});
    transport_->Disconnect(c.peer, static_cast<uint32_t>(DisconnectCode::Refused));
    c.closing = true;
}

void Server::Remove(uint32_t connectionId) {
    auto it = connections_.find(connectionId);
    if (it == connections_.end()) return;
    // The report describes the connection, so it has to come before the record is erased.
    ReportDroppedCommands(it->second, true);
    if (NetworkIdentity* player = it->second.player.get()) {
        // Despawn comes before Destroy, while the identity can still give its net id and the
        // clients can be told to remove their copies.
        Despawn(player->netId());
        engine::Destroy(player->object());
    }
    byPeer_.erase(it->second.peer);
    connections_.erase(it);
}

// ------------------------------------------------------------------ spawning and state

uint32_t Server::Spawn(NetworkIdentity& object, uint32_t prefab, uint32_t owner, bool localPlayer) {
    // Registers the object under a new id and announces it to the welcomed clients. Without a
    // transport it is just recorded, and Welcome sends it to those who join later.
    uint32_t netId = ++lastNetId_;
    // OnSpawned may ask who drives the object, as NetworkTransform does, so the assignment has to
    // come first.
    object.Assign(netId, owner, localPlayer, true, hostPlays_);
    for (const engine::Ref<NetworkBehaviour>& b : object.behaviours())
        if (b) b->OnSpawned();
    Spawned& s = objects_[netId];
    s.identity = &object;
    s.prefab = prefab;
    engine::Trace::Emit("net_spawn", {{"netId", netId},
                                      {"prefab", prefab},
                                      {"owner", owner},
                                      {"local", localPlayer},
                                      {"name", manager_.PlayerName(object)}});
    if (transport_)
        for (auto& [id, c] : connections_)
            if (c.welcomed) SpawnOn(c, netId, s);
    return netId;
}

// The view points at the caller's baseline rather than copying it, so what a behaviour writes
// there is still known in the next round. The view must not outlive that baseline.
ClientView Server::ViewOf(const Connection& c, const NetworkIdentity& object,
                          ClientBaseline& baseline) const {
    ClientView view;
    view.round = round_;
    view.baseline = &baseline;
    view.owner = object.ownerConnection() == c.id;
    if (NetworkIdentity* player = c.player.get()) {
        view.hasPlayer = true;
        view.player = player->transform().position();
    }
    return view;
}

bool Server::SpawnMessage(Spawned& s, uint32_t netId, Connection& c, replication::Spawn& out,
                          std::vector<ClientBaseline>& baselines) {
    NetworkIdentity& object = *s.identity;
    out.netId = netId;
    out.owned = object.ownerConnection() == c.id;
    out.prefab = s.prefab;
    out.pose = PoseOf(object.transform());
    // One baseline per behaviour under the same index, which SendUpdateTo uses later to find it
    // again.
    baselines.assign(object.behaviours().size(), {});
    for (size_t i = 0; i < object.behaviours().size(); ++i) {
        NetworkBehaviour* b = object.behaviours()[i].get();
        NetWriter w;
        if (b && b->perClient()) {
            ClientView view = ViewOf(c, object, baselines[i]);
            b->OnSerializeFor(w, true, view);
        } else if (b) {
            b->OnSerialize(w, true);
        }
        if (!w.ok()) {
            // SendUpdates tries again in later rounds, so the flag limits the error to one line
            // until a message for this object succeeds.
            if (!s.unsendable) engine::Log::Error("net id {} cannot be sent: {}", netId, w.error());
            s.unsendable = true;
            return false;
        }
        // An empty slot still adds a state of zero bytes, keeping positions in the list equal to
        // behaviour indices.
        out.states.push_back(w.bytes());
    }
    s.unsendable = false;
    return true;
}

void Server::SpawnOn(Connection& c, uint32_t netId, Spawned& s) {
    // An object this client already knows is skipped, so a repeated call sends nothing.
    if (!s.identity || c.known.count(netId)) return;
    replication::Spawn msg;
    std::vector<ClientBaseline> baselines;
    if (!SpawnMessage(s, netId, c, msg, baselines)) return;
    // Recorded as known just when the send succeeded. After a failure the client gets no updates
    // for the object, and SendUpdates tries the spawn again in the next round.
    if (SendMessage(*transport_, c.peer, msg)) c.known.emplace(netId, std::move(baselines));
}

// Does nothing for an object already despawned, such as a leaving player's, so clients are not
// told twice.
void Server::Forget(NetworkIdentity& object) {
    if (objects_.count(object.netId())) Despawn(object.netId());
}

void Server::Despawn(uint32_t netId) {
    objects_.erase(netId);
    engine::Trace::Emit("net_despawn", {{"netId", netId}});
    if (!transport_) return;  // stopped: nobody to tell
    // Erasing from `known` tells whether the client ever got the object; those that did not
    // receive no message.
    for (auto& [id, c] : connections_)
        if (c.known.erase(netId)) SendMessage(*transport_, c.peer, replication::Despawn{netId});
}

void Server::SendUpdates() {
    if (!transport_) return;
    // Advanced before anything is written, so behaviours that cache per round, like
    // NetworkTransform, compute fresh values.
    ++round_;
    // The shared states that changed, written once for every client.
    changed_.clear();
    for (auto& [netId, s] : objects_) {
        if (!s.identity) continue;
        // Catches up clients whose spawn message could not be built or sent earlier.
        for (auto& [id, c] : connections_)
            if (c.welcomed && !c.known.count(netId)) SpawnOn(c, netId, s);
        const auto& behaviours = s.identity->behaviours();
        for (size_t i = 0; i < behaviours.size(); ++i) {
            NetworkBehaviour* b = behaviours[i].get();
            if (!b || b->syncVarDirtyBits() == 0) continue;
            // These behaviours compare against each client's baseline in SendUpdateTo, so their
            // dirty bits carry no information and are just cleared.
            if (b->perClient()) {
                b->ClearAllDirtyBits();
                continue;
            }
            NetWriter w;
            b->OnSerialize(w, false);
            // Cleared even when the writer failed: the change is then logged once and not written
            // again until something marks it dirty anew.
            b->ClearAllDirtyBits();
            if (!w.ok()) {
                engine::Log::Error("net id {}: a state update cannot be sent: {}", netId,
                                   w.error());
                continue;
            }
            changed_[netId].push_back({static_cast<uint32_t>(i), w.bytes()});
        }
    }
    // Starts after changed_ is complete, because the clients share its blocks.
    for (auto& [id, c] : connections_)
        if (c.welcomed) SendUpdateTo(c);
    transport_->Flush();
}

// Gathers the blocks for one client from two sources, the shared ones in changed_ and those
// written for this client alone, and splits them over several messages when they grow too large.
void Server::SendUpdateTo(Connection& c) {
    // A message's body holds at most 65535 bytes: a new message starts before that.
    constexpr size_t kBudget = 60000;
    Update update;
    size_t bytes = 0;
    auto send = [&] {
        // Covers both a quiet round and the final call after a split, so no empty message goes
        // out.
        if (update.objects.empty()) return;
        NetWriter w;
        if (!WriteMessage(update, w)) {
            engine::Log::Error("an update for {} cannot be sent: {}", Describe(c), w.error());
        } else if (transport_->Send(c.peer, kChannel, w.bytes().data(), w.size(),
                                    engine::net::Delivery::Reliable)) {
            engine::Trace::Emit(
                "net_state_sent",
                {{"connection", c.id}, {"objects", update.objects.size()}, {"bytes", w.size()}});
        }
        update.objects.clear();
        bytes = 0;
    };
    for (auto& [netId, baselines] : c.known) {
        auto object = objects_.find(netId);
        if (object == objects_.end() || !object->second.identity) continue;
        const auto& behaviours = object->second.identity->behaviours();
        auto shared = changed_.find(netId);
        ObjectUpdate o{netId, {}};
        size_t s = 0;
        // Bounded by both lists, since a behaviour without a baseline from the spawn message has
        // nothing to compare with.
        for (size_t i = 0; i < behaviours.size() && i < baselines.size(); ++i) {
            NetworkBehaviour* b = behaviours[i].get();
            if (b && b->perClient()) {
                ClientView view = ViewOf(c, *object->second.identity, baselines[i]);
                NetWriter w;
                // False means nothing to send this round: the index gets no block, and the
                // behaviour's baseline waits for a later round.
                if (b->OnSerializeFor(w, false, view) && w.ok())
                    o.blocks.push_back({static_cast<uint32_t>(i), w.bytes()});
            } else if (shared != changed_.end()) {
                for (const StateBlock& block : shared->second)
                    if (block.component == i) o.blocks.push_back(block);
            }
        }
        if (o.blocks.empty()) continue;
        // Adds 10 bytes per block, and 10 more for the object below, on top of the contents:
        // blocks of 30 and 5 bytes count as 40 + 15 + 10 = 65.
        for (const StateBlock& block : o.blocks)
            s += 10 + block.bytes.size();
        // Checked before the object is added, so an object's blocks stay together in one message.
        // At 59,950 bytes, an object of 65 would make 60,015, so the gathered ones go first and it
        // opens the next message.
        if (bytes + s + 10 > kBudget) send();
        bytes += s + 10;
        update.objects.push_back(std::move(o));
    }
    // Sends what remains below the budget.
    send();
}

}  // namespace replication
