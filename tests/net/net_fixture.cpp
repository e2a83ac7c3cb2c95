/*
 * Raw protocol peers and the engine run in one thread here, joined by real loopback sockets. A
 * test loads a scene and sets the manager's role, then peers connect to its server, or its client
 * connects to a raw one. Sends are flushed at once, while RawPeer::Poll does the receiving,
 * turning transport events into stored packets, messages and connection flags. PumpUntil drives it
 * all: it steps the engine, polls the fixture's peers, then asks the test's condition, so a reply
 * shows up only after pumping or polling.
 */
#include "tests/net/net_fixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/log.h"
#include "net/SetupLocalPlayer.h"
#include "packages/replication/Client.h"
#include "packages/replication/NetworkIdentity.h"
#include "packages/replication/NetworkManager.h"
#include "packages/replication/Server.h"
#include "packages/replication/class_registry.h"
#include "packages/replication/session.h"

namespace testing_support {
namespace net = engine::net;

namespace {
// A peer with the game's own connection timing.
net::TransportConfig RawConfig(int port) {
    net::TransportConfig c = replication::TransportSettings(port, "", 1, 10);
    c.maxWaitingBytes = 1 << 20;
    return c;
}
}  // namespace

std::unique_ptr<RawPeer> RawPeer::Client(int port, const std::string& from) {
    auto p = std::make_unique<RawPeer>();
    std::string error;
    // A given address has to be bound, so the port is then 0, any free one; without an address it
    // is -1.
    net::TransportConfig config = RawConfig(from.empty() ? -1 : 0);
    config.bindAddress = from;
    p->transport_ = net::OpenTransport(config, error);
    EXPECT_TRUE(p->transport_) << error;
    p->peer_ = p->transport_->Connect("127.0.0.1", port, error);
    EXPECT_NE(p->peer_, 0u) << error;
    // Connect gives a peer id before the connection stands; connected() stays false until Poll
    // sees the Connected event.
    p->connectedOut_ = false;
    return p;
}

std::unique_ptr<RawPeer> RawPeer::Server() {
    auto p = std::make_unique<RawPeer>();
    std::string error;
    p->transport_ = net::OpenTransport(RawConfig(0), error);
    EXPECT_TRUE(p->transport_) << error;
    return p;
}

void RawPeer::Poll(uint32_t waitMs) {
    std::vector<net::TransportEvent> events;
    transport_->Poll(events, waitMs);
    for (net::TransportEvent& e : events) {
        switch (e.kind) {
            case net::TransportEvent::Kind::Connected:
                // A raw server learns its peer here, so it can't send before this event.
                peer_ = e.peer;
                connectedOut_ = true;
                break;
            case net::TransportEvent::Kind::Disconnected:
                disconnected_ = true;
                code_ = e.code;
                break;
            case net::TransportEvent::Kind::Received: {
                replication::Message m;
                std::string error;
                if (replication::ReadMessage(e.data.data(), e.data.size(), m, error))
                    messages.push_back(std::move(m));
                else
                    ADD_FAILURE() << "the engine sent a malformed message: " << error;
                // Moved last, because ReadMessage above reads the same bytes. Packets that fail to
                // parse are kept too.
                packets.push_back(std::move(e.data));
                break;
            }
        }
    }
}

void RawPeer::Leave(uint32_t code) {
    transport_->Disconnect(peer_, code);
    transport_->Flush();
}

// The bytes go out unchecked, so a test can send malformed packets. A failed ASSERT leaves just
// this function; the calling test runs on.
void RawPeer::SendBytes(const Bytes& packet) {
    ASSERT_TRUE(transport_->Send(peer_, 0, packet.data(), packet.size(), net::Delivery::Reliable));
    transport_->Flush();
}

void RawPeer::Send(const replication::Message& m) {
    replication::NetWriter w;
    ASSERT_TRUE(replication::WriteMessage(m, w)) << w.error();
    SendBytes(w.bytes());
}

void RawPeer::Hello(const std::string& name) {
    replication::Hello h;
    h.playerName = name;
    // The server refuses a hello whose component list differs from its own, so an ordinary join
    // sends the registered one.
    h.components = replication::RegisteredComponents();
    Send(h);
}

std::vector<replication::ObjectUpdate> RawPeer::ObjectUpdates() const {
    std::vector<replication::ObjectUpdate> out;
    for (const replication::Update& u : All<replication::Update>())
        out.insert(out.end(), u.objects.begin(), u.objects.end());
    return out;
}

replication::Update OneUpdate(uint32_t netId, std::vector<replication::StateBlock> blocks) {
    return replication::Update{{replication::ObjectUpdate{netId, std::move(blocks)}}};
}

// Reads the stored history, so the id is still returned after the object has been despawned.
uint32_t RawPeer::OwnNetId() const {
    for (const replication::Spawn& s : All<replication::Spawn>())
        if (s.owned) return s.netId;
    return 0;
}

Bytes Packed(uint32_t v) {
    replication::NetWriter w;
    w.WritePackedUInt32(v);
    return w.bytes();
}

Bytes StringBytes(const std::string& s) {
    replication::NetWriter w;
    // The count is 16 bits, low byte first: "Ann" becomes 3, 0, 'A', 'n', 'n'. A size of 65536
    // would wrap to 0.
    w.WriteUInt16(static_cast<uint16_t>(s.size()));
    w.WriteBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());  // even when not UTF-8
    return w.bytes();
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes CommandBytes(uint32_t commandId, uint32_t netId, const Bytes& args) {
    // For ChangeName(1, "Ann") the body is 5 bytes of command id, 1 of net id and 2 + 3 of string:
    // 11 in all, so the header is 11, 0, 5, 0.
    Bytes body = Concat({Packed(commandId), Packed(netId), args});
    return Concat(
        {{static_cast<uint8_t>(body.size()), static_cast<uint8_t>(body.size() >> 8), 5, 0}, body});
}

Bytes ChangeName(uint32_t netId, const std::string& name) {
    return CommandBytes(357525898, netId, StringBytes(name));
}

void NetTest::TearDown() {
    // Closes the peers before the engine goes down; as a member, the list would otherwise outlive
    // that teardown.
    peers.clear();
    EngineTest::TearDown();
}

void NetTest::LoadNetworkScene(const std::string& role, const std::string& prefab) {
    LoadText(R"({"objects": [
        {"name": "Network", "components": [{"type": "NetworkManager", "playerPrefab": ")" +
             prefab + R"(", "playerNameField": "SetupLocalPlayer.pname", "showLobby": false}]},
        {"name": "Main Camera", "position": [0, 3, -8],
         "components": [{"type": "Camera"}, {"type": "SmoothCameraFollow"}]}]})");
    replication::Launch launch;
    if (role == "server") launch.mode = replication::Launch::Mode::Server;
    if (role == "host") launch.mode = replication::Launch::Mode::Host;
    // Port 0 asks for a free one; port() tells which it became.
    launch.port = 0;
    NetworkManager::SetLaunch(launch);
    Step(1);
}

NetworkManager& NetTest::manager() {
    NetworkManager* m = NetworkManager::current();
    EXPECT_TRUE(m);
    return *m;
}

int NetTest::port() {
    return manager().listeningPort();
}

void NetTest::StartClientTo(const RawPeer& server, const std::string& name) {
    ASSERT_TRUE(manager().StartClient("127.0.0.1", server.port(), name));
}

bool NetTest::PumpUntil(const std::function<bool()>& done, int maxFrames) {
    auto last = std::chrono::steady_clock::now();
    const auto until = last + std::chrono::duration<double>(realTimeLimit);
    // With `realTime` the clock alone ends the loop and `maxFrames` is ignored, so Pump(n) then
    // runs for the whole of `realTimeLimit`.
    for (int i = 0; realTime ? last < until : i < maxFrames; ++i) {
        if (realTime) {
            // A frame takes at least a millisecond, so game time never runs ahead of the
            // wall clock (the transport's own timing is the wall clock's).
            std::this_thread::sleep_until(last + std::chrono::milliseconds(1));
            auto now = std::chrono::steady_clock::now();
            float dt = std::chrono::duration<float>(now - last).count();
            last = now;
            // A stall of 250 ms counts as 0.1 s, so game time may lag behind the clock.
            Step(1, std::clamp(dt, 0.001f, 0.1f));
        } else {
            Step(1);
        }
        if (everyFrame) everyFrame();
        for (auto& p : peers)
            p->Poll(realTime || i % 8 == 7 ? 1 : 0);  // now and then a moment for the kernel
        // Asked after the step and the polls, so at least one frame runs even if it held from the
        // start.
        if (done()) return true;
    }
    return false;
}

RawPeer& NetTest::Join(const std::string& name) {
    peers.push_back(RawPeer::Client(port()));
    // The peer lives on the heap, so the reference survives growth of `peers` and ends when its
    // entry is erased.
    RawPeer& p = *peers.back();
    EXPECT_TRUE(PumpUntil([&] { return p.connected(); }));
    p.Hello(name);
    EXPECT_TRUE(PumpUntil([&] { return p.OwnNetId() != 0; })) << name << " was never spawned";
    return p;
}

SetupLocalPlayer* NetTest::Player(uint32_t netId) {
    NetworkManager& m = manager();
    // The server's copy wins; the client's is looked up only when that gives nothing.
    NetworkIdentity* id = m.server() ? m.server()->Find(netId) : nullptr;
    if (!id && m.client()) id = m.client()->Find(netId);
    return id ? id->GetComponent<SetupLocalPlayer>() : nullptr;
}

}  // namespace testing_support
