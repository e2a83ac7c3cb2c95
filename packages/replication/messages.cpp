// Reading and writing the protocol's messages.
#include "packages/replication/messages.h"

#include <cmath>

namespace replication {
namespace {

// The one bit defined in a spawn's flags byte. Read rejects every other bit, so a new flag has to
// be added to the reader's mask as well as to the writer.
constexpr uint8_t kOwnedFlag = 1;

// A block of bytes: a packed count, then the bytes.
std::vector<uint8_t> ReadBlock(NetReader& r) {
    uint32_t size = r.ReadPackedUInt32();
    // `size` is whatever the packet claims, so the pointers may be used only after the ok() check
    // below; a failed read gives an empty block.
    NetReader block = r.Take(size);
    if (!r.ok()) return {};
    return {block.current(), block.current() + size};
}

void WriteBlock(NetWriter& w, const std::vector<uint8_t>& bytes) {
    w.WritePackedUInt32(static_cast<uint32_t>(bytes.size()));
    w.WriteBytes(bytes.data(), bytes.size());
}

// Checks on a value run only while the reader is still ok, here and in the readers below, so that
// a value from a failed read is not judged as if it had been sent.
uint32_t ReadNetId(NetReader& r) {
    uint32_t id = r.ReadPackedUInt32();
    if (r.ok() && id == 0) r.Fail("net id 0");
    return id;
}

// A read that fails midway can leave a half-filled last entry in `m`. That does no harm because
// ReadBody throws the whole message away. The version is only read here, not compared.
void Read(NetReader& r, Hello& m) {
    m.version = r.ReadPackedUInt32();
    m.playerName = r.ReadString();
    uint32_t count = r.ReadPackedUInt32();
    // Counts come from outside: nothing is reserved ahead, each entry must be there.
    for (uint32_t i = 0; i < count && r.ok(); ++i) {
        NetworkedComponent c;
        c.name = r.ReadString();
        c.channel = r.ReadPackedUInt32();
        m.components.push_back(std::move(c));
    }
}

void Read(NetReader& r, Welcome& m) {
    m.connectionId = r.ReadPackedUInt32();
}

void Read(NetReader& r, Refuse& m) {
    m.reason = r.ReadString();
}

void Read(NetReader& r, Spawn& m) {
    m.netId = ReadNetId(r);
    uint8_t flags = r.ReadByte();
    // Flags 0 and 1 pass; 3 fails, since 3 & ~1 leaves 2.
    if (r.ok() && (flags & ~kOwnedFlag)) r.Fail("spawn flags with unknown bits");
    m.owned = flags & kOwnedFlag;
    m.prefab = r.ReadPackedUInt32();
    for (float& f : m.pose.position)
        f = r.ReadFloat();
    // Sum of the squares of the four rotation values, 1 for a unit quaternion. A NaN or infinity
    // in any of them carries into the sum, so one isfinite test covers all four.
    float length2 = 0;
    for (float& f : m.pose.rotation) {
        f = r.ReadFloat();
        length2 += f * f;
    }
    bool finite = std::isfinite(length2);
    for (float f : m.pose.position)
        finite = finite && std::isfinite(f);
    // The limits are on the squared length: 0.25 to 4 lets through lengths from 0.5 to 2. The
    // rotation is stored as received, not normalised. NaN compares false with both limits, which
    // is why `finite` is tested separately.
    if (r.ok() && (!finite || length2 < 0.25f || length2 > 4.0f))
        r.Fail("a spawn pose that is not a position and a rotation");
    uint32_t count = r.ReadPackedUInt32();
    for (uint32_t i = 0; i < count && r.ok(); ++i)
        m.states.push_back(ReadBlock(r));
}

void Read(NetReader& r, Despawn& m) {
    m.netId = ReadNetId(r);
}

void Read(NetReader& r, ObjectUpdate& m) {
    m.netId = ReadNetId(r);
    uint32_t count = r.ReadPackedUInt32();
    if (r.ok() && count == 0) r.Fail("an update of nothing");
    for (uint32_t i = 0; i < count && r.ok(); ++i) {
        StateBlock b;
        b.component = r.ReadPackedUInt32();
        // Indices must strictly increase, which also rules out duplicates: 0, 2, 2 fails at the
        // third block. The first block has nothing before it and may have any index.
        if (r.ok() && !m.blocks.empty() && b.component <= m.blocks.back().component)
            r.Fail("update blocks out of order");
        b.bytes = ReadBlock(r);
        m.blocks.push_back(std::move(b));
    }
}

void Read(NetReader& r, Update& m) {
    uint32_t count = r.ReadPackedUInt32();
    if (r.ok() && count == 0) r.Fail("an update of no objects");
    for (uint32_t i = 0; i < count && r.ok(); ++i) {
        ObjectUpdate o;
        Read(r, o);
        // The same strict order as for blocks, so one update cannot name an object twice.
        if (r.ok() && !m.objects.empty() && o.netId <= m.objects.back().netId)
            r.Fail("update objects out of order");
        m.objects.push_back(std::move(o));
    }
}

void Read(NetReader& r, Command& m) {
    m.commandId = r.ReadPackedUInt32();
    m.netId = ReadNetId(r);
    if (r.ok()) {
        // Arguments have no count on the wire: they are all that remains of the packet, possibly
        // nothing. They are copied before Take moves the reader on, and Take is needed because
        // ReadBody fails a message with bytes left over.
        m.args.assign(r.current(), r.current() + r.remaining());
        r.Take(r.remaining());
    }
}

// Each Write must put out its fields in the order the matching Read takes them. The writers do not
// check the readers' rules (net id not 0, updates not empty, increasing order), so whoever builds
// the message has to keep them.
void Write(NetWriter& w, const Hello& m) {
    w.WritePackedUInt32(m.version);
    w.WriteString(m.playerName);
    w.WritePackedUInt32(static_cast<uint32_t>(m.components.size()));
    for (const NetworkedComponent& c : m.components) {
        w.WriteString(c.name);
        w.WritePackedUInt32(c.channel);
    }
}

void Write(NetWriter& w, const Welcome& m) {
    w.WritePackedUInt32(m.connectionId);
}

void Write(NetWriter& w, const Refuse& m) {
    w.WriteString(m.reason);
}

void Write(NetWriter& w, const Spawn& m) {
    w.WritePackedUInt32(m.netId);
    w.WriteByte(m.owned ? kOwnedFlag : 0);
    w.WritePackedUInt32(m.prefab);
    for (float f : m.pose.position)
        w.WriteFloat(f);
    for (float f : m.pose.rotation)
        w.WriteFloat(f);
    w.WritePackedUInt32(static_cast<uint32_t>(m.states.size()));
    for (const std::vector<uint8_t>& s : m.states)
        WriteBlock(w, s);
}

void Write(NetWriter& w, const Despawn& m) {
    w.WritePackedUInt32(m.netId);
}

void Write(NetWriter& w, const ObjectUpdate& m) {
    w.WritePackedUInt32(m.netId);
    w.WritePackedUInt32(static_cast<uint32_t>(m.blocks.size()));
    for (const StateBlock& b : m.blocks) {
        w.WritePackedUInt32(b.component);
        WriteBlock(w, b.bytes);
    }
}

void Write(NetWriter& w, const Update& m) {
    w.WritePackedUInt32(static_cast<uint32_t>(m.objects.size()));
    for (const ObjectUpdate& o : m.objects)
        Write(w, o);
}

void Write(NetWriter& w, const Command& m) {
    w.WritePackedUInt32(m.commandId);
    w.WritePackedUInt32(m.netId);
    w.WriteBytes(m.args.data(), m.args.size());
}

// Reads into a local message and moves it to `out` only once the body has been read to its exact
// end, so `out` is unchanged on failure.
template <class M>
bool ReadBody(NetReader& r, Message& out, std::string& error) {
    M m;
    Read(r, m);
    if (r.ok() && !r.Complete()) r.Fail(std::to_string(r.remaining()) + " bytes left over");
    if (!r.ok()) {
        error = r.error();
        return false;
    }
    out = std::move(m);
    return true;
}

}  // namespace

MessageType TypeOf(const Message& m) {
    // Indexed by position in the Message variant, not by enum value: Command is 5 on the wire but
    // last here, at index 6. A change to the variant's order needs the same change here.
    static constexpr MessageType kTypes[] = {
        MessageType::Hello,   MessageType::Welcome, MessageType::Refuse, MessageType::Spawn,
        MessageType::Despawn, MessageType::Update,  MessageType::Command};
    return kTypes[m.index()];
}

const char* TypeName(MessageType type) {
    switch (type) {
        case MessageType::Hello:
            return "hello";
        case MessageType::Welcome:
            return "welcome";
        case MessageType::Refuse:
            return "refuse";
        case MessageType::Spawn:
            return "spawn";
        case MessageType::Command:
            return "command";
        case MessageType::Despawn:
            return "despawn";
        case MessageType::Update:
            return "update";
    }
    return "unknown";
}

bool ReadMessage(const uint8_t* data, size_t size, Message& out, std::string& error) {
    NetReader r(data, size);
    uint16_t length = r.ReadUInt16();
    uint16_t type = r.ReadUInt16();
    if (!r.ok()) {
        error = "a packet of " + std::to_string(size) + " bytes is too short for a message";
        return false;
    }
    // The length field counts the bytes after the header. The short-packet check above has to come
    // first, as this unsigned subtraction would wrap for a size below the header's.
    if (length != size - kHeaderBytes) {
        error = "a message length of " + std::to_string(length) + " in a packet of " +
                std::to_string(size) + " bytes";
        return false;
    }
    // The cast may yield a value with no enumerator; it matches no case and ends at the
    // unknown-type error below.
    switch (static_cast<MessageType>(type)) {
        case MessageType::Hello:
            return ReadBody<Hello>(r, out, error);
        case MessageType::Welcome:
            return ReadBody<Welcome>(r, out, error);
        case MessageType::Refuse:
            return ReadBody<Refuse>(r, out, error);
        case MessageType::Spawn:
            return ReadBody<Spawn>(r, out, error);
        case MessageType::Command:
            return ReadBody<Command>(r, out, error);
        case MessageType::Despawn:
            return ReadBody<Despawn>(r, out, error);
        case MessageType::Update:
            return ReadBody<Update>(r, out, error);
    }
    error = "unknown message type " + std::to_string(type);
    return false;
}

bool WriteMessage(const Message& m, NetWriter& w) {
    w.StartMessage(static_cast<uint16_t>(TypeOf(m)));
    // The variant's current alternative picks the Write overload. Errors along the way collect in
    // the writer and are looked at once, at the end.
    std::visit([&w](const auto& body) { Write(w, body); }, m);
    w.FinishMessage();
    return w.ok();
}

}  // namespace replication
