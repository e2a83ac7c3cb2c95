// NetworkTransform: a pose goes from the owner to the server to everyone else, copies follow
// it as kinematic bodies, owner-only components never run on copies, and a pose that is not
// one drops its sender.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/physics.h"
#include "engine/reflect.h"
#include "packages/replication/Client.h"
#include "packages/replication/NetworkIdentity.h"
#include "packages/replication/NetworkManager.h"
#include "packages/replication/NetworkTransform.h"
#include "packages/replication/Server.h"
#include "tests/net/net_fixture.h"

namespace {
using namespace testing_support;
using engine::Vector3;

// Counts its starts: an owner-only component on a copy must never start.
struct StartCounter : engine::Component {
    // Zero also proves that a disabled component was never started, which the enabled flag alone
    // would not show.
    int starts = 0;
    void Start() override { ++starts; }
    static void Reflect(engine::TypeBuilder<StartCounter>&) {}
};

// Seven floats, 28 bytes, position before rotation. The same bytes serve as the command's
// arguments, as a spawn state, and, behind a mask, as an update block.
Bytes PoseBytes(Vector3 p, engine::Quaternion q) {
    replication::NetWriter w;
    for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w})
        w.WriteFloat(f);
    return w.bytes();
}

Bytes SetPose(uint32_t netId, Vector3 p, engine::Quaternion q = {}) {
    return CommandBytes(static_cast<uint32_t>(NetworkTransform::kCmdSetPose), netId,
                        PoseBytes(p, q));
}

// The pose in an update's NetworkTransform block (component 1 of the mover).
bool PoseIn(const replication::Update& u, Vector3& p) {
    // Component 0 of the mover is its name, so other blocks are skipped. An update that only
    // renames therefore gives false and leaves `p` alone.
    for (const replication::StateBlock& b : u.blocks) {
        if (b.component != 1) continue;
        replication::NetReader r(b.bytes);
        if (r.ReadPackedUInt32() != 1) return false;
        // Braces fix the order of the three reads from left to right; as arguments in a plain call
        // they could run in any order. The rotation stays unread, so the return tests ok() and not
        // Complete().
        p = {r.ReadFloat(), r.ReadFloat(), r.ReadFloat()};
        return r.ok();
    }
    return false;
}

class TransformTest : public NetTest {
  protected:
    void SetUp() override {
        NetTest::SetUp();
        // Registered before a test loads its scene, because the mover prefab carries this
        // component and finds it by its registered name.
        engine::Registry::Get().Add<StartCounter>("StartCounter");
    }
    engine::SceneObject* ObjectOf(uint32_t netId) {
        // Gives null both without a running server and for an id that is not spawned.
        NetworkIdentity* id = manager().server() ? manager().server()->Find(netId) : nullptr;
        return id ? &id->object() : nullptr;
    }
};

TEST_F(TransformTest, TheOwnersPoseReachesTheServersCopyAndTheOtherClients) {
    LoadNetworkScene("server", "prefabs/netmover.json");
    RawPeer& ann = Join("Ann");
    RawPeer& bob = Join("Bob");
    uint32_t id = ann.OwnNetId();
    engine::SceneObject* copy = ObjectOf(id);
    ASSERT_TRUE(copy);
    // The server's copy is a kinematic body whose owner-only parts never ran.
    EXPECT_TRUE(copy->GetComponent<engine::Rigidbody>()->isKinematic());
    EXPECT_FALSE(copy->GetComponent<StartCounter>()->enabled());
    EXPECT_EQ(copy->GetComponent<StartCounter>()->starts, 0);

    const Vector3 there{5, 0, 3};
    ann.SendBytes(SetPose(id, there));
    Vector3 heard;
    // Bob may hear other updates first, so the wait looks for one about Ann's object that holds a
    // pose. The predicate fills `heard` on its way.
    ASSERT_TRUE(PumpUntil([&] {
        for (const replication::Update& u : bob.All<replication::Update>())
            if (u.netId == id && PoseIn(u, heard)) return true;
        return false;
    }));
    // Exact comparison is right here, as floats cross the wire unchanged. The server's own copy
    // moves gradually and gets a tolerance instead.
    EXPECT_EQ(heard, there);
    Pump(30);  // half a second: the copy has closed on it
    EXPECT_LT(engine::Distance(copy->transform().position(), there), 0.01f);
}

TEST_F(TransformTest, APoseThatIsNotOneDropsItsSender) {
    LoadNetworkScene("server", "prefabs/netmover.json");
    RawPeer& ann = Join("Ann");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Bytes args;
    };
    // The first two have the full 28 bytes but values that are no pose: a NaN, and a rotation that
    // cannot be normalized. The last has 27 bytes, one too few for seven floats.
    const Case kCases[] = {
        {"a position that is not a number", PoseBytes({nan, 0, 0}, {})},
        {"a rotation of length 0", PoseBytes({0, 0, 0}, {0, 0, 0, 0})},
        {"a pose cut short", Bytes(27, 0)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        RawPeer& p = Join("Mallory");
        Pump(3);
        errors.clear();
        // The sender names its own object, so the ownership check passes and only the arguments
        // can be at fault.
        p.SendBytes(CommandBytes(static_cast<uint32_t>(NetworkTransform::kCmdSetPose), p.OwnNetId(),
                                 c.args));
        ASSERT_TRUE(PumpUntil([&] { return p.disconnected(); }));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("a malformed CmdSetPose"), std::string::npos) << errors[0];
    }
    EXPECT_TRUE(ann.connected());
}

TEST_F(TransformTest, AClientSendsItsOwnPoseAndItsCopiesFollowTheServers) {
    LoadNetworkScene("", "prefabs/netmover.json");
    peers.push_back(RawPeer::Server());
    RawPeer& server = *peers.back();
    StartClientTo(server);
    // The raw peer plays the server, so it has to keep the order of the handshake: the client's
    // hello first, then the welcome, then spawns.
    ASSERT_TRUE(PumpUntil([&] { return !server.All<replication::Hello>().empty(); }));
    server.Send(replication::Welcome{1});
    auto spawn = [&](uint32_t netId, bool owned) {
        replication::Spawn s;
        s.netId = netId;
        s.owned = owned;
        // States are listed in component order, name and then pose, and have no masks.
        s.states = {StringBytes("p"), PoseBytes({0, 0, 0}, {})};
        server.Send(s);
    };
    spawn(7, true);
    spawn(8, false);
    ASSERT_TRUE(PumpUntil([&] { return manager().client()->objectCount() == 2; }));
    // Gives Start time to run on the new objects; without it a count of 0 on the copy would prove
    // nothing.
    Step(2);
    engine::SceneObject& mine = manager().client()->Find(7)->object();
    engine::SceneObject& copy = manager().client()->Find(8)->object();
    EXPECT_EQ(mine.GetComponent<StartCounter>()->starts, 1);
    EXPECT_EQ(copy.GetComponent<StartCounter>()->starts, 0);
    EXPECT_FALSE(mine.GetComponent<engine::Rigidbody>()->isKinematic());
    EXPECT_TRUE(copy.GetComponent<engine::Rigidbody>()->isKinematic());

    // Moving our own object sends its pose; a still one sends nothing more.
    mine.transform().SetPosition({2, 0, 1});
    auto poses = [&] {
        size_t n = 0;
        // The comparison adds 1 or 0, so this counts pose commands and ignores other commands.
        for (const replication::Command& c : server.All<replication::Command>())
            n += c.commandId == static_cast<uint32_t>(NetworkTransform::kCmdSetPose);
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return poses() == 1; }));
    const replication::Command sent = server.All<replication::Command>().back();
    EXPECT_EQ(sent.netId, 7u);
    EXPECT_EQ(sent.args, PoseBytes({2, 0, 1}, mine.transform().rotation()));
    // Thirty frames without movement must add no command, which shows that poses are sent on
    // change and not on a timer.
    Pump(30);
    EXPECT_EQ(poses(), 1u);

    // The server's word on the copy: it glides there.
    replication::NetWriter block;
    block.WritePackedUInt32(1);
    // 28 is seven floats of four bytes. The temporary vector lives until the end of the statement,
    // so its data() stays valid during the call.
    block.WriteBytes(PoseBytes({-4, 0, 6}, {}).data(), 28);
    server.Send(replication::Update{8, {{1, block.bytes()}}});
    Pump(2);
    // The copy started at the origin, about 7.2 from the target. After two frames it must still be
    // more than 0.5 away, and after forty more within 0.01.
    float early = engine::Distance(copy.transform().position(), {-4, 0, 6});
    EXPECT_GT(early, 0.5f);  // not in one jump
    Pump(40);
    EXPECT_LT(engine::Distance(copy.transform().position(), {-4, 0, 6}), 0.01f);
    // An update of our own pose is not taken: we drive.
    server.Send(replication::Update{7, {{1, block.bytes()}}});
    Pump(10);
    // Exact equality: even a small pull towards the server's pose would show.
    EXPECT_EQ(mine.transform().position(), (Vector3{2, 0, 1}));
}

}  // namespace
