// A client of the replication layer against a raw server on loopback, and a host against a
// raw client: the name command byte by byte, state updates, who draws the name field,
// the follow camera's target, and what a client does with a malformed message.
#include <gtest/gtest.h>

#include "camera/SmoothCameraFollow.h"
#include "engine/rendering.h"
#include "engine/scenes.h"
#include "net/SetupLocalPlayer.h"
#include "packages/replication/Client.h"
#include "packages/replication/NetworkIdentity.h"
#include "packages/replication/NetworkManager.h"
#include "packages/replication/Server.h"
#include "platform/core/draw_list.h"
#include "tests/net/net_fixture.h"

namespace {
using namespace testing_support;
using replication::Spawn;
using replication::Update;

// Makes a well-formed spawn that tests then send as it is or spoil. The net id doubles as the x
// position, so players 7 and 8 stand at different places. The single state is the bare name:
// unlike an update's block, it has no dirty mask in front.
Spawn PlayerSpawn(uint32_t netId, bool owned, const std::string& name) {
    Spawn s;
    s.netId = netId;
    s.owned = owned;
    s.pose.position = {static_cast<float>(netId), 0, 0};
    s.states = {StringBytes(name)};
    return s;
}

// The block goes out unchecked as the state of component 0, so a test can pass a good one (mask 1,
// then the name) or broken bytes.
Update NameUpdate(uint32_t netId, const Bytes& block) {
    return OneUpdate(netId, {{0, block}});
}

// Clicks at a point of the screen (pixels from the bottom left) within one frame.
void Click(engine::InputState& in, engine::Vector2 at) {
    // The move comes first so that the press lands on the point. Press and release are queued with
    // no frame between them; the caller has to run a frame before the click has an effect.
    in.PointerMove(at);
    in.PointerButton(0, true);
    in.PointerButton(0, false);
}

// The name field and its "Change" button, at the bottom left of a 720-pixel-high screen.
constexpr engine::Vector2 kField{50, 25};
constexpr engine::Vector2 kChange{170, 25};

// The client under test is the real engine; its server is a raw peer that sends just what a test
// tells it to and keeps the packets it got. That lets a test compare single bytes and send
// messages a proper server would not.
class ClientTest : public NetTest {
  protected:
    void SetUp() override {
        NetTest::SetUp();
        // The target is static and outlives a test, so it is cleared before and after each one; a
        // leftover would point into a scene that is gone and spoil the checks for an unset target.
        SmoothCameraFollow::target = nullptr;
        LoadNetworkScene("");
        Connect();
    }
    void TearDown() override {
        SmoothCameraFollow::target = nullptr;
        NetTest::TearDown();
    }
    // A new raw server, this engine's client connected to it and welcomed as client 1.
    void Connect() {
        // Dropping the old peer first keeps the new server at index 0, where server() looks. This
        // also lets a test call Connect() again after its connection has ended.
        peers.clear();
        peers.push_back(RawPeer::Server());
        StartClientTo(server());
        // The order is hello, welcome, ready: the welcome answers a hello that has arrived, and
        // spawns may follow only once the client is ready.
        ASSERT_TRUE(PumpUntil([&] { return !server().All<replication::Hello>().empty(); }));
        server().Send(replication::Welcome{1});
        ASSERT_TRUE(PumpUntil([&] { return manager().client()->ready(); }));
    }
    RawPeer& server() { return *peers.at(0); }
    // Spawns net id `netId` here and waits for it.
    SetupLocalPlayer* SpawnHere(uint32_t netId, bool owned, const std::string& name) {
        server().Send(PlayerSpawn(netId, owned, name));
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. If the object does not turn up in time, the result is null.
        EXPECT_TRUE(PumpUntil([&] { return Player(netId) != nullptr; }));
        return Player(netId);
    }
    // Counts exact matches among the text commands of the latest UI draw list, so a frame must
    // have run since the change being tested.
    size_t DrawnTexts(const std::string& text) {
        size_t n = 0;
        for (const engine::DrawCommand& c : eng().ui().drawList().commands())
            n += c.kind == engine::DrawCommand::Kind::Text && c.text == text;
        return n;
    }
    std::vector<replication::Command> Commands() { return server().All<replication::Command>(); }
};

TEST_F(ClientTest, TheHelloListsTheNetworkedComponentsAndTheName) {
    const replication::Hello hello = server().All<replication::Hello>().at(0);
    EXPECT_EQ(hello.version, replication::kProtocolVersion);
    // Compares whole lists, so the order of the components counts too.
    EXPECT_EQ(hello.components, (std::vector<replication::NetworkedComponent>{
                                    {"NetworkTransform", 0}, {"SetupLocalPlayer", 0}}));
}

TEST_F(ClientTest, TypingANameAndPressingChangeSendsOneCommandByteForByte) {
    struct Case {
        std::string typed;
        Bytes message;
    };
    // The first byte counts what follows the four-byte head: for "Ann" 4 + 1 + 1 + 2 + 3 = 11. The
    // ë takes two bytes, which raises both this count and the name's own by one, to 12 and 4.
    const Case kCases[] = {
        {"Ann", {11, 0, 5, 0, 251, 138, 105, 79, 21, 7, 3, 0, 'A', 'n', 'n'}},
        // Four bytes for three letters: the count is of UTF-8 bytes.
        {"Zoë", {12, 0, 5, 0, 251, 138, 105, 79, 21, 7, 4, 0, 'Z', 'o', 0xC3, 0xAB}},
    };
    SetupLocalPlayer* me = SpawnHere(7, true, "player");
    for (const Case& c : kCases) {
        // Packets of earlier cases stay in the list, so each case measures from here.
        size_t before = server().packets.size();
        engine::InputState& in = eng().input();
        Click(in, kField);
        // Eight presses empty the longest name met here, the six letters of "player"; the surplus
        // falls on an empty field. Click, deletions and text all go into one frame, in this order.
        for (int i = 0; i < 8; ++i)
            in.KeyDown("backspace"), in.KeyUp("backspace");
        in.TextInput(c.typed);
        Step(1);
        EXPECT_EQ(me->pname, c.typed);  // the field writes the name at once
        Click(in, kChange);
        ASSERT_TRUE(PumpUntil([&] { return server().packets.size() > before; }));
        // Waits on after the first packet, so that a second one sent by mistake would have time to
        // arrive and be counted.
        Pump(5);
        ASSERT_EQ(server().packets.size(), before + 1) << "one message per press";
        EXPECT_EQ(server().packets.back(), c.message);
    }
    EXPECT_EQ(me->pname, "Zoë");
    // The message is streamed only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ClientTest, UpdatesSetTheNameAndAMaskOfZeroLeavesIt) {
    struct Case {
        const char* what;
        Bytes block;
        std::string name;
    };
    // The cases share one object and depend on their order: mask 0 expects the "Bob" that the
    // first case left. The empty name is mask 1 and a two-byte length of 0, which is not the same
    // as sending no name.
    const Case kCases[] = {
        {"a new name", Concat({{1}, StringBytes("Bob")}), "Bob"},
        {"mask 0: no name", {0}, "Bob"},
        {"the empty name", {1, 0, 0}, ""},
        {"accented letters", Concat({{1}, StringBytes("Åsa")}), "Åsa"},
    };
    SetupLocalPlayer* other = SpawnHere(8, false, "player");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Without this, the wait below would end at once on the event of the case before.
        events.clear();
        server().Send(NameUpdate(8, c.block));
        // Waits for the event and not for the name, since with mask 0 the name stays as it was and
        // would show nothing about whether the update had arrived.
        ASSERT_TRUE(PumpUntil([&] {
            for (auto& e : events)
                if (e["event"] == "net_state_received") return true;
            return false;
        }));
        EXPECT_EQ(other->pname, c.name);
        Step(1);  // the label follows in the next tick
        EXPECT_EQ(other->object().GetComponentInChildren<engine::TextMesh>()->text, c.name);
    }
}

TEST_F(ClientTest, AnUpdateOverwritesAnUnsentEdit) {
    SetupLocalPlayer* me = SpawnHere(7, true, "player");
    Click(eng().input(), kField);
    eng().input().TextInput("X");
    Step(1);
    EXPECT_EQ(me->pname, "playerX");
    server().Send(NameUpdate(7, Concat({{1}, StringBytes("Server says")})));
    ASSERT_TRUE(PumpUntil([&] { return me->pname == "Server says"; }));
    // The edit changed the name locally, but "Change" was not pressed, so nothing went to the
    // server.
    EXPECT_TRUE(Commands().empty());
}

TEST_F(ClientTest, OnlyTheLocalPlayersObjectDrawsTheNameFieldAndSetsTheCamera) {
    // Another's player comes first and alone, to show that its presence neither draws the field
    // nor sets the camera. With both present the count must be one, not two.
    SpawnHere(8, false, "Bob");
    Step(2);
    EXPECT_EQ(DrawnTexts("Change"), 0u);
    EXPECT_FALSE(SmoothCameraFollow::target);
    SetupLocalPlayer* me = SpawnHere(7, true, "Ann");
    Step(2);
    EXPECT_EQ(DrawnTexts("Change"), 1u);
    EXPECT_EQ(DrawnTexts("Ann"), 1u);  // the field shows the name
    EXPECT_EQ(SmoothCameraFollow::target.get(), &me->transform());
    EXPECT_TRUE(me->isLocalPlayer());
    EXPECT_FALSE(me->isServer());
    EXPECT_FALSE(Player(8)->isLocalPlayer());
}

TEST_F(ClientTest, ACommandReachingAClientIsDroppedWithItsLine) {
    SetupLocalPlayer* me = SpawnHere(7, true, "Ann");
    // Left empty on purpose: on a client the handler stops with its error line before it reads any
    // arguments, so the missing name is not noticed.
    replication::NetReader args;
    SetupLocalPlayer::InvokeCmdCmdChangeName(*me, args);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Command CmdChangeName called on client.");
    EXPECT_EQ(me->pname, "Ann");
}

TEST_F(ClientTest, ANameTooLongForTheWireIsNotSent) {
    SetupLocalPlayer* me = SpawnHere(7, true, "Ann");
    // Far beyond the 32768 bytes that the reader refuses in the malformed cases below. The sender
    // stops it with one error line, and the connection is not troubled.
    me->CallCmdChangeName(std::string(40000, 'a'));
    Pump(5);
    EXPECT_TRUE(Commands().empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "command CmdChangeName not sent: Serialize(string) too long: 40000");
}

TEST_F(ClientTest, WhenTheServerGoesEveryObjectItSpawnedGoes) {
    SpawnHere(7, true, "Ann");
    SpawnHere(8, false, "Bob");
    // Destroying the raw peer is what closes the server's end; the client has to notice it by
    // itself while frames are pumped.
    peers.clear();  // the server closes
    ASSERT_TRUE(PumpUntil([&] { return !manager().client(); }));
    Step(1);
    EXPECT_TRUE(engine::FindObjectsOfType<NetworkIdentity>().empty());
    EXPECT_FALSE(NetworkClient::active());
}

// Whatever a server sends that does not read: the client leaves it with one line, and the
// objects it spawned go.
struct BadFromServer {
    const char* what;
    replication::Message message;
    // A part of the expected line, not all of it, since the line also holds the server's address.
    const char* reason;
};

TEST_F(ClientTest, AMalformedMessageFromTheServerEndsTheConnectionWithOneLine) {
    // Both spawns use net id 9, which is free, so that they fail for their states and not as a
    // second spawn of 7.
    Spawn twoStates = PlayerSpawn(9, false, "x");
    twoStates.states.push_back(StringBytes("y"));
    Spawn trailing = PlayerSpawn(9, false, "x");
    trailing.states[0].push_back(0);
    // Net id 7 is spawned anew for each case; 9, 42 and 99 are not. Bit 0 of the mask is the name,
    // so 3 is the name plus an unknown bit. The bytes 1, 9, 0, 'E' promise nine letters and hold
    // one. The length bytes 0, 0x80 are low byte first: 0x8000 = 32768.
    const BadFromServer kCases[] = {
        {"a mask with unknown bits", NameUpdate(7, Concat({{3}, StringBytes("Eve")})),
         "a dirty mask with unknown bits (3)"},
        {"a mask of bit 1 alone", NameUpdate(7, {2}), "a dirty mask with unknown bits (2)"},
        {"a name past the end", NameUpdate(7, {1, 9, 0, 'E'}), "a string past the end"},
        {"a name that is not UTF-8", NameUpdate(7, {1, 1, 0, 0xFF}), "not UTF-8"},
        {"a name of 32768 bytes", NameUpdate(7, Concat({{1, 0, 0x80}, Bytes(32768, 'a')})),
         "ReadString() too long: 32768"},
        {"bytes after the name", NameUpdate(7, Concat({{1}, StringBytes("Eve"), {0}})),
         "bytes left over"},
        {"an update of an unknown net id", NameUpdate(99, {0}), "net id 99, which is not spawned"},
        {"an update of a component it lacks", OneUpdate(7, {{1, {0}}}), "which it does not have"},
        {"a second spawn of a net id", PlayerSpawn(7, false, "Eve"), "already spawned"},
        {"a prefab that is not spawnable",
         [] {
             // Well-formed apart from the prefab, so that nothing else can be the reason for the
             // refusal.
             Spawn s = PlayerSpawn(9, false, "Eve");
             s.prefab = 5;
             return s;
         }(),
         "prefab 5, which is not spawnable"},
        {"two states for one component", twoStates, "2 component states for 1 components"},
        {"a state with bytes over", trailing, "bytes left over"},
        {"a despawn of an unknown net id", replication::Despawn{42}, "not spawned"},
        {"a second welcome", replication::Welcome{2}, "a second welcome"},
        {"a hello", replication::Hello{}, "which only a client sends"},
    };
    for (const BadFromServer& c : kCases) {
        SCOPED_TRACE(c.what);
        // Gives the updates and the second spawn their object, and gives the end of the connection
        // something to remove.
        SpawnHere(7, true, "Ann");
        // Cleared after the spawn and before the bad message, so that the single line counted
        // below comes from that message.
        errors.clear();
        server().Send(c.message);
        ASSERT_TRUE(PumpUntil([&] { return !manager().client(); }));
        ASSERT_EQ(errors.size(), 1u);
        // rfind from position 0 tests that the line starts with this text.
        EXPECT_EQ(errors[0].rfind("left the server at 127.0.0.1:", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
        // The client has already left, but the raw server hears of it later; its disconnect code
        // is read only after that.
        ASSERT_TRUE(PumpUntil([&] { return server().disconnected(); }));
        EXPECT_EQ(server().disconnectCode(), 3u);
        Step(1);
        EXPECT_TRUE(engine::FindObjectsOfType<NetworkIdentity>().empty());
        // The bad message ended this connection, so the next case needs a new one; SetUp made the
        // one for the first case.
        Connect();
    }
}

TEST_F(ClientTest, ASpawnBeforeTheWelcomeIsMalformed) {
    // Repeats the first half of Connect() by hand, because Connect() would send the welcome that
    // must be missing here.
    peers.clear();
    peers.push_back(RawPeer::Server());
    StartClientTo(server());
    ASSERT_TRUE(PumpUntil([&] { return !server().All<replication::Hello>().empty(); }));
    // Whatever the change of servers logged does not count.
    errors.clear();
    server().Send(PlayerSpawn(7, true, "Ann"));
    ASSERT_TRUE(PumpUntil([&] { return !manager().client(); }));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("a spawn message before the welcome"), std::string::npos);
}

// A host plays and serves: its own player is spawned at once and is local and server.
class HostTest : public NetTest {
  protected:
    void SetUp() override {
        NetTest::SetUp();
        LoadNetworkScene("host");
        ASSERT_TRUE(manager().hostsAPlayer());
        // The search covers the whole scene; the host's own player is the object whose identity is
        // local.
        for (NetworkIdentity* id : engine::FindObjectsOfType<NetworkIdentity>())
            if (id->isLocalPlayer()) host = id->GetComponent<SetupLocalPlayer>();
        // Fatal, because the tests use the pointer without checking it.
        ASSERT_TRUE(host);
    }
    SetupLocalPlayer* host = nullptr;
};

TEST_F(HostTest, TheHostsEditsReachTheClientsWithoutACommand) {
    RawPeer& bob = Join("Bob");
    EXPECT_TRUE(host->isServer() && host->isClient() && host->isLocalPlayer());
    EXPECT_EQ(bob.All<Spawn>().size(), 2u);  // the host's player and his own
    Click(eng().input(), kField);
    for (int i = 0; i < 6; ++i)
        eng().input().KeyDown("backspace");
    eng().input().TextInput("Hal");
    // Looks for the host's net id, since an update about Bob's own object would prove nothing.
    auto heard = [&] {
        for (const replication::ObjectUpdate& u : bob.ObjectUpdates())
            if (u.netId == host->netId()) return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil(heard));  // typing alone marks the name changed
    Click(eng().input(), kChange);
    Pump(10);
    EXPECT_EQ(host->pname, "Hal");
    for (auto& e : events)
        EXPECT_NE(e["event"], "net_command") << "a host sends no command";
    // Typing and the press may each cause an update; the last one holds the final name. Its block
    // is read as a client would: the mask, here 1 for the name, then the string.
    const Bytes last = bob.ObjectUpdates().back().blocks.at(0).bytes;
    replication::NetReader r(last);
    EXPECT_EQ(r.ReadPackedUInt32(), 1u);
    EXPECT_EQ(r.ReadString(), "Hal");
}

// No frame runs between the call and the checks: on a host the command is carried out inside the
// call, label included. The dirty bit is still set because no update has gone out yet.
TEST_F(HostTest, ChangeOnTheHostRenamesAtOnce) {
    host->CallCmdChangeName("Hostess");
    EXPECT_EQ(host->pname, "Hostess");
    EXPECT_EQ(host->object().GetComponentInChildren<engine::TextMesh>()->text, "Hostess");
    EXPECT_EQ(host->syncVarDirtyBits(), 1u);
    EXPECT_TRUE(errors.empty());
}

// Opened from a menu, the scene shows its panel: "Host" plays and serves, "Leave" ends it
// and goes back.
TEST_F(NetTest, TheLobbyHostsAndLeaveGoesBackToTheMenu) {
    // Port 0 asks for any free port, which is why the test later checks just that the listening
    // port is above 0.
    LoadText(R"({"objects": [{"name": "Network", "components": [{"type": "NetworkManager",
        "playerPrefab": "prefabs/netplayer.json", "port": 0, "offlineScene": "menu"}]}]})");
    Step(1);
    EXPECT_FALSE(manager().serverActive());
    Click(eng().input(), {560, 337});  // "Host", in the middle of a 1280 x 720 screen
    Step(2);
    ASSERT_TRUE(manager().serverActive());
    EXPECT_TRUE(manager().hostsAPlayer());
    EXPECT_GT(manager().listeningPort(), 0);
    EXPECT_EQ(engine::FindObjectsOfType<NetworkIdentity>().size(), 1u);
    // Measured from the bottom left, this is 1280 - 1230 = 50 pixels from the right edge and 720 -
    // 695 = 25 from the top.
    Click(eng().input(), {1230, 695});  // "Leave", top right
    Step(3);
    EXPECT_FALSE(NetworkServer::active());
    EXPECT_EQ(engine::SceneManager::activeScene().name(), "menu");
}

}  // namespace
