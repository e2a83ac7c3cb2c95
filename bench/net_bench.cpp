// One dedicated server of the networked scene with 64 clients on loopback, the clients
// renaming in turn. Measures, per rename: the bytes on the wire (ENet headers included,
// both ways, every client), the wall time until the 64th client has heard the new name
// (as a multiple of the server's send interval), and the server's CPU time per frame with
// 64 clients against 1. The clients are raw protocol peers in this process, polled
// between the server's frames; the server's frames keep to the wall clock, as a dedicated
// server's do.
//
// With "traffic", the clients drive instead: each reports its car's pose 20 times a second,
// as a driving player's game does, and the benchmark measures the bytes each client
// receives a second (ENet headers and acknowledgements included), with the cars spread
// evenly over a 1 km lap and with all of them in one pack.
//
//     build/dev/bench/bench_net [clients]
//     build/dev/bench/bench_net traffic [clients]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/network.h"
#include "engine/reflect.h"
#include "game/RegisterTypes.h"
#include "packages/replication/NetworkManager.h"
#include "packages/replication/Server.h"
#include "packages/replication/class_registry.h"
#include "packages/replication/messages.h"
#include "platform/bullet/physics_world.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_media.h"

namespace {
namespace net = engine::net;
using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A client that speaks the protocol and keeps only what the benchmark asks of it.
struct Client {
    std::unique_ptr<net::Transport> transport;
    net::PeerId server = 0;
    bool connected = false;
    uint32_t own = 0;           // the net id of its player
    std::string lastNameHeard;  // for the net id being renamed

    // Client i comes from 127.0.0.(10 + i): players come from addresses of their own.
    Client(int port, size_t i) {
        net::TransportConfig c;
        c.maxPacketBytes = replication::kMaxMessageBytes;
        c.port = 0;
        c.bindAddress = "127.0.0." + std::to_string(10 + i);
        std::string error;
        transport = net::OpenTransport(c, error);
        server = transport->Connect("127.0.0.1", port, error);
    }
    void Send(const replication::Message& m) {
        replication::NetWriter w;
        replication::WriteMessage(m, w);
        transport->Send(server, 0, w.bytes().data(), w.size(), net::Delivery::Reliable);
        transport->Flush();
    }
    void Poll(uint32_t watched) {
        std::vector<net::TransportEvent> events;
        transport->Poll(events);
        for (net::TransportEvent& e : events) {
            if (e.kind == net::TransportEvent::Kind::Connected) {
                connected = true;
                replication::Hello h;
                h.components = replication::RegisteredComponents();
                Send(h);
            }
            replication::Message m;
            std::string error;
            if (e.kind != net::TransportEvent::Kind::Received ||
                !replication::ReadMessage(e.data.data(), e.data.size(), m, error))
                continue;
            if (auto* s = std::get_if<replication::Spawn>(&m); s && s->owned) own = s->netId;
            if (auto* u = std::get_if<replication::Update>(&m))
                for (const replication::ObjectUpdate& o : u->objects)
                    if (o.netId == watched && o.blocks.at(0).component == 0) {
                        replication::NetReader r(o.blocks.at(0).bytes);
                        if (r.ReadPackedUInt32() & 1) lastNameHeard = r.ReadString();
                    }
        }
    }
    uint64_t bytes() const {
        return transport->stats().bytesSent + transport->stats().bytesReceived;
    }
    // Reports where its car is, as NetworkTransform's pose command.
    void SendPose(float x, float z, float yaw) {
        replication::NetWriter args;
        float half = yaw / 2;
        for (float f : {x, 0.5f, z, 0.0f, std::sin(half), 0.0f, std::cos(half)})
            args.WriteFloat(f);
        replication::NetWriter w;
        replication::WriteMessage(replication::Command{0x4E54504F, own, args.bytes()}, w);
        transport->Send(server, 0, w.bytes().data(), w.size(), net::Delivery::Reliable);
    }
};

struct Bench {
    engine::HeadlessMedia media;
    std::unique_ptr<engine::Engine> eng;
    std::unique_ptr<engine::bullet::PhysicsWorld> physics;
    std::vector<std::unique_ptr<Client>> clients;
    Clock::time_point lastFrame = Clock::now();
    double serverCpu = 0;  // thread CPU seconds inside the server's frames
    int64_t frames = 0;
    uint32_t watched = 0;

    Bench() {
        engine::EngineConfig config;
        config.contentDir = THROTTLE_CONTENT_DIR;
        config.settingsFile = std::filesystem::temp_directory_path() / "throttle-bench-net.json";
        eng = std::make_unique<engine::Engine>(config);
        media.Install(*eng);
        physics = std::make_unique<engine::bullet::PhysicsWorld>();
        eng->loader().LoadBuildList();
        replication::Launch server;
        server.mode = replication::Launch::Mode::Server;
        server.port = 0;
        NetworkManager::SetLaunch(server);
        eng->loader().LoadNow(eng->loader().IndexOf("Multiplayer"), engine::LoadMode::Single);
        Frame();
    }

    // One server frame of real time, then the clients; the rest of the 60th of a second
    // is left for the packets.
    void Frame() {
        Clock::time_point now = Clock::now();
        float dt = std::chrono::duration<float>(now - lastFrame).count();
        lastFrame = now;
        double before = ThreadCpuSeconds();
        eng->Frame(std::clamp(dt, 0.001f, 0.1f));
        serverCpu += ThreadCpuSeconds() - before;
        ++frames;
        for (auto& c : clients)
            c->Poll(watched);
        std::this_thread::sleep_until(now + std::chrono::microseconds(16667));
    }
    template <class F>
    bool FramesUntil(F done, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            Frame();
            if (done()) return true;
        }
        return false;
    }
    // Server CPU per frame over `seconds` of play.
    double CpuPerFrame(double seconds) {
        double cpu = serverCpu;
        int64_t start = frames;
        FramesUntil([] { return false; }, static_cast<int>(seconds * 60));
        return (serverCpu - cpu) / static_cast<double>(frames - start);
    }
    uint64_t WireBytes() const {
        uint64_t b =
            manager().server()->stats().bytesSent + manager().server()->stats().bytesReceived;
        for (auto& c : clients)
            b += c->bytes();
        return b;
    }
    NetworkManager& manager() const { return *NetworkManager::current(); }
};

// Where car `i` of `n` is at `t` seconds: on a lap of 1 km (radius 160 m) at 25 m/s, the
// cars spread evenly over it or in a pack (four abreast, 6 m apart).
struct Place {
    float x, z, yaw;
};
Place CarAt(int i, int n, double t, bool pack) {
    constexpr double kRadius = 160, kSpeed = 25;
    double along = pack ? -(i / 4) * 6.0 : i * (2 * 3.14159265 * kRadius / n);
    double lane = pack ? (i % 4) * 3.0 : 0;
    double angle = (along + kSpeed * t) / kRadius;
    double r = kRadius + lane;
    return {static_cast<float>(r * std::cos(angle)), static_cast<float>(r * std::sin(angle)),
            static_cast<float>(-angle)};
}

int Traffic(Bench& b, int n) {
    int port = b.manager().listeningPort();
    while (static_cast<int>(b.clients.size()) < n)
        b.clients.push_back(std::make_unique<Client>(port, b.clients.size()));
    bool joined = b.FramesUntil(
        [&] {
            for (auto& c : b.clients)
                if (c->own == 0) return false;
            return true;
        },
        1200);
    if (!joined) {
        std::fprintf(stderr, "bench_net: not every client joined\n");
        return 1;
    }
    std::printf("clients                                   %d\n", n);
    for (bool pack : {false, true}) {
        // Each car reports its pose every third frame (20 a second); the first second
        // settles (the cars leave the spawn grid), the next four are measured.
        auto drive = [&](int frames, double& t) {
            for (int f = 0; f < frames; ++f) {
                t += 1.0 / 60;
                if (f % 3 == 0)
                    for (int i = 0; i < n; ++i) {
                        Place p = CarAt(i, n, t, pack);
                        b.clients[i]->SendPose(p.x, p.z, p.yaw);
                    }
                b.Frame();
            }
        };
        double t = 0;
        drive(60, t);
        std::vector<uint64_t> before;
        for (auto& c : b.clients)
            before.push_back(c->transport->stats().bytesReceived);
        Clock::time_point start = Clock::now();
        drive(240, t);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        double total = 0, most = 0;
        for (size_t i = 0; i < b.clients.size(); ++i) {
            double got =
                static_cast<double>(b.clients[i]->transport->stats().bytesReceived - before[i]) /
                seconds;
            total += got;
            most = std::max(most, got);
        }
        std::printf("received per client, cars %-14s %.2f KB/s on average, %.2f at most\n",
                    pack ? "in a pack" : "spread out", total / n / 1000, most / 1000);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool traffic = argc > 1 && std::string(argv[1]) == "traffic";
    if (traffic) --argc, ++argv;
    int n = argc > 1 ? std::atoi(argv[1]) : 64;
    if (n < 1 || n > 64) {
        std::fprintf(stderr, "bench_net: 1 to 64 clients\n");
        return 2;
    }
    RegisterAllTypes(engine::Registry::Get());
    engine::Log::SetEcho(false);
    Bench b;
    if (traffic) return Traffic(b, n);
    int port = b.manager().listeningPort();

    b.clients.push_back(std::make_unique<Client>(port, b.clients.size()));
    b.FramesUntil([&] { return b.clients[0]->own != 0; });
    double cpuOne = b.CpuPerFrame(2);
    while (static_cast<int>(b.clients.size()) < n)
        b.clients.push_back(std::make_unique<Client>(port, b.clients.size()));
    bool joined = b.FramesUntil([&] {
        for (auto& c : b.clients)
            if (c->own == 0) return false;
        return true;
    });
    if (!joined) {
        std::fprintf(stderr, "bench_net: not every client joined\n");
        return 1;
    }
    double cpuAll = b.CpuPerFrame(2);

    double latencyTotal = 0, latencyMax = 0;
    uint64_t bytesTotal = 0;
    for (size_t i = 0; i < b.clients.size(); ++i) {
        Client& renamer = *b.clients[i];
        std::string name = "Driver " + std::to_string(i);
        b.watched = renamer.own;
        uint64_t bytesBefore = b.WireBytes();
        Clock::time_point sent = Clock::now();
        replication::NetWriter args;
        args.WriteString(name);
        renamer.Send(replication::Command{357525898, renamer.own, args.bytes()});
        bool heard = b.FramesUntil([&] {
            for (auto& c : b.clients)
                if (c->lastNameHeard != name) return false;
            return true;
        });
        if (!heard) {
            std::fprintf(stderr, "bench_net: rename %zu never reached everyone\n", i);
            return 1;
        }
        double latency = std::chrono::duration<double>(Clock::now() - sent).count();
        latencyTotal += latency;
        latencyMax = std::max(latencyMax, latency);
        bytesTotal += b.WireBytes() - bytesBefore;
    }
    double interval = b.manager().sendInterval;
    double renames = static_cast<double>(b.clients.size());
    std::printf("clients                                   %d\n", n);
    std::printf("bytes on the wire per rename (all peers)  %.0f (%.0f per client)\n",
                static_cast<double>(bytesTotal) / renames,
                static_cast<double>(bytesTotal) / renames / n);
    std::printf(
        "time until every client has the name      %.2f x the send interval on average, "
        "%.2f x at worst\n",
        latencyTotal / renames / interval, latencyMax / interval);
    std::printf("server CPU per frame, %d clients vs 1      %.2f x\n", n, cpuAll / cpuOne);
    std::printf("server CPU per client per frame           %.4f of a 60 Hz frame\n",
                (cpuAll - cpuOne) / (n > 1 ? n - 1 : 1) / (1.0 / 60));
    std::printf("server CPU per frame with %d clients       %.4f of a 60 Hz frame\n", n,
                cpuAll / (1.0 / 60));
    return 0;
}
