// The server of the replication layer against raw clients on loopback: joining, spawning,
// renaming by command, ownership, and every kind of malformed message.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/rendering.h"
#include "net/SetupLocalPlayer.h"
#include "packages/replication/NetworkManager.h"
#include "packages/replication/Server.h"
#include "packages/replication/class_registry.h"
#include "tests/net/net_fixture.h"

namespace {
using namespace testing_support;
using replication::Spawn;
using replication::Update;

// The name in a SetupLocalPlayer update block: mask 1, then the string.
std::string NameIn(const replication::ObjectUpdate& u) {
    // at() throws if the update has no block, which fails the test instead of reading past the
    // vector.
    replication::NetReader r(u.blocks.at(0).bytes);
    EXPECT_EQ(r.ReadPackedUInt32(), 1u);
    std::string name = r.ReadString();
    EXPECT_TRUE(r.Complete());
    return name;
}

std::string NameIn(const Spawn& s) {
    // A spawn carries the whole state, so there is no mask in front: the string starts at the
    // first byte.
    replication::NetReader r(s.states.at(0));
    std::string name = r.ReadString();
    EXPECT_TRUE(r.Complete());
    return name;
}

class ServerTest : public NetTest {
  protected:
    void SetUp() override {
        NetTest::SetUp();
        LoadNetworkScene("server");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can count on a
        // listening server.
        ASSERT_TRUE(manager().serverActive());
        ASSERT_GT(port(), 0);
    }
    // The last name this peer was told for `netId`.
    static std::string LastName(const RawPeer& p, uint32_t netId) {
        // Walks the messages in order of arrival and lets later ones overwrite earlier ones. An
        // empty result means either an empty name or no news of that object, so a test of the
        // empty name needs another sign that something arrived.
        std::string name;
        for (const replication::Message& m : p.messages) {
            if (auto* s = std::get_if<Spawn>(&m); s && s->netId == netId) name = NameIn(*s);
            if (auto* u = std::get_if<Update>(&m))
                for (const replication::ObjectUpdate& o : u->objects)
                    if (o.netId == netId) name = NameIn(o);
        }
        return name;
    }
};

TEST_F(ServerTest, EveryJoiningPlayerIsSpawnedOnEveryClientWithItsName) {
    RawPeer& ann = Join("Ann");
    RawPeer& bob = Join("Bob");
    uint32_t annId = ann.OwnNetId(), bobId = bob.OwnNetId();
    // Join waits for the joining peer alone, so Bob's spawn may not have reached Ann yet. Two
    // spawns are her own and his.
    ASSERT_TRUE(PumpUntil([&] { return ann.All<Spawn>().size() == 2; }));

    ASSERT_EQ(ann.All<replication::Welcome>().size(), 1u);
    EXPECT_EQ(LastName(ann, annId), "Ann");
    EXPECT_EQ(LastName(ann, bobId), "Bob");
    EXPECT_EQ(LastName(bob, annId), "Ann");
    // Each client owns its own player and no other.
    for (const Spawn& s : bob.All<Spawn>())
        EXPECT_EQ(s.owned, s.netId == bobId);
    // Player() reads the server's own object, so this checks the engine's state and not just what
    // was sent.
    EXPECT_EQ(Player(annId)->pname, "Ann");
    EXPECT_EQ(manager().server()->playerCount(), 2u);
}

TEST_F(ServerTest, ARenameFromTheOwnerReachesEveryClient) {
    RawPeer& ann = Join("Ann");
    RawPeer& bob = Join("Bob");
    uint32_t annId = ann.OwnNetId();
    ann.SendBytes(ChangeName(annId, "Annika"));
    ASSERT_TRUE(PumpUntil([&] { return LastName(bob, annId) == "Annika"; }));
    // The owner hears of its new name from the server like everyone else, so its own copy is
    // waited for separately.
    ASSERT_TRUE(PumpUntil([&] { return LastName(ann, annId) == "Annika"; }));
    EXPECT_EQ(Player(annId)->pname, "Annika");
    // The server shows it on its own copy of the label at once.
    EXPECT_EQ(Player(annId)->object().GetComponentInChildren<engine::TextMesh>()->text, "Annika");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ServerTest, TheEmptyNameAndAccentedNamesTravelAsTheirBytes) {
    RawPeer& ann = Join("Ann");
    RawPeer& bob = Join("Bob");
    uint32_t annId = ann.OwnNetId();
    for (const std::string name : {"", "Zoë Åström"}) {
        // LastName can't tell an empty name from no update, so the wait is for one more packet.
        size_t before = bob.packets.size();
        ann.SendBytes(ChangeName(annId, name));
        ASSERT_TRUE(PumpUntil([&] { return bob.packets.size() > before; }));
        ASSERT_EQ(bob.ObjectUpdates().back().netId, annId);
        EXPECT_EQ(NameIn(bob.ObjectUpdates().back()), name);
        // Update header, one object: net id, one block of mask + count + bytes.
        const Bytes& packet = bob.packets.back();
        // The 4 is the header, the six ones are single-byte packed numbers and the 2 is the
        // string's count. That makes 12 bytes for the empty name and 25 for the accented one,
        // whose 10 characters take 13 bytes. It holds while the net id is small enough to pack
        // into one byte.
        EXPECT_EQ(packet.size(), 4 + 1 + 1 + 1 + 1 + 1 + 1 + 2 + name.size());
    }
}

TEST_F(ServerTest, ACommandForAnotherPlayersObjectIsRefusedAndTheSenderStays) {
    RawPeer& ann = Join("Ann");
    RawPeer& bob = Join("Bob");
    uint32_t annId = ann.OwnNetId();
    bob.SendBytes(ChangeName(annId, "Bobbed"));
    // A refusal sends the client nothing to wait for, so a fixed 20 frames give the command time
    // to arrive.
    Pump(20);
    EXPECT_EQ(Player(annId)->pname, "Ann");
    ASSERT_EQ(errors.size(), 1u);
    // Bob connected second, so he is client 2, and connections() is looked up by that same number.
    EXPECT_EQ(errors[0], "refused CmdChangeName from client 2 (" +
                             manager().server()->connections().at(2).address + ") for net id " +
                             std::to_string(annId) + ", which it does not own");
    EXPECT_TRUE(bob.connected());
    // Bob may still rename himself.
    bob.SendBytes(ChangeName(bob.OwnNetId(), "Robert"));
    ASSERT_TRUE(PumpUntil([&] { return Player(bob.OwnNetId())->pname == "Robert"; }));
}

bool EndsWith(const std::string& s, const std::string& end) {
    // The length test has to come first: with a shorter `s` the unsigned subtraction would wrap
    // and compare() would throw.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Everything but the name is acceptable, so a refusal can only be about the name.
replication::Hello LongName(const std::string& name) {
    replication::Hello h;
    h.playerName = name;
    h.components = replication::RegisteredComponents();
    return h;
}

TEST_F(ServerTest, AHelloWithOtherComponentsOrAnotherVersionIsRefusedWithTheReason) {
    struct Case {
        replication::Hello hello;
        std::string reason;
    };
    // One component instead of two, and on channel 1 instead of 0; the reason has to spell out
    // both lists.
    replication::Hello otherComponents;
    otherComponents.components = {{"SetupLocalPlayer", 1}};
    replication::Hello otherVersion;
    otherVersion.version = 99;
    otherVersion.components = replication::RegisteredComponents();
    // The last name is 33 characters but 34 bytes, as "ë" takes two. The expected 33 shows that
    // the limit counts characters.
    const Case kCases[] = {
        {otherComponents,
         "its networked components (SetupLocalPlayer on channel 1) differ from the server's "
         "(NetworkTransform on channel 0, SetupLocalPlayer on channel 0)"},
        {otherVersion, "it speaks protocol version 99, this server 2"},
        {LongName(std::string(33, 'a')), "a name of 33 characters is too long (at most 32)"},
        {LongName("Zoë" + std::string(30, 'e')),
         "a name of 33 characters is too long (at most 32)"},
    };
    // Earlier cases leave their peers and log lines in place, so each pass looks at the newest of
    // both.
    for (const Case& c : kCases) {
        peers.push_back(RawPeer::Client(port()));
        RawPeer& p = *peers.back();
        ASSERT_TRUE(PumpUntil([&] { return p.connected(); }));
        // Join would not do here, since it waits for a spawn that a refused client never gets.
        p.Send(c.hello);
        ASSERT_TRUE(PumpUntil([&] { return p.disconnected(); }));
        ASSERT_EQ(p.All<replication::Refuse>().size(), 1u);
        EXPECT_EQ(p.All<replication::Refuse>()[0].reason, c.reason);
        EXPECT_EQ(p.disconnectCode(), 2u);  // refused
        EXPECT_TRUE(p.All<Spawn>().empty());
        // The server's two lines: the refusal, and the end of the connection.
        ASSERT_FALSE(errors.empty());
        // rfind with position 0 can match only at the start, so this is a test for a prefix.
        EXPECT_EQ(errors.back().rfind("refused client ", 0), 0u) << errors.back();
        EXPECT_NE(errors.back().find("): " + c.reason), std::string::npos) << errors.back();
        // The end of the connection is logged later than the refusal; waiting for zero connections
        // makes infos.back() this client's line and gives the next case an empty server.
        ASSERT_TRUE(PumpUntil([&] { return manager().server()->connectionCount() == 0; }));
        EXPECT_TRUE(EndsWith(infos.back(), ") left: refused")) << infos.back();
    }
    EXPECT_EQ(manager().server()->playerCount(), 0u);
}

// Every malformed message a client can send. Each goes to a server with two players;
// only its sender is dropped, with one line, and nothing else changes.
struct BadCase {
    const char* what;
    // Built per case by a function, because net ids are known only once the players have joined:
    // `own` is the sender's and `gone` that of a player who has left.
    std::function<Bytes(uint32_t own, uint32_t other, uint32_t gone)> packet;
    const char* reason;  // part of the log line
};

Bytes Raw(std::initializer_list<uint8_t> b) {
    return Bytes(b);
}

// A header with `length` in front of `body`.
Bytes WithLength(uint16_t length, uint16_t type, const Bytes& body) {
    // `length` is written as given and never compared with `body`, which lets a case lie about it.
    // Both header fields go low byte first, so 5 becomes 5, 0.
    return Concat({{static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                    static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8)},
                   body});
}

Bytes Command(const Bytes& body) {
    // The honest header: the length matches the body, so a refusal must come from what is inside.
    // Bodies have to stay within 65535 bytes, or the cast would wrap.
    return WithLength(static_cast<uint16_t>(body.size()), 5, body);
}

// The packed form of 357525898, the id ChangeName sends: 251 announces four bytes, low one first,
// and 138 + 105 * 256 + 79 * 65536 + 21 * 16777216 gives that number.
const Bytes kCmdId = {251, 138, 105, 79, 21};

// Roughly from the outside in: packet size, header length, message type, then the command's
// string, ids and order. Each reason is matched as a part of the log line, so it must be specific
// enough to show which check refused.
const BadCase kBadCases[] = {
    {"an empty packet", [](auto, auto, auto) { return Raw({}); }, "too short"},
    {"one byte", [](auto, auto, auto) { return Raw({5}); }, "too short"},
    {"three bytes",
     [](auto, auto, auto) {
         // One byte short of the four-byte header.
         return Raw({0, 0, 5});
     },
     "too short"},
    {"length 0", [](auto, auto, auto) { return WithLength(0, 5, {}); }, "past the end"},
    {"length 1", [](auto, auto, auto) { return WithLength(1, 5, {251}); }, "past the end"},
    {"length 2",
     [](auto, auto, auto) {
         // Command id 7 and net id 0, one byte each. The expected reason shows that net id 0 is
         // reported rather than the unknown command.
         return WithLength(2, 5, {7, 0});
     },
     "net id 0"},
    {"length 3",
     [](auto, auto, auto) {
         // 251 announces four bytes and only two follow.
         return WithLength(3, 5, {251, 1, 2});
     },
     "past the end"},
    {"length 0xFFFF",
     [](uint32_t own, auto, auto) {
         Bytes m = ChangeName(own, "Ann");
         // Both length bytes at 255 make 255 + 255 * 256 = 65535, far more than the packet holds.
         m[0] = m[1] = 0xFF;
         return m;
     },
     "a message length of 65535"},
    {"a length one short",
     [](uint32_t own, auto, auto) {
         // Only the low byte changes: a body of 11 bytes is announced as 10, which leaves one byte
         // unaccounted for.
         Bytes m = ChangeName(own, "Ann");
         m[0] -= 1;
         return m;
     },
     "a message length of"},
    {"a length one long",
     [](uint32_t own, auto, auto) {
         // The opposite: 11 bytes announced as 12, one more than arrived.
         Bytes m = ChangeName(own, "Ann");
         m[0] += 1;
         return m;
     },
     "a message length of"},
    {"type 0", [](auto, auto, auto) { return WithLength(1, 0, {0}); }, "unknown message type 0"},
    {"type 8", [](auto, auto, auto) { return WithLength(1, 8, {0}); }, "unknown message type 8"},
    {"type 0xFFFF", [](auto, auto, auto) { return WithLength(0, 0xFFFF, {}); },
     "unknown message type 65535"},
    {"a spawn, which only a server sends",
     [](uint32_t own, auto, auto) {
         // A spawn made by the regular writer, so the wrong direction is the fault to be found,
         // not the encoding.
         replication::NetWriter w;
         replication::Spawn s;
         s.netId = own;
         replication::WriteMessage(s, w);
         return w.bytes();
     },
     "only a server sends"},
    {"a string count of 32768",
     [](uint32_t own, auto, auto) {
         // 0x00, 0x80 is 32768 with the low byte first. All the bytes it promises are present, so
         // the refusal is about the limit and not about running out of data.
         Bytes name(32768, 'a');
         return Command(Concat({kCmdId, Packed(own), {0x00, 0x80}, name}));
     },
     "ReadString() too long: 32768"},
    {"a string count of 65535",
     [](uint32_t own, auto, auto) {
         // The name is cut by 10 to leave room for the 5-byte command id, the net id and the
         // 2-byte count: with a one-byte net id the body is 65533 and still fits a 16-bit length.
         // The count promises more than is there, yet the expected reason is the limit, so that is
         // checked first.
         Bytes name(65535 - 10, 'a');
         return Command(Concat({kCmdId, Packed(own), {0xFF, 0xFF}, name}));
     },
     "ReadString() too long: 65535"},
    {"a string count past the end",
     [](uint32_t own, auto, auto) {
         // The count says 10 and three characters follow; the message's own length is correct.
         return Command(Concat({kCmdId, Packed(own), {10, 0, 'A', 'n', 'n'}}));
     },
     "a string past the end"},
    {"a name that is not UTF-8",
     [](uint32_t own, auto, auto) {
         // 0xC3 opens a two-byte character, but 0x28 is not a continuation byte. The count of 3 is
         // right, so only the encoding is wrong.
         return Command(Concat({kCmdId, Packed(own), {3, 0, 'A', 0xC3, 0x28}}));
     },
     "not UTF-8"},
    {"bytes after the name",
     [](uint32_t own, auto, auto) {
         // The command reads correctly to its end; the extra zero is inside the announced length,
         // so only the check for leftover bytes can catch it.
         return Command(Concat({kCmdId, Packed(own), StringBytes("Ann"), {0}}));
     },
     "1 bytes left over"},
    {"an unterminated command id",
     [](auto, auto, auto) {
         // 251 needs four bytes after it and the body ends after two.
         return Command({251, 138, 105});
     },
     "a packed integer past the end"},
    {"an overlong net id",
     [](uint32_t own, auto, auto) {
         // 250 introduces a three-byte number, here holding a value that fits in one byte. The
         // value is the sender's own id, but a number may be written only in its shortest form.
         return Command(
             Concat({kCmdId, {250, static_cast<uint8_t>(own), 0, 0}, StringBytes("Ann")}));
     },
     "overlong packed integer"},
    {"net id 0", [](auto, auto, auto) { return ChangeName(0, "Ann"); }, "net id 0"},
    {"an unknown net id", [](auto, auto, auto) { return ChangeName(999, "Ann"); },
     "net id 999, which is not spawned"},
    {"a despawned net id", [](auto, auto, uint32_t gone) { return ChangeName(gone, "Ann"); },
     "which is not spawned"},
    {"an unknown command id",
     [](uint32_t own, auto, auto) { return CommandBytes(12345, own, StringBytes("Ann")); },
     "an unknown command id 12345"},
    {"a second hello",
     [](auto, auto, auto) {
         // Complete and acceptable as a first hello; it is refused because this client has already
         // joined.
         replication::NetWriter w;
         replication::Hello h;
         h.components = replication::RegisteredComponents();
         replication::WriteMessage(h, w);
         return w.bytes();
     },
     "a second hello"},
};

TEST_F(ServerTest, AMalformedMessageDropsItsSenderAloneWithOneLine) {
    RawPeer& ann = Join("Ann");
    RawPeer& bob = Join("Bob");
    uint32_t gone = Join("Gone").OwnNetId();
    peers.back().reset();  // leaves without a word; the server forgets it in time
    // reset() left a null entry, which must go before the next pump, since pumping polls every
    // entry.
    peers.pop_back();
    // Up to 1200 frames, 20 s of game time, as no leave message was sent.
    ASSERT_TRUE(PumpUntil([&] { return manager().server()->playerCount() == 2; }, 1200));
    ASSERT_TRUE(PumpUntil([&] { return manager().server()->Find(gone) == nullptr; }));

    for (const BadCase& c : kBadCases) {
        SCOPED_TRACE(c.what);
        RawPeer& bad = Join("Mallory");
        uint32_t own = bad.OwnNetId();
        // Lets the newcomer's spawn reach Ann before her packets are counted; a late one would
        // spoil the exact count below.
        Pump(5);
        // Starts each case with an empty log, so that exactly one line can be asked for.
        errors.clear();
        size_t annPackets = ann.packets.size();
        bad.SendBytes(c.packet(own, ann.OwnNetId(), gone));
        ASSERT_TRUE(PumpUntil([&] { return bad.disconnected(); }));
        EXPECT_EQ(bad.disconnectCode(), 3u);  // dropped for a malformed message
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("dropped client ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
        // The others keep playing; all they hear is the dropped player's object going.
        Pump(10);
        EXPECT_TRUE(ann.connected() && bob.connected());
        EXPECT_EQ(Player(ann.OwnNetId())->pname, "Ann");
        EXPECT_EQ(Player(bob.OwnNetId())->pname, "Bob");
        EXPECT_EQ(manager().server()->Find(own), nullptr);
        // One packet more, the despawn. Any rename or other update caused by the bad message would
        // show up here as a second.
        ASSERT_EQ(ann.packets.size(), annPackets + 1);
        EXPECT_EQ(ann.All<replication::Despawn>().back().netId, own);
    }
    EXPECT_EQ(manager().server()->playerCount(), 2u);
}

TEST_F(ServerTest, ACommandBeforeTheHelloDropsTheConnection) {
    peers.push_back(RawPeer::Client(port()));
    RawPeer& p = *peers.back();
    ASSERT_TRUE(PumpUntil([&] { return p.connected(); }));
    // The message itself is well formed; only its coming before a hello is wrong.
    p.SendBytes(ChangeName(1, "Ann"));
    ASSERT_TRUE(PumpUntil([&] { return p.disconnected(); }));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("a command before its hello"), std::string::npos);
}

TEST_F(ServerTest, AClientThatNeverSaysHelloIsDroppedAfterThreeSecondsWithItsOwnCode) {
    peers.push_back(RawPeer::Client(port()));
    RawPeer& p = *peers.back();
    ASSERT_TRUE(PumpUntil([&] { return p.connected(); }));
    // 170 frames of 1/60 s are 2.83 s, just under the limit; the 60 that follow reach 3.83 s, so
    // the drop must fall between the two.
    Pump(170);
    EXPECT_FALSE(p.disconnected());
    ASSERT_TRUE(PumpUntil([&] { return p.disconnected(); }, 60));
    EXPECT_EQ(p.disconnectCode(), 5u);
    ASSERT_EQ(errors.size(), 1u);
    // The check stops before the port number, which differs from run to run.
    EXPECT_EQ(errors[0].rfind("dropped client 1 (127.0.0.1:", 0), 0u) << errors[0];
    EXPECT_TRUE(EndsWith(errors[0], "): no hello within 3 s")) << errors[0];
}

TEST_F(ServerTest, TooManyWaitingForTheirHelloCrowdOutTheOldestWithItsOwnCode) {
    // Four from each of five addresses: the transport takes them all, the server keeps
    // the newest sixteen.
    for (int i = 0; i < 20; ++i)
        peers.push_back(RawPeer::Client(port(), "127.0.0." + std::to_string(2 + i / 4)));
    ASSERT_TRUE(PumpUntil([&] {
        int gone = 0;
        for (auto& p : peers)
            gone += p->disconnected();
        return gone == 4;
    }));
    // The wait ended as soon as four were gone; ten more frames would reveal a fifth.
    Pump(10);
    EXPECT_EQ(manager().server()->connectionCount(), 16u);
    size_t crowdedOut = 0;
    for (const std::string& e : errors)
        crowdedOut += EndsWith(e, "): no hello yet, and newer connections are waiting");
    EXPECT_EQ(crowdedOut, 4u);
    for (auto& p : peers)
        EXPECT_TRUE(!p->disconnected() || p->disconnectCode() == 5u) << p->disconnectCode();
    // Someone who says hello still gets in.
    Join("Late");
    // The silent connections count as connections but not as players.
    EXPECT_EQ(manager().server()->playerCount(), 1u);
}

TEST_F(ServerTest, ARenameLongerThanTheNameFieldIsRefusedAndTheSenderStays) {
    RawPeer& ann = Join("Ann");
    uint32_t id = ann.OwnNetId();
    // Both are exactly 32 characters, but the accented one takes 33 bytes, so a limit counted in
    // bytes would wrongly refuse it.
    const std::string longest(32, 'x'), accented = "Zoë " + std::string(28, 'e');
    for (const std::string& name : {longest, accented}) {
        ann.SendBytes(ChangeName(id, name));
        ASSERT_TRUE(PumpUntil([&] { return Player(id)->pname == name; })) << name;
    }
    errors.clear();
    ann.SendBytes(ChangeName(id, longest + "y"));
    Pump(20);
    // The name from the last accepted rename stays; the long one is not cut to fit.
    EXPECT_EQ(Player(id)->pname, accented);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "refused CmdChangeName from client 1 (" +
                             manager().server()->connections().at(1).address + ") for net id " +
                             std::to_string(id) +
                             ": a name of 33 characters is too long (at most 32)");
    EXPECT_TRUE(ann.connected());
    bool traced = false;
    // The refusal must also appear in the event trace with the same reason, not just in the log.
    for (const auto& e : events)
        traced = traced || (e["event"] == "net_command_refused" &&
                            e["reason"] == "a name of 33 characters is too long (at most 32)");
    EXPECT_TRUE(traced);
}

TEST_F(ServerTest, CommandsPastFortyASecondAreDroppedWithALineASecondAtMost) {
    RawPeer& ann = Join("Ann");
    uint32_t id = ann.OwnNetId();
    // Counts the commands that really ran, from the trace. The log gives only the number dropped,
    // so the two can be checked against each other.
    auto ran = [&] {
        size_t n = 0;
        for (const auto& e : events)
            n += e["event"] == "net_command" && e["direction"] == "received";
        return n;
    };
    const std::string rateLine = " commands from client 1 (" +
                                 manager().server()->connections().at(1).address +
                                 ") within a second: more than 40 a second";
    errors.clear();
    auto burst = [&](int n) {
        for (int i = 0; i < n; ++i)
            ann.SendBytes(ChangeName(id, "Ann " + std::to_string(i)));
    };
    // The full budget lets 40 of these run and drops 60.
    burst(100);
    Pump(30);  // half a second: the budget refills by 20
    burst(100);
    Pump(20);
    // 50 frames, or 0.83 s, have passed since the first burst, so the second is not over yet.
    EXPECT_TRUE(errors.empty()) << "one line for the whole second, at its end";
    Pump(20);
    // 40 at first and 20 refilled in half a second make 60; one either way allows for the frame in
    // which the packets land.
    EXPECT_GE(ran(), 40u + 19u);
    EXPECT_LE(ran(), 40u + 21u);
    ASSERT_EQ(errors.size(), 1u);
    // With 60 run this is 140, both bursts together in one line.
    size_t dropped = 200 - ran();
    EXPECT_EQ(errors[0], "dropped " + std::to_string(dropped) + rateLine);
    EXPECT_TRUE(ann.connected());
    // Two seconds on the budget is whole again: 50 at once lose 10, said in the next line.
    Pump(120);
    // Two seconds would refill 80, but the budget stops at 40, so exactly 10 of the 50 are lost.
    burst(50);
    Pump(70);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "dropped 10" + rateLine);
    EXPECT_TRUE(ann.connected());
    // Names run from 0 to 49 and the first 40 are accepted, so number 39 is the last to take
    // effect.
    EXPECT_EQ(Player(id)->pname, "Ann 39");
}

TEST_F(ServerTest, AnObjectWhoseStateCannotBeWrittenIsNotSentAndSaysSoOnce) {
    RawPeer& ann = Join("Ann");
    uint32_t id = ann.OwnNetId();
    // Written straight to the field, which bypasses the 32-character limit of the rename command.
    Player(id)->pname = std::string(40000, 'a');  // set on the server, past what a string carries
    errors.clear();
    RawPeer& bob = Join("Bob");
    // A second newcomer would need the same object, so a log that still has one line proves the
    // error is not repeated.
    Join("Cy");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "net id " + std::to_string(id) +
                             " cannot be sent: Serialize(string) too long: 40000");
    // Bob is told of the other objects but never of this one.
    for (const Spawn& sp : bob.All<Spawn>())
        EXPECT_NE(sp.netId, id);
    EXPECT_TRUE(bob.connected());
}

TEST_F(ServerTest, EveryWayOfLeavingHasItsLine) {
    EXPECT_EQ(infos.at(0), "server listening on port " + std::to_string(port()));
    struct Case {
        const char* what;
        uint32_t code;  // 0: the client's program ends, closing its connection
        const char* line;
    };
    // Code 1 has a word of its own in the log, 9 is printed as a number, and 0 never reaches
    // Leave: it selects the branch that destroys the peer.
    const Case kCases[] = {
        {"a player who leaves", 1, ") left: left"},
        {"a code of its own", 9, ") left: disconnect code 9"},
        {"a program that ends", 0, ") left: closed"},
    };
    for (const Case& c : kCases) {
        // In the case with code 0 the pop_back below destroys this peer, so `p` must not be used
        // after it.
        RawPeer& p = Join("Ann");
        if (c.code)
            p.Leave(c.code);
        else
            peers.pop_back();
        ASSERT_TRUE(PumpUntil([&] { return manager().server()->connectionCount() == 0; }))
            << c.what;
        EXPECT_TRUE(EndsWith(infos.back(), c.line)) << c.what << ": " << infos.back();
        // A peer that called Leave is still in the list; this removes it before the next case
        // joins.
        peers.clear();
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ServerTest, OnADedicatedServerTheNameCommandIsNotSentButLogged) {
    RawPeer& ann = Join("Ann");
    // Called on the server's own copy of the player, where there is no server to send the command
    // to; the name must stay as it was.
    Player(ann.OwnNetId())->CallCmdChangeName("Server side");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Command function CmdChangeName called on server.");
    EXPECT_EQ(Player(ann.OwnNetId())->pname, "Ann");
}

// Players take the spawn points in turn, passing over one where a car still stands.
class SpawnPointTest : public NetTest {
  protected:
    void SetUp() override {
        NetTest::SetUp();
        // The points differ only in x, at 0, 10 and 20, so X() alone tells which one a player got.
        LoadText(R"({"objects": [
            {"name": "A", "position": [0, 0, 0]}, {"name": "B", "position": [10, 0, 0]},
            {"name": "C", "position": [20, 0, 0]},
            {"name": "Network", "components": [{"type": "NetworkManager",
              "playerPrefab": "prefabs/netplayer.json", "spawnPoints": ["A", "B", "C"],
              "showLobby": false}]}]})");
        replication::Launch launch;
        launch.mode = replication::Launch::Mode::Server;
        launch.port = 0;
        NetworkManager::SetLaunch(launch);
        Step(1);
    }
    float X(uint32_t netId) { return Player(netId)->transform().position().x; }
};

TEST_F(SpawnPointTest, APlayerTakesTheNextFreeSpawnPoint) {
    RawPeer& p1 = Join("1");
    Join("2");
    RawPeer& p3 = Join("3");
    EXPECT_EQ(X(p1.OwnNetId()), 0);
    EXPECT_EQ(X(p3.OwnNetId()), 20);
    // Erasing shifts the pointers, not the peers, so `p1` and `p3` stay valid.
    peers.erase(peers.begin() + 1);  // the player on B leaves
    ASSERT_TRUE(PumpUntil([&] { return manager().server()->playerCount() == 2; }));
    Step(1);
    // Next in turn is A, where the first car still stands: B is free.
    EXPECT_EQ(X(Join("4").OwnNetId()), 10);
    // All three taken: the next in turn, C.
    EXPECT_EQ(X(Join("5").OwnNetId()), 20);
}

// A server of a scene whose NetworkManager has `fields` besides the player prefab.
class OwnSceneServerTest : public NetTest {
  protected:
    // `fields` is pasted in as JSON members after a comma, so it must hold at least one, such as
    // "maxConnections": 2, and no trailing comma.
    void Serve(const std::string& fields) {
        LoadText(R"({"objects": [{"name": "Network", "components": [{"type": "NetworkManager",
            "playerPrefab": "prefabs/netplayer.json", "showLobby": false, )" +
                 fields + "}]}]}");
        replication::Launch launch;
        launch.mode = replication::Launch::Mode::Server;
        launch.port = 0;
        NetworkManager::SetLaunch(launch);
        Step(1);
    }
};

TEST_F(OwnSceneServerTest, APlayerPastMaxConnectionsIsRefusedAsTheServerIsFull) {
    Serve(R"("maxConnections": 2)");
    Join("Ann");
    Join("Bob");
    peers.push_back(RawPeer::Client(port()));
    RawPeer& cy = *peers.back();
    // The connection itself is accepted; the limit on players is applied at the hello.
    ASSERT_TRUE(PumpUntil([&] { return cy.connected(); }));
    cy.Hello("Cy");
    ASSERT_TRUE(PumpUntil([&] { return cy.disconnected(); }));
    EXPECT_EQ(cy.disconnectCode(), 2u);
    ASSERT_EQ(cy.All<replication::Refuse>().size(), 1u);
    // The same code 2 as other refusals, so the reason text is what tells a full server apart.
    EXPECT_EQ(cy.All<replication::Refuse>()[0].reason, "the server is full");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("refused client 3 (127.0.0.1:", 0), 0u) << errors[0];
    EXPECT_TRUE(EndsWith(errors[0], "): the server is full")) << errors[0];
    EXPECT_EQ(manager().server()->playerCount(), 2u);
}

// A client that stops answering is gone after the scene's time-out (one second here).
TEST_F(OwnSceneServerTest, AClientThatStopsAnsweringLeavesAsTimedOut) {
    Serve(R"("timeout": 1)");
    // The transport keeps wall-clock time, so simulated frames would run through without the
    // second really passing.
    realTime = true;
    Join("Ann");
    // Moved out but kept alive: destroying it would close the connection, and the server would log
    // that instead of a time-out.
    std::unique_ptr<RawPeer> silent = std::move(peers.back());  // no longer polled
    // Removes the null pointer the move left behind, which pumping would otherwise poll.
    peers.pop_back();
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return manager().server()->connectionCount() == 0; }));
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Slightly under one second is allowed, because the server last heard from the client a little
    // before `start`.
    EXPECT_GT(seconds, 0.9);
    EXPECT_LT(seconds, 2.5);
    ASSERT_FALSE(infos.empty());
    EXPECT_TRUE(EndsWith(infos.back(), ") left: timed out")) << infos.back();
}

}  // namespace
