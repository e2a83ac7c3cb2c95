// engine/network.h on ENet: one ENet host per transport, our own peer ids over its peers.
#include <enet/enet.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "engine/log.h"
#include "engine/network.h"

namespace engine::net {
namespace {

// ENet is set up once for the process and torn down with the last transport.
class EnetLibrary {
  public:
    // A failed enet_initialize leaves the count at 0, so the next caller tries again. Each true
    // result must be paired with one Release.
    static bool Acquire() {
        std::lock_guard lock(mutex_);
        if (users_ == 0 && enet_initialize() != 0) return false;
        ++users_;
        return true;
    }
    static void Release() {
        std::lock_guard lock(mutex_);
        if (--users_ == 0) enet_deinitialize();
    }

  private:
    static inline std::mutex mutex_;
    static inline int users_ = 0;
};

// ENet's millisecond clock wraps: a time is earlier than another when the difference
// "goes negative" by less than a day (ENet's own rule).
bool EarlierThan(enet_uint32 a, enet_uint32 b) {
    return a - b >= 86400000u;
}

std::string FormatAddress(const ENetAddress& a) {
    char ip[64] = {};
    if (enet_address_get_host_ip(&a, ip, sizeof ip) != 0) return "";
    return std::string(ip) + ":" + std::to_string(a.port);
}

class EnetTransport;
// The transport whose host is being serviced on this thread (ENet's packet hook has no
// pointer of its own to carry it).
thread_local EnetTransport* tServicing = nullptr;

class EnetTransport final : public Transport {
  public:
    EnetTransport(ENetHost* host, const TransportConfig& config) : host_(host), config_(config) {
        if (config_.maxWaitingPerAddress > 0) host_->intercept = &Intercept;
        PrimeIdlePeers();
    }
    ~EnetTransport() override {
        // Tell everyone still connected, as far as one unacknowledged packet can.
        for (auto& [id, peer] : peers_)
            enet_peer_disconnect_now(peer, kTransportClosed);
        enet_host_flush(host_);
        enet_host_destroy(host_);
        EnetLibrary::Release();
    }

    int port() const override {
        // Asks the socket and not the config, because port 0 lets the system pick a free one.
        ENetAddress a{};
        if (enet_socket_get_address(host_->socket, &a) != 0) return 0;
        return a.port;
    }

    PeerId Connect(const std::string& host, int port, std::string& error) override {
        ENetAddress a{};
        if (port <= 0 || port > 65535) {
            error = "port " + std::to_string(port) + " is not a port number";
            return 0;
        }
        if (host.find(':') != std::string::npos) {
            error = "\"" + host +
                    "\" is an IPv6 address, and the network speaks IPv4 only (use an IPv4 "
                    "address or a host name)";
            return 0;
        }
        if (enet_address_set_host(&a, host.c_str()) != 0) {
            error = "cannot resolve \"" + host + "\"";
            return 0;
        }
        a.port = static_cast<enet_uint16>(port);
        ENetPeer* peer = enet_host_connect(host_, &a, host_->channelLimit, 0);
        if (!peer) {
            error = "every connection is in use";
            return 0;
        }
        Prime(peer);
        return Adopt(peer);
    }

    bool Send(PeerId id, uint8_t channel, const uint8_t* data, size_t size,
              Delivery delivery) override {
        ENetPeer* peer = Find(id);
        // The channel is checked against the peer, since the two sides settle on the smaller of
        // their channel counts when they connect.
        if (!peer || size > config_.maxPacketBytes || channel >= peer->channelCount) return false;
        // ENet copies the bytes, so the caller may reuse its buffer. Without the reliable flag a
        // lost packet is not sent again.
        ENetPacket* packet = enet_packet_create(
            data, size, delivery == Delivery::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (!packet) return false;
        // ENet takes the packet over only when the send succeeds; after a failure it is still ours
        // to destroy.
        if (enet_peer_send(peer, channel, packet) != 0) {
            enet_packet_destroy(packet);
            return false;
        }
        return true;
    }

    void Disconnect(PeerId id, uint32_t code) override {
        if (ENetPeer* peer = Find(id)) {
            // Kept because ENet's own event for this disconnect carries 0; Take looks the code up.
            // The id stays known, as queued packets go out first.
            closing_[id] = code;
            enet_peer_disconnect_later(peer, code);
        }
    }

    void Drop(PeerId id, uint32_t code) override {
        if (ENetPeer* peer = Find(id)) {
            // ENet resets the peer at once and raises no event for it, so the id has to be
            // forgotten here.
            enet_peer_disconnect_now(peer, code);
            Forget(id);
        }
    }

    void Admit(PeerId id) override {
        if (Find(id)) admitted_.insert(id);
    }

    void Poll(std::vector<TransportEvent>& out, uint32_t waitMs) override {
        ENetEvent e;
        tServicing = this;
        for (int r = enet_host_service(host_, &e, waitMs); r > 0;
             r = enet_host_service(host_, &e, 0))
            Take(e, out);
        tServicing = nullptr;
        // A failing socket (r < 0) is a local fault; the peers time out on their own.
        PrimeIdlePeers();
        CollectStats();
    }

    void Flush() override {
        enet_host_flush(host_);
        CollectStats();
    }

    std::string AddressOf(PeerId id) const override {
        auto it = peers_.find(id);
        return it == peers_.end() ? "" : FormatAddress(it->second->address);
    }

    size_t connectedPeers() const override {
        return static_cast<size_t>(std::count_if(peers_.begin(), peers_.end(), [](auto& p) {
            // peers_ also holds peers still connecting or closing, so its size would count too
            // many.
            return p.second->state == ENET_PEER_STATE_CONNECTED;
        }));
    }

    TransportStats stats() const override { return stats_; }

  private:
    PeerId Adopt(ENetPeer* peer) {
        PeerId id = ++lastId_;
        peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
        peers_[id] = peer;
        enet_peer_timeout(peer, 0, config_.timeoutMinMs, config_.timeoutMaxMs);
        enet_peer_ping_interval(peer, config_.pingIntervalMs);
        return id;
    }

    // ENet starts every connection assuming a round trip of half a second, and doubles the
    // wait at each resend: over a lossy link a connect could take many seconds. A free peer
    // (the one the next connect takes, either way) starts from our figure instead.
    void Prime(ENetPeer* peer) const {
        peer->roundTripTime = config_.firstRoundTripMs;
        peer->roundTripTimeVariance = 0;
    }
    // After each service: free peers primed, and no packet waiting longer than
    // `maxResendMs` for its next resend (ENet doubles the wait at each one).
    void PrimeIdlePeers() {
        for (ENetPeer* p = host_->peers; p < host_->peers + host_->peerCount; ++p) {
            if (p->state == ENET_PEER_STATE_DISCONNECTED) Prime(p);
            if (config_.maxResendMs == 0) continue;
            ENetList& sent = p->sentReliableCommands;
            if (enet_list_empty(&sent)) continue;
            for (ENetListIterator it = enet_list_begin(&sent); it != enet_list_end(&sent);
                 it = enet_list_next(it)) {
                auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
                command->roundTripTimeout =
                    std::min<enet_uint32>(command->roundTripTimeout, config_.maxResendMs);
            }
            // ENet looks at its resends again only at the time it worked out at the send.
            auto* first = reinterpret_cast<ENetOutgoingCommand*>(enet_list_begin(&sent));
            enet_uint32 due = first->sentTime + first->roundTripTimeout;
            if (EarlierThan(due, p->nextTimeout)) p->nextTimeout = due;
        }
    }

    // Every datagram, before ENet reads it: a connect (the only thing sent to peer id
    // "none") from an address that already has `maxWaitingPerAddress` connections waiting
    // is swallowed, so it takes no peer.
    static int Intercept(ENetHost* host, ENetEvent*) {
        EnetTransport* self = tServicing;
        return self && self->host_ == host && self->RefusesConnect() ? 1 : 0;
    }
    bool RefusesConnect() const {
        if (host_->receivedDataLength < 2) return false;
        enet_uint16 header = 0;
        std::memcpy(&header, host_->receivedData, 2);
        header = ENET_NET_TO_HOST_16(header);
        enet_uint16 peerId =
            header & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
        if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID) return false;
        const enet_uint32 from = host_->receivedAddress.host;
        int waiting = 0;
        for (const ENetPeer* p = host_->peers; p < host_->peers + host_->peerCount; ++p)
            if (p->state != ENET_PEER_STATE_DISCONNECTED && p->state != ENET_PEER_STATE_ZOMBIE &&
                p->address.host == from && !admitted_.count(IdOf(p)))
                ++waiting;
        return waiting >= config_.maxWaitingPerAddress;
    }

    ENetPeer* Find(PeerId id) const {
        auto it = peers_.find(id);
        return it == peers_.end() ? nullptr : it->second;
    }

    void Forget(PeerId id) {
        if (ENetPeer* peer = Find(id)) peer->data = nullptr;
        peers_.erase(id);
        closing_.erase(id);
        admitted_.erase(id);
    }

    static PeerId IdOf(const ENetPeer* peer) {
        return static_cast<PeerId>(reinterpret_cast<uintptr_t>(peer->data));
    }

    void Take(ENetEvent& e, std::vector<TransportEvent>& out) {
        TransportEvent t;
        switch (e.type) {
            case ENET_EVENT_TYPE_CONNECT:
                t.kind = TransportEvent::Kind::Connected;
                t.peer = IdOf(e.peer) ? IdOf(e.peer) : Adopt(e.peer);  // ours, or a new one
                break;
            case ENET_EVENT_TYPE_DISCONNECT: {
                PeerId id = IdOf(e.peer);
                if (!id) return;  // already dropped
                t.kind = TransportEvent::Kind::Disconnected;
                t.peer = id;
                // ENet reports 0 both for a time-out and for the end of a disconnect we asked
                // for; no side sends 0 itself, so 0 here is a silence unless we were closing.
                auto closing = closing_.find(id);
                // Our own code wins, then the remote's. After Disconnect(7, 3) the event's 0
                // becomes 3; without such a request, a remote 5 stays 5 and 0 becomes kTimedOut.
                t.code = closing != closing_.end() ? closing->second
                         : e.data != 0             ? e.data
                                                   : kTimedOut;
                Forget(id);
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE:
                t.kind = TransportEvent::Kind::Received;
                t.peer = IdOf(e.peer);
                t.channel = e.channelID;
                t.data.assign(e.packet->data, e.packet->data + e.packet->dataLength);
                // A received packet is ours to free, and this comes before the id check so that
                // the early return does not leak it.
                enet_packet_destroy(e.packet);
                if (!t.peer) return;
                break;
            case ENET_EVENT_TYPE_NONE:
                return;
        }
        out.push_back(std::move(t));
    }

    // ENet's counters are 32 bits; they are moved into ours at each poll.
    void CollectStats() {
        stats_.bytesSent += host_->totalSentData;
        stats_.bytesReceived += host_->totalReceivedData;
        stats_.packetsSent += host_->totalSentPackets;
        stats_.packetsReceived += host_->totalReceivedPackets;
        // Cleared so that the next call adds only new traffic: 100 bytes and then 40 more make
        // 140, not 240.
        host_->totalSentData = host_->totalReceivedData = 0;
        host_->totalSentPackets = host_->totalReceivedPackets = 0;
    }

    ENetHost* host_;
    TransportConfig config_;
    std::unordered_map<PeerId, ENetPeer*> peers_;
    std::unordered_map<PeerId, uint32_t> closing_;  // disconnects we asked for, with our code
    std::unordered_set<PeerId> admitted_;
    PeerId lastId_ = 0;
    TransportStats stats_;
};

}  // namespace

namespace {
// Why a port could not be listened on, from the bind's error.
std::string ListenProblem(int error) {
    if (error == EACCES || error == EPERM)
        return " (it needs privileges: ports below 1024 are the system's, so choose one from "
               "1024 to 65535)";
    if (error == EADDRINUSE) return " (is another server using it?)";
    if (error == EADDRNOTAVAIL) return " (the address is not one of this machine's)";
    return error ? std::string(" (") + std::strerror(error) + ")" : "";
}
}  // namespace

std::unique_ptr<Transport> OpenTransport(const TransportConfig& config, std::string& error) {
    if (config.maxPeers < 1 || config.channels < 1 || config.channels > 255) {
        error = "a transport needs at least one peer and 1 to 255 channels";
        return nullptr;
    }
    if (!EnetLibrary::Acquire()) {
        error = "the network cannot be started";
        return nullptr;
    }
    ENetAddress address{};
    ENetAddress* bind = nullptr;
    if (config.port >= 0) {
        if (config.port > 65535) {
            EnetLibrary::Release();
            error = "port " + std::to_string(config.port) + " is not a port number";
            return nullptr;
        }
        address.host = ENET_HOST_ANY;
        if (!config.bindAddress.empty() &&
            enet_address_set_host_ip(&address, config.bindAddress.c_str()) != 0) {
            EnetLibrary::Release();
            error = "\"" + config.bindAddress + "\" is not a local address";
            return nullptr;
        }
        address.port = static_cast<enet_uint16>(config.port);
        bind = &address;
    }
    errno = 0;
    ENetHost* host = enet_host_create(bind, static_cast<size_t>(config.maxPeers),
                                      static_cast<size_t>(config.channels), 0, 0);
    if (!host) {
        const int why = errno;  // the failed bind's, when binding failed
        EnetLibrary::Release();
        std::string where = config.bindAddress.empty()
                                ? "port " + std::to_string(config.port)
                                : config.bindAddress + " port " + std::to_string(config.port);
        error = bind ? "cannot listen on " + where + ListenProblem(why)
                     : "cannot open a network socket";
        return nullptr;
    }
    host->maximumPacketSize = config.maxPacketBytes;
    host->maximumWaitingData = config.maxWaitingBytes;
    return std::make_unique<EnetTransport>(host, config);
}

}  // namespace engine::net
