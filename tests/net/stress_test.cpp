// The server under a bad network and under many players coming and going: renames through
// a relay that loses a fifth of the packets, delays them all and reorders some still arrive
// in order with the connections kept; a thousand joins and leaves leave nothing behind.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>

#include "net/SetupLocalPlayer.h"
#include "packages/replication/NetworkIdentity.h"
#include "packages/replication/NetworkManager.h"
#include "packages/replication/Server.h"
#include "packages/replication/session.h"
#include "tests/net/lossy_relay.h"
#include "tests/net/net_fixture.h"

namespace {
using namespace testing_support;
using replication::Update;

// The names a peer heard for `netId`, in the order it heard them, repeats folded.
std::vector<std::string> NamesHeard(const RawPeer& p, uint32_t netId) {
    std::vector<std::string> out;
    for (const replication::ObjectUpdate& u : p.ObjectUpdates()) {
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
        // Each from an address of its own, saying hello as soon as it is connected.
        for (int i = 0; i < kAtOnce; ++i)
            peers.push_back(RawPeer::Client(port(), "127.0.0." + std::to_string(2 + i)));
        std::vector<bool> greeted(peers.size());
        ASSERT_TRUE(PumpUntil([&] {
            for (size_t i = 0; i < peers.size(); ++i)
                if (!greeted[i] && peers[i]->connected())
                    peers[i]->Hello("guest"), greeted[i] = true;
            return std::find(greeted.begin(), greeted.end(), false) == greeted.end();
        }));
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

namespace {

// A machine that opens connections and never says hello, renewing each one the server
// drops: `count` connections from `address`, kept up by Service() every frame.
class SilentCrowd {
  public:
    SilentCrowd(int port, const std::string& address, int count) : port_(port) {
        engine::net::TransportConfig c = replication::TransportSettings(0, address, count, 10);
        std::string error;
        transport_ = engine::net::OpenTransport(c, error);
        EXPECT_TRUE(transport_) << error;
        for (int i = 0; i < count; ++i)
            Renew();
    }
    void Service() {
        std::vector<engine::net::TransportEvent> events;
        transport_->Poll(events);
        for (const auto& e : events) {
            if (e.kind == engine::net::TransportEvent::Kind::Connected) ++connects;
            if (e.kind != engine::net::TransportEvent::Kind::Disconnected) continue;
            ++drops;
            Renew();
        }
    }
    int connects = 0, drops = 0;

  private:
    void Renew() {
        std::string error;
        EXPECT_NE(transport_->Connect("127.0.0.1", port_, error), 0u) << error;
    }
    int port_;
    std::unique_ptr<engine::net::Transport> transport_;
};

TEST_F(StressTest, AnHonestClientJoinsWithinASecondWhileTwoHundredSilentConnectionsAreHeld) {
    SilentCrowd crowd(port(), "127.0.0.2", 200);
    realTime = true;
    size_t mostConnections = 0;
    everyFrame = [&] {
        crowd.Service();
        mostConnections = std::max(mostConnections, manager().server()->connectionCount());
    };
    // Until the first silent ones have been dropped for saying nothing and renewed.
    ASSERT_TRUE(PumpUntil([&] { return crowd.drops >= 4; }));
    auto start = std::chrono::steady_clock::now();
    peers.push_back(RawPeer::Client(port()));
    RawPeer& honest = *peers.back();
    bool greeted = false;
    ASSERT_TRUE(PumpUntil([&] {
        if (!greeted && honest.connected()) honest.Hello("Honest"), greeted = true;
        return honest.OwnNetId() != 0;
    }));
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.0);
    EXPECT_GE(crowd.connects, 8);  // the crowd got in, and back in after its drops
    // The crowd never held more than its four from one address, and the player slots
    // were never its to take.
    EXPECT_LE(mostConnections, 1u + 4u);
    EXPECT_EQ(manager().server()->playerCount(), 1u);
    for (const std::string& e : errors)
        EXPECT_NE(e.find("no hello within 3 s"), std::string::npos) << e;
}

TEST_F(StressTest, FifteenJoinsThroughLinksLosingAFifthOfThePacketsEachTakeUnderFiveSeconds) {
    // One link per seed, each from an address of its own, all joining at once.
    constexpr int kSeeds = 15;
    std::vector<std::unique_ptr<LossyRelay>> links;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        LossyRelay::Settings bad;  // 20 % loss, 100 ms each way, 4 % reordered
        bad.seed = static_cast<uint32_t>(seed);
        bad.upstreamAddress = "127.0.0." + std::to_string(20 + seed);
        links.push_back(std::make_unique<LossyRelay>(port(), bad));
    }
    realTime = true;
    realTimeLimit = 8;
    everyFrame = [&] {
        for (auto& link : links)
            link->Service();
    };
    auto start = std::chrono::steady_clock::now();
    for (auto& link : links)
        peers.push_back(RawPeer::Client(link->port()));
    std::vector<double> joined(kSeeds, 0);
    std::vector<bool> greeted(kSeeds, false);

    PumpUntil([&] {
        double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bool all = true;
        for (int i = 0; i < kSeeds; ++i) {
            RawPeer& p = *peers[static_cast<size_t>(i)];
            if (p.connected() && !greeted[static_cast<size_t>(i)])
                p.Hello("Seed " + std::to_string(i + 1)), greeted[static_cast<size_t>(i)] = true;
            if (joined[static_cast<size_t>(i)] == 0 && p.OwnNetId() != 0)
                joined[static_cast<size_t>(i)] = now;

            all = all && joined[static_cast<size_t>(i)] > 0;
        }
        return all;
    });
    // A join that never came counts as the slowest.
    for (double& t : joined)
        if (t == 0) t = realTimeLimit;
    double slowest = *std::max_element(joined.begin(), joined.end());
    std::string times;
    for (double t : joined)
        times += " " + std::to_string(t).substr(0, 4);
    EXPECT_LT(slowest, 5.0) << "seconds to join, seed by seed:" << times;

    uint64_t dropped = 0;
    for (auto& link : links)
        dropped += link->dropped;
    EXPECT_GT(dropped, 0u);
}

}  // namespace
