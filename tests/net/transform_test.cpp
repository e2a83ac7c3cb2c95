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

// A NetworkTransform's initial state: the position in steps of 1/64 m, the packed rotation.
Bytes HeardPose(Vector3 p, engine::Quaternion q) {
    replication::NetWriter w;
    for (float f : {p.x, p.y, p.z})
        w.WriteUInt32(static_cast<uint32_t>(replication::QuantizePosition(f)));
    const float r[4] = {q.x, q.y, q.z, q.w};
    w.WriteUInt32(replication::PackRotation(r));
    return w.bytes();
}

// The position a peer has heard for `netId` (component 1 of the mover): its spawn, then
// each update's steps from it. False while none came.
bool PositionHeard(const RawPeer& peer, uint32_t netId, Vector3& p) {
    int64_t at[3] = {};
    bool heard = false;
    for (const replication::Message& m : peer.messages) {
        if (auto* s = std::get_if<replication::Spawn>(&m); s && s->netId == netId) {
            replication::NetReader r(s->states.at(1));
            for (int64_t& v : at)
                v = static_cast<int32_t>(r.ReadUInt32());
            heard = r.ok();
        }
        if (auto* u = std::get_if<replication::Update>(&m))
            for (const replication::ObjectUpdate& o : u->objects)
                for (const replication::StateBlock& b : o.blocks) {
                    if (o.netId != netId || b.component != 1) continue;
                    replication::NetReader r(b.bytes);
                    if (r.ReadPackedUInt32() & 1)
                        for (int64_t& v : at)
                            v += replication::UnZigZag(r.ReadPackedUInt32());
                }
    }
    p = {static_cast<float>(at[0]) / 64, static_cast<float>(at[1]) / 64,
         static_cast<float>(at[2]) / 64};
    return heard;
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
    ASSERT_TRUE(PumpUntil([&] { return PositionHeard(bob, id, heard) && heard == there; }));
    Pump(30);  // half a second: the copy has closed on it
    EXPECT_LT(engine::Distance(copy->transform().position(), there), 0.01f);
}

TEST_F(TransformTest, ACarsPoseReachesEachClientOftenWhenNearSeldomWhenFarNeverItsOwner) {
    LoadNetworkScene("server", "prefabs/netmover.json");
    RawPeer& ann = Join("Ann");
    RawPeer& bob = Join("Bob");
    uint32_t annId = ann.OwnNetId(), bobId = bob.OwnNetId();
    // The updates of Ann's car each peer hears while she drives for two seconds (120
    // frames of 1/60 s: 40 send rounds) with Bob's car `apart` metres away.
    auto heard = [&](float apart) {
        bob.SendBytes(SetPose(bobId, {apart, 0, 0}));
        Pump(10);
        size_t bobBefore = bob.ObjectUpdates().size(), annBefore = ann.ObjectUpdates().size();
        for (int frame = 0; frame < 120; ++frame) {
            if (frame % 3 == 0)
                ann.SendBytes(SetPose(annId, {0, 0, static_cast<float>(frame) * 0.05f}));
            Pump(1);
        }
        auto count = [&](const RawPeer& p, size_t from) {
            std::vector<replication::ObjectUpdate> all = p.ObjectUpdates();
            size_t n = 0;
            for (size_t i = from; i < all.size(); ++i)
                n += all[i].netId == annId;
            return n;
        };
        EXPECT_EQ(count(ann, annBefore), 0u) << "the owner drives its car: none of its pose";
        return count(bob, bobBefore);
    };
    EXPECT_NEAR(static_cast<double>(heard(10)), 40, 2);   // every round
    EXPECT_NEAR(static_cast<double>(heard(70)), 20, 2);   // every 2nd
    EXPECT_NEAR(static_cast<double>(heard(180)), 10, 2);  // every 4th
    EXPECT_NEAR(static_cast<double>(heard(400)), 5, 2);   // every 8th
    // Wherever it was heard, Bob ends up with where Ann's car is.
    Pump(30);
    Vector3 at;
    ASSERT_TRUE(PositionHeard(bob, annId, at));
    EXPECT_NEAR(at.z, 117 * 0.05f, 1.0f / 64);
}

TEST_F(TransformTest, APoseForAnotherPlayersCarIsRefusedAndTheSenderStays) {
    LoadNetworkScene("server", "prefabs/netmover.json");
    RawPeer& ann = Join("Ann");
    RawPeer& bob = Join("Bob");
    errors.clear();
    bob.SendBytes(SetPose(ann.OwnNetId(), {50, 0, 0}));
    Pump(20);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "refused CmdSetPose from client 2 (" +
                             manager().server()->connections().at(2).address + ") for net id " +
                             std::to_string(ann.OwnNetId()) + ", which it does not own");
    EXPECT_GT(engine::Distance(ObjectOf(ann.OwnNetId())->transform().position(), {50, 0, 0}),
              10.0f);
    Vector3 heard;
    ASSERT_TRUE(PositionHeard(bob, ann.OwnNetId(), heard));
    EXPECT_NE(heard, (Vector3{50, 0, 0}));
    EXPECT_TRUE(bob.connected());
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
    ASSERT_TRUE(PumpUntil([&] { return !server.All<replication::Hello>().empty(); }));
    server.Send(replication::Welcome{1});
    auto spawn = [&](uint32_t netId, bool owned) {
        replication::Spawn s;
        s.netId = netId;
        s.owned = owned;
        s.states = {StringBytes("p"), HeardPose({0, 0, 0}, {})};
        server.Send(s);
    };
    spawn(7, true);
    spawn(8, false);
    ASSERT_TRUE(PumpUntil([&] { return manager().client()->objectCount() == 2; }));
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
        for (const replication::Command& c : server.All<replication::Command>())
            n += c.commandId == static_cast<uint32_t>(NetworkTransform::kCmdSetPose);
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return poses() == 1; }));
    const replication::Command sent = server.All<replication::Command>().back();
    EXPECT_EQ(sent.netId, 7u);
    EXPECT_EQ(sent.args, PoseBytes({2, 0, 1}, mine.transform().rotation()));
    Pump(30);
    EXPECT_EQ(poses(), 1u);

    // The server's word on the copy: it glides there.
    // A step of (-4, 0, 6) m from where it was heard, the rotation unchanged.
    replication::NetWriter block;
    block.WritePackedUInt32(1);
    for (int32_t step : {-4 * 64, 0, 6 * 64})
        block.WritePackedUInt32(replication::ZigZag(step));
    server.Send(OneUpdate(8, {{1, block.bytes()}}));
    Pump(2);
    float early = engine::Distance(copy.transform().position(), {-4, 0, 6});
    EXPECT_GT(early, 0.5f);  // not in one jump
    Pump(40);
    EXPECT_LT(engine::Distance(copy.transform().position(), {-4, 0, 6}), 0.01f);
    // An update of our own pose is not taken: we drive.
    server.Send(OneUpdate(7, {{1, block.bytes()}}));
    Pump(10);
    EXPECT_EQ(mine.transform().position(), (Vector3{2, 0, 1}));
}

}  // namespace
