// The server under a bad network and under many players coming and going: renames through
// a relay that loses a fifth of the packets, delays them all and reorders some still arrive
// in order with the connections kept; a thousand joins and leaves leave nothing behind.
#include <gtest/gtest.h>
#include <malloc.h>

#include "net/SetupLocalPlayer.h"
#include "packages/replication/NetworkIdentity.h"
#include "packages/replication/NetworkManager.h"
#include "packages/replication/Server.h"
#include "tests/net/lossy_relay.h"
#include "tests/net/net_fixture.h"

namespace {
using namespace testing_support;
using replication::Update;

// The names a peer heard for `netId`, in the order it heard them, repeats folded.
std::vector<std::string> NamesHeard(const RawPeer& p, uint32_t netId) {
    std::vector<std::string> out;
    for (const Update& u : p.All<Update>()) {
        if (u.netId != netId) continue;
        for (const replication::StateBlock& b : u.blocks) {
            if (b.component != 0) continue;  // the name is the car's first networked component
            replication::NetReader r(b.bytes);
            if ((r.ReadPackedUInt32() & 1) == 0) continue;
            std::string name = r.ReadString();
            if (out.empty() || out.back() != name) out.push_back(name);
        }
    }
    return out;
}

class StressTest : public NetTest {
  protected:
    void SetUp() override {
        NetTest::SetUp();
        LoadNetworkScene("server");
        ASSERT_TRUE(manager().serverActive());
    }
};

TEST_F(StressTest, RenamesThroughALossyDelayingRelayArriveInOrderAndTheConnectionsHold) {
    LossyRelay::Settings bad;  // 20 % loss, 100 ms each way, 4 % reordered
    LossyRelay relay(port(), bad);
    realTime = true;
    everyFrame = [&] { relay.Service(); };

    auto join = [&](const std::string& name) -> RawPeer& {
        peers.push_back(RawPeer::Client(relay.port()));
        RawPeer& p = *peers.back();
        EXPECT_TRUE(PumpUntil([&] { return p.connected(); }));
        p.Hello(name);
        EXPECT_TRUE(PumpUntil([&] { return p.OwnNetId() != 0; }));
        return p;
    };
    RawPeer& renamer = join("Ren");
    RawPeer& watcher = join("Wat");
    uint32_t id = renamer.OwnNetId();
    ASSERT_NE(id, 0u);

    std::vector<std::string> names;
    for (int i = 1; i <= 6; ++i) {
        names.push_back("Ren " + std::to_string(i));
        renamer.SendBytes(ChangeName(id, names.back()));
        // The next rename waits for the server's answer, so none is folded into another.
        ASSERT_TRUE(PumpUntil([&] { return NamesHeard(renamer, id) == names; })) << names.back();
    }
    ASSERT_TRUE(PumpUntil([&] { return NamesHeard(watcher, id).size() == names.size(); }));
    EXPECT_EQ(NamesHeard(watcher, id), names);
    EXPECT_TRUE(renamer.connected() && watcher.connected());
    EXPECT_EQ(manager().server()->playerCount(), 2u);
    EXPECT_EQ(Player(id)->pname, names.back());
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The relay did its worst.
    EXPECT_GT(relay.dropped, 0u);
    EXPECT_GT(relay.reordered, 0u);
}

TEST_F(StressTest, AThousandJoinsAndLeavesLeaveTheServerAsItWas) {
    const size_t objectsBefore = eng().world().activeScene().rootObjects().size();
    size_t heapAfterWarmUp = 0, spawns = 0;
    const int kBatches = 100, kAtOnce = 10;
    for (int batch = 0; batch < kBatches; ++batch) {
        for (int i = 0; i < kAtOnce; ++i)
            peers.push_back(RawPeer::Client(port()));
        ASSERT_TRUE(PumpUntil([&] {
            for (auto& p : peers)
                if (!p->connected()) return false;
            return true;
        }));
        for (auto& p : peers)
            p->Hello("guest");
        ASSERT_TRUE(PumpUntil([&] {
            for (auto& p : peers)
                if (p->OwnNetId() == 0) return false;
            return true;
        }));
        peers.clear();  // every guest leaves at once
        ASSERT_TRUE(PumpUntil([&] { return manager().server()->connectionCount() == 0; }));
        Step(1);  // the cars go at the end of the frame
        // What the fixture keeps of each run's log and trace would grow by itself.
        for (auto& e : events)
            spawns += e["event"] == "net_spawn";
        events.clear();
        infos.clear();
        if (batch == 9) heapAfterWarmUp = mallinfo2().uordblks;
    }
    EXPECT_EQ(spawns, size_t(kBatches * kAtOnce));
    EXPECT_EQ(manager().server()->objectCount(), 0u);
    EXPECT_EQ(manager().server()->playerCount(), 0u);
    EXPECT_TRUE(engine::FindObjectsOfType<NetworkIdentity>().empty());
    EXPECT_EQ(eng().world().activeScene().rootObjects().size(), objectsBefore);
    EXPECT_TRUE(errors.empty()) << errors.front();
    // 900 more joins after the warm-up: no more than a little allocator slack in use.
    size_t heapAtEnd = mallinfo2().uordblks;
    EXPECT_LT(heapAtEnd, heapAfterWarmUp + 256 * 1024)
        << heapAfterWarmUp << " bytes in use after 100 joins, " << heapAtEnd << " after 1000";
}

}  // namespace
