// The client runtime.
#include "packages/replication/Client.h"

#include "engine/log.h"
#include "engine/trace.h"
#include "packages/replication/NetworkBehaviour.h"
#include "packages/replication/NetworkIdentity.h"
#include "packages/replication/NetworkManager.h"
#include "packages/replication/class_registry.h"
#include "packages/replication/session.h"

namespace replication {

// Runs the client end of one server connection, from connecting to clearing the spawned objects.
// Receive polls the transport: a connect event sends the hello and a packet goes to Handle, where
// a welcome sets welcomed_. After that, spawns, updates and despawns are accepted and Send lets
// commands out. Bad input comes back to Handle as an error string, and Handle calls Fail. Fail,
// Stop, a refusal and a disconnect all meet in End, which destroys the spawned objects and resets
// the transport, so a caller of End must not use transport_ afterwards.
Client::Client(NetworkManager& manager) : manager_(manager) {}

Client::~Client() {
    Stop();
}

bool Client::Start(const std::string& address, int port, const std::string& playerName,
                   std::string& error) {
    transport_ = engine::net::OpenTransport(TransportSettings(-1, "", 1, manager_.timeout), error);
    if (!transport_) return false;
    server_ = transport_->Connect(address, port, error);
    if (!server_) {
        transport_.reset();
        return false;
    }
    address_ = address + ":" + std::to_string(port);
    playerName_ = playerName;
    endReason_.clear();
    engine::Log::Info("connecting to {}", address_);
    return true;
}

void Client::Stop() {
    // There is nothing to leave before a successful Start or once End has run, so the destructor
    // may call this after an explicit Stop.
    if (!transport_) return;
    // The transport goes now, so the goodbye goes at once too (unacknowledged: a lost one
    // leaves the server to time us out).
    transport_->Drop(server_, static_cast<uint32_t>(DisconnectCode::Left));
    End("left");
}

NetworkIdentity* Client::Find(uint32_t netId) const {
    auto it = objects_.find(netId);
    return it == objects_.end() ? nullptr : it->second.get();
}

engine::net::TransportStats Client::stats() const {
    return transport_ ? transport_->stats() : lastStats_;
}

void Client::Forget(NetworkIdentity& object) {
    auto it = objects_.find(object.netId());
    // The pointer is compared as well as the id, so an object that is not the recorded one cannot
    // remove another's entry. After OnDespawn the entry is already gone, and then nothing happens.
    if (it != objects_.end() && it->second.get() == &object) objects_.erase(it);
}

bool Client::Send(const std::vector<uint8_t>& message, uint32_t channel) {
    // welcomed_ is tested first because End clears it together with transport_, so a true value
    // means the pointer can be used. The channel is checked before the cast: 256 would otherwise
    // wrap to 0 and go out on another channel.
    return welcomed_ && channel <= 255 &&
           transport_->Send(server_, static_cast<uint8_t>(channel), message.data(), message.size(),
                            engine::net::Delivery::Reliable);
}

void Client::Flush() {
    if (transport_) transport_->Flush();
}

void Client::Receive() {
    if (!transport_) return;
    events_.clear();
    transport_->Poll(events_);
    for (engine::net::TransportEvent& e : events_) {
        if (!transport_) break;  // ended by an earlier event of this poll
        using Kind = engine::net::TransportEvent::Kind;
        if (e.kind == Kind::Connected) {
            connected_ = true;
            engine::Log::Info("connected to {}", address_);
            engine::Trace::Emit("net_connect", {{"address", address_}});
            Hello hello;
            hello.playerName = playerName_;
            hello.components = RegisteredComponents();
            SendMessage(*transport_, server_, hello);
        } else if (e.kind == Kind::Disconnected) {
            std::string reason = DisconnectReason(e.code);
            // connected_ still tells how far this connection got: false means the attempt never
            // went through, which is logged as an error and not as an ordinary disconnect.
            if (connected_)
                engine::Log::Info("disconnected from {}: {}", address_, reason);
            else
                engine::Log::Error("cannot reach the server at {}: {}", address_, reason);
            End(connected_ ? reason : "cannot reach the server: " + reason);
        } else {
            Handle(e.data, e.channel);
        }
    }
}

void Client::Handle(const std::vector<uint8_t>& packet, uint8_t channel) {
    if (channel != kChannel) return Fail("a message on channel " + std::to_string(channel));
    Message m;
    std::string error;
    if (!ReadMessage(packet.data(), packet.size(), m, error)) return Fail(error);
    if (auto* welcome = std::get_if<Welcome>(&m)) {
        if (welcomed_) return Fail("a second welcome");
        welcomed_ = true;
        connectionId_ = welcome->connectionId;
        engine::Log::Info("joined {} as client {}", address_, connectionId_);
        return;
    }
    if (auto* refuse = std::get_if<Refuse>(&m)) {
        engine::Log::Error("the server at {} refused this client: {}", address_, refuse->reason);
        transport_->Drop(server_, static_cast<uint32_t>(DisconnectCode::Left));
        return End("refused: " + refuse->reason);
    }
    if (!welcomed_)
        return Fail(std::string("a ") + TypeName(TypeOf(m)) + " message before the welcome");
    // The handlers only fill in `error`. Leaving the server waits until they have returned,
    // because End destroys the objects they work on.
    bool ok = true;
    if (auto* spawn = std::get_if<Spawn>(&m))
        ok = OnSpawn(*spawn, error);
    else if (auto* update = std::get_if<Update>(&m))
        ok = OnUpdate(*update, packet.size(), error);
    else if (auto* despawn = std::get_if<Despawn>(&m))
        ok = OnDespawn(*despawn, error);
    else
        ok = false,
        error = std::string("a ") + TypeName(TypeOf(m)) + " message, which only a client sends";
    if (!ok) Fail(error);
}

bool Client::OnSpawn(const Spawn& m, std::string& error) {
    if (objects_.count(m.netId)) {
        error = "a spawn of net id " + std::to_string(m.netId) + ", which is already spawned";
        return false;
    }
    if (m.prefab >= manager_.spawnableCount()) {
        error = "a spawn of prefab " + std::to_string(m.prefab) + ", which is not spawnable";
        return false;
    }
    NetworkIdentity* object = manager_.Instantiate(m.prefab, m.pose);
    if (!object) {
        error = "spawnable prefab " + std::to_string(m.prefab) + " cannot be made";
        return false;
    }
    // Assign comes before the states are read, so that OnDeserialize can already ask for the net
    // id and the local player, and the component list compared below is the one fixed for this
    // object.
    object->Assign(m.netId, m.owned ? connectionId_ : NetworkIdentity::kServerOwned, m.owned, false,
                   true);
    const auto& behaviours = object->behaviours();
    bool ok = behaviours.size() == m.states.size();
    if (!ok)
        error = "a spawn of net id " + std::to_string(m.netId) + " with " +
                std::to_string(m.states.size()) + " component states for " +
                std::to_string(behaviours.size()) + " components";
    for (size_t i = 0; ok && i < behaviours.size(); ++i) {
        NetReader r(m.states[i]);
        behaviours[i]->OnDeserialize(r, true);
        // Complete() fails on a read error and also on bytes left over, so a component that reads
        // less than the server wrote is caught here and does not go on with a partly read state.
        if (!r.Complete()) {
            ok = false;
            error = "the spawn of net id " + std::to_string(m.netId) + ", component " +
                    std::to_string(i) + ": " + (r.ok() ? "bytes left over" : r.error());
        }
    }
    if (!ok) {
        engine::Destroy(object->object());  // never started: nothing of it was seen
        return false;
    }
    // Entered only after the component states were read, so a failed spawn never shows up in Find
    // or objectCount. OnSpawned runs in a second pass, when sibling components have their initial
    // state too.
    objects_[m.netId] = object;
    for (const engine::Ref<NetworkBehaviour>& b : behaviours)
        if (b) b->OnSpawned();
    engine::Trace::Emit("net_spawn", {{"netId", m.netId},
                                      {"prefab", m.prefab},
                                      {"local", m.owned},
                                      {"name", manager_.PlayerName(*object)}});
    return true;
}

bool Client::OnUpdate(const Update& m, size_t bytes, std::string& error) {
    for (const ObjectUpdate& o : m.objects)
        if (!OnObjectUpdate(o, error)) return false;
    engine::Trace::Emit("net_state_received", {{"objects", m.objects.size()}, {"bytes", bytes}});
    return true;
}

bool Client::OnObjectUpdate(const ObjectUpdate& m, std::string& error) {
    NetworkIdentity* object = Find(m.netId);
    if (!object) {
        error = "an update of net id " + std::to_string(m.netId) + ", which is not spawned";
        return false;
    }
    const auto& behaviours = object->behaviours();
    // Only the last block is compared, so the check covers the others on condition that there is
    // at least one block and that they come in ascending component order.
    if (m.blocks.back().component >= behaviours.size()) {
        error = "an update of net id " + std::to_string(m.netId) + ", component " +
                std::to_string(m.blocks.back().component) + ", which it does not have";
        return false;
    }
    for (const StateBlock& block : m.blocks) {
        NetworkBehaviour* b = behaviours[block.component].get();
        // A component destroyed on its own keeps its place in the list as null. Its block is
        // skipped whole, and the next one is unaffected because a block holds its own bytes.
        if (!b) continue;
        NetReader r(block.bytes);
        b->OnDeserialize(r, false);
        if (r.Complete()) continue;
        // Leaving the server clears every object it spawned, this one included.
        error = "an update of net id " + std::to_string(m.netId) + ", component " +
                std::to_string(block.component) + ": " + (r.ok() ? "bytes left over" : r.error());
        return false;
    }
    return true;
}

bool Client::OnDespawn(const Despawn& m, std::string& error) {
    NetworkIdentity* object = Find(m.netId);
    if (!object) {
        error = "a despawn of net id " + std::to_string(m.netId) + ", which is not spawned";
        return false;
    }
    objects_.erase(m.netId);
    engine::Destroy(object->object());
    engine::Trace::Emit("net_despawn", {{"netId", m.netId}});
    return true;
}

// The reason has to read on after "it sent" and "the server sent", as "a second welcome" does.
// Drop must come before End, which resets the transport.
void Client::Fail(const std::string& reason) {
    engine::Log::Error("left the server at {}: it sent {}", address_, reason);
    transport_->Drop(server_, static_cast<uint32_t>(DisconnectCode::BadMessage));
    End("the server sent " + reason);
}

// Call this only while transport_ is set, since its counters are saved here before the reset.
// address_ and connectionId_ keep their old values; clearing the two flags is what stops Send.
void Client::End(const std::string& reason) {
    for (auto& [netId, object] : objects_)
        if (object) engine::Destroy(object->object());
    objects_.clear();
    engine::Trace::Emit("net_disconnect", {{"address", address_}, {"reason", reason}});
    lastStats_ = transport_->stats();
    transport_.reset();
    server_ = 0;
    connected_ = welcomed_ = false;
    endReason_ = reason;
}

}  // namespace replication
