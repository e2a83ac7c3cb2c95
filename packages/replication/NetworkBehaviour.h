// What a networked component sees of the replication layer: whether its object is the local
// player's and whether this peer is the server, its object's net id, replicated state with
// a dirty mask (written by the server, read by the clients), and commands from the owning
// client to the server. docs/protocol.md has the bytes.
//
//     bool Tag::OnSerialize(replication::NetWriter& w, bool initialState) {
//         if (initialState) return w.WriteString(name), true;
//         w.WritePackedUInt32(syncVarDirtyBits());
//         ...
//     }
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/math.h"
#include "engine/scene.h"
#include "packages/replication/wire.h"

class NetworkIdentity;
class NetworkBehaviour;

namespace replication {
// What the server keeps, for one client, of a state each client gets at its own pace: what
// that client last got (as the component reads it), and the send round it got it in.
struct ClientBaseline {
    int32_t values[4] = {};
    uint64_t round = 0;
};
// One client, as a per-client state sees it.
struct ClientView {
    uint64_t round = 0;      // send rounds since the server started
    bool owner = false;      // the client owns the object
    bool hasPlayer = false;  // it has a player object, at `player`
    engine::Vector3 player;
    ClientBaseline* baseline = nullptr;
};
}  // namespace replication

// Whether this peer runs a server (a dedicated server, or a host that also plays).
namespace NetworkServer {
bool active();
}
// Whether this peer runs a client (joined to a server, or a host's own player).
namespace NetworkClient {
bool active();
}

class NetworkBehaviour : public engine::Component {
  public:
    // The object is this peer's own player (spawned for this peer's connection).
    bool isLocalPlayer() const;
    // This peer is the server for the object.
    bool isServer() const;
    // This peer is a client of the object's server (a host is both).
    bool isClient() const;
    // This peer may send commands for the object: on a client, the local player's.
    bool hasAuthority() const { return isLocalPlayer(); }
    // The object's network id; 0 until it is spawned.
    uint32_t netId() const;
    // The identity on the object or above it; nullptr when there is none.
    NetworkIdentity* identity() const;

    // ----- replicated state
    // Bit i stands for the class's i-th replicated field; a set bit is sent at the layer's
    // next update (server only) and cleared then.
    uint32_t syncVarDirtyBits() const { return dirtyBits_; }
    void SetDirtyBit(uint32_t bits) { dirtyBits_ |= bits; }
    void ClearAllDirtyBits() { dirtyBits_ = 0; }

    // On the server: writes the whole state (`initialState`: a spawn) or the dirty mask and
    // what it marks (an update). Returns whether it wrote any field.
    virtual bool OnSerialize(replication::NetWriter& writer, bool initialState);
    // On clients: reads what OnSerialize wrote. A reader left in error (or with bytes over)
    // makes the client leave the server, which clears every object it spawned.
    virtual void OnDeserialize(replication::NetReader& reader, bool initialState);
    // The layer has spawned the object on this peer: the identity is set (and, on a client,
    // the initial state read), and no component of the object has started yet.
    virtual void OnSpawned() {}

    // A component whose state each client gets at its own pace and relative to what it
    // last got (a pose: often near that client's car, seldom far from it) says so; the
    // layer then calls OnSerializeFor for each client instead of OnSerialize, at every send
    // interval, and its dirty bits are not used.
    virtual bool perClient() const { return false; }
    // The state for one client: the whole of it (a spawn, which sets the baseline) or an
    // update from `view.baseline`, which it moves to what it wrote. False: nothing for
    // that client now.
    virtual bool OnSerializeFor(replication::NetWriter& writer, bool initialState,
                                replication::ClientView& view) {
        (void)view;
        return OnSerialize(writer, initialState);
    }

    // ----- class registration (once per class, before any peer connects)
    // The server's handler of a command: the target component and a reader placed after
    // the object id. It must change nothing unless the reader reads Complete(). It returns
    // "" when it ran, or why it refused well-formed arguments (a name too long): the layer
    // logs the refusal and the sender stays.
    using CommandDelegate = std::string (*)(NetworkBehaviour& target,
                                            replication::NetReader& reader);
    // Registers `handler` for command `commandId` on components of class `cls`.
    static void RegisterCommandDelegate(const std::type_info& cls, int32_t commandId,
                                        std::string_view commandName, CommandDelegate handler);
    // A networked component class by name and channel, for the check that the server and
    // its clients run the same ones.
    static void RegisterNetworkedComponent(std::string_view name, uint32_t channel);

  protected:
    // Hands a finished command message to the layer for `channel`. It is sent only from the
    // local player's object, over a connection the server has welcomed; otherwise it is
    // dropped with an error line naming `commandName`.
    void SendCommandInternal(const replication::NetWriter& message, uint32_t channel,
                             std::string_view commandName);

    // A replicated field's setter: a new value is stored and marks `bit`.
    template <class T>
    void SetSyncVar(const T& value, T& field, uint32_t bit) {
        if (field == value) return;
        field = value;
        SetDirtyBit(bit);
    }

  private:
    uint32_t dirtyBits_ = 0;
};
