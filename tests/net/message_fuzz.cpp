// libFuzzer target: the reader of every network message (scripts/checks/40-net-fuzz.sh runs
// it for a bounded time). Whatever the bytes, reading ends with a message or with a reason,
// never a crash, a hang or a read past the packet; and a message that reads writes back to
// exactly the bytes it came from, since every encoding has one form only.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "packages/replication/messages.h"

namespace {

// The arguments and state blocks hold strings, masks and poses: read them every way the
// components do, so those readers see hostile bytes too.
void ReadInner(const std::vector<uint8_t>& bytes) {
    replication::NetReader name(bytes);
    name.ReadDirtyMask(1);
    name.ReadString();
    replication::NetReader moved(bytes);
    uint32_t mask = moved.ReadDirtyMask(3);
    if (mask & 1)
        for (int i = 0; i < 3; ++i)
            moved.ReadPackedUInt32();
    if (mask & 2) moved.ReadUInt32();
    replication::NetReader pose(bytes);
    for (int i = 0; i < 7; ++i)
        pose.ReadFloat();
    replication::NetReader packed(bytes);
    while (packed.ok() && packed.remaining() > 0)
        packed.ReadPackedUInt32();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    replication::Message m;
    std::string error;
    if (!replication::ReadMessage(data, size, m, error)) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    replication::NetWriter w;
    if (!replication::WriteMessage(m, w)) std::abort();
    if (w.bytes() != std::vector<uint8_t>(data, data + size)) std::abort();
    if (auto* c = std::get_if<replication::Command>(&m)) ReadInner(c->args);
    if (auto* u = std::get_if<replication::Update>(&m))
        for (const replication::ObjectUpdate& o : u->objects)
            for (const replication::StateBlock& b : o.blocks)
                ReadInner(b.bytes);
    if (auto* s = std::get_if<replication::Spawn>(&m))
        for (const std::vector<uint8_t>& state : s->states)
            ReadInner(state);
    return 0;
}
