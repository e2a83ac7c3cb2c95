// The messages of the replication protocol, as docs/protocol.md gives them byte by byte,
// with one reader and one writer for all of them. Every message travels alone in one packet.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "packages/replication/wire.h"

namespace replication {

// Bumped whenever a message changes; a client of another version is refused.
inline constexpr uint32_t kProtocolVersion = 2;

enum class MessageType : uint16_t {
    Hello = 1,    // client to server, first: version, player name, networked components
    Welcome = 2,  // server to client: you are in
    Refuse = 3,   // server to client: you are not (the connection closes after it)
    Spawn = 4,    // server to client: an object and its whole state
    Command = 5,  // client to server: a command on an object the client owns
    Despawn = 6,  // server to client: an object is gone
    Update = 7,   // server to client: the changed state of objects
};

// A networked component class and its channel, for the check that both sides run the same.
struct NetworkedComponent {
    std::string name;
    uint32_t channel = 0;
    bool operator==(const NetworkedComponent&) const = default;
};

struct Hello {
    uint32_t version = kProtocolVersion;
    std::string playerName;  // may be empty: the player object keeps its own
    std::vector<NetworkedComponent> components;
    bool operator==(const Hello&) const = default;
};

struct Welcome {
    uint32_t connectionId = 0;
    bool operator==(const Welcome&) const = default;
};

struct Refuse {
    std::string reason;
    bool operator==(const Refuse&) const = default;
};

// A world pose: position in metres, rotation as a unit quaternion (x, y, z, w).
struct Pose {
    std::array<float, 3> position{};
    std::array<float, 4> rotation{0, 0, 0, 1};
    bool operator==(const Pose&) const = default;
};

struct Spawn {
    uint32_t netId = 0;
    bool owned = false;   // the receiving client owns it: its local player
    uint32_t prefab = 0;  // index into the spawnable prefabs both sides list
    Pose pose;
    // The initial state of each networked component of the object, in component order.
    std::vector<std::vector<uint8_t>> states;
    bool operator==(const Spawn&) const = default;
};

struct Despawn {
    uint32_t netId = 0;
    bool operator==(const Despawn&) const = default;
};

struct StateBlock {
    uint32_t component = 0;  // index among the object's networked components
    std::vector<uint8_t> bytes;
    bool operator==(const StateBlock&) const = default;
};

struct ObjectUpdate {
    uint32_t netId = 0;
    std::vector<StateBlock> blocks;  // the changed components, by increasing index
    bool operator==(const ObjectUpdate&) const = default;
};

struct Update {
    std::vector<ObjectUpdate> objects;  // by increasing net id, each once
    bool operator==(const Update&) const = default;
};

struct Command {
    uint32_t commandId = 0;
    uint32_t netId = 0;
    std::vector<uint8_t> args;  // what follows the object id: the command's own arguments
    bool operator==(const Command&) const = default;
};

using Message = std::variant<Hello, Welcome, Refuse, Spawn, Despawn, Update, Command>;

MessageType TypeOf(const Message& m);
const char* TypeName(MessageType type);

// Reads the one message of a packet. False, with `error` saying what is wrong, for a
// packet that is not exactly one well-formed message: a length that disagrees with the
// packet, an unknown type, a field past the end or left over at the end, a malformed
// packed integer or string, a net id of 0, flags or poses that cannot be.
bool ReadMessage(const uint8_t* data, size_t size, Message& out, std::string& error);

// Appends one message; false (the writer's error says why) when it cannot be encoded.
bool WriteMessage(const Message& m, NetWriter& w);

}  // namespace replication
