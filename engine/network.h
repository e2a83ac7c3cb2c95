// The network transport: connections between peers over UDP, each with numbered channels of
// packets that arrive whole, and reliable ones in order. The replication layer
// (packages/replication) speaks through it; game components never do.
//
// Everything runs on the calling thread: Poll sends what is queued and hands back what has
// arrived, so a frame loop that polls once a frame needs no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::net {

// A connection, numbered from 1 in the order they were made and never reused in a run, so
// an id kept after its peer has gone can never reach a newer one. 0 is no peer.
using PeerId = uint32_t;

enum class Delivery {
    Reliable,    // resent until acknowledged; in order with the channel's other reliable ones
    Unreliable,  // may be lost; never arrives out of order with its channel's others
};

// The code a disconnect carries to the other side: the caller's own numbers, never 0 (the
// wire cannot tell 0 from silence). The transport reports `kTimedOut` when a peer stops
// answering (or never answered a connect), and sends `kTransportClosed` to the peers still
// connected when it is destroyed.
inline constexpr uint32_t kTimedOut = 0xFFFFFFFF;
inline constexpr uint32_t kTransportClosed = 0xFFFFFFFE;

struct TransportEvent {
    enum class Kind { Connected, Disconnected, Received };
    Kind kind = Kind::Received;
    PeerId peer = 0;
    uint8_t channel = 0;        // Received
    uint32_t code = 0;          // Disconnected: the other side's code, or kTimedOut
    std::vector<uint8_t> data;  // Received: one whole packet
};

struct TransportConfig {
    // A listening transport (a server) binds `port` on `bindAddress` ("" for every local
    // address); port 0 takes any free port (see Transport::port). -1: no listening port (a
    // client, which only connects out).
    int port = -1;
    std::string bindAddress;
    int maxPeers = 1;  // connections at once, both ways; more are turned away
    int channels = 1;  // channels of every connection
    // A larger packet is not sent, and one coming in is thrown away unacknowledged (so a
    // reliable one times its sender out).
    size_t maxPacketBytes = 4096;
    // Bytes of a peer's packets that may wait in our buffers (fragments, packets not yet
    // polled); what comes in beyond it is thrown away unacknowledged as well.
    size_t maxWaitingBytes = 65536;
    // A peer that acknowledges nothing for this long is gone (milliseconds of real time):
    // at least `timeoutMinMs`, and at most `timeoutMaxMs` however many resends it takes.
    uint32_t timeoutMinMs = 5000;
    uint32_t timeoutMaxMs = 10000;
    // Connections from one address (IP) that are not admitted yet (see Transport::Admit),
    // those still in the transport's handshake included. A connect from an address that
    // has this many is ignored unanswered, as if it were lost, so one address cannot fill
    // the connections others need. 0: no limit.
    int maxWaitingPerAddress = 0;
    // The round trip assumed before one is measured, in milliseconds: a connect or an early
    // packet that is not acknowledged is sent again after about this long, then after twice
    // that, and so on. The first acknowledgement replaces it with the measured time.
    uint32_t firstRoundTripMs = 500;
    // The longest wait before a packet is sent again, however often it was lost (0: no
    // limit). With a limit, a silent peer is gone after exactly `timeoutMaxMs`.
    uint32_t maxResendMs = 0;
    // How often an otherwise silent connection is checked (and its round trip measured).
    uint32_t pingIntervalMs = 500;
};

struct TransportStats {
    uint64_t bytesSent = 0, bytesReceived = 0;  // on the wire, with the transport's headers
    uint64_t packetsSent = 0, packetsReceived = 0;
};

class Transport {
  public:
    virtual ~Transport() = default;

    // The local port (the one chosen when the config asked for 0); 0 when not bound.
    virtual int port() const = 0;

    // Starts a connection to `host` (a name or a dotted address) on `port`; a Connected or
    // Disconnected event follows. 0 and `error` set when the address cannot be resolved or
    // every connection is in use.
    virtual PeerId Connect(const std::string& host, int port, std::string& error) = 0;

    // Queues one packet; false when the peer is unknown or the packet too large.
    virtual bool Send(PeerId peer, uint8_t channel, const uint8_t* data, size_t size,
                      Delivery delivery) = 0;

    // Ends a connection after its queued reliable packets are delivered; a Disconnected
    // event (code 0) follows once it is done or has timed out.
    virtual void Disconnect(PeerId peer, uint32_t code) = 0;
    // Ends a connection at once, telling the other side `code` if it can; no event follows.
    virtual void Drop(PeerId peer, uint32_t code) = 0;
    // Takes a connection as a full one (a server: its hello was accepted), so it no longer
    // counts toward `maxWaitingPerAddress`.
    virtual void Admit(PeerId peer) = 0;

    // Sends what is queued and appends what has happened since the last poll. Waits up to
    // `waitMs` milliseconds for the first event when there is none yet.
    virtual void Poll(std::vector<TransportEvent>& out, uint32_t waitMs = 0) = 0;
    // Sends what is queued now, without waiting for the next poll.
    virtual void Flush() = 0;

    // "address:port" of a connected peer ("" when unknown).
    virtual std::string AddressOf(PeerId peer) const = 0;
    virtual size_t connectedPeers() const = 0;
    virtual TransportStats stats() const = 0;
};

// A UDP transport; nullptr and `error` set when the port cannot be bound.
std::unique_ptr<Transport> OpenTransport(const TransportConfig& config, std::string& error);

}  // namespace engine::net
