// What the server and the client runtimes share: the disconnect codes of the protocol, and
// sending one message as one reliable packet on channel 0.
#pragma once

#include <cstdint>
#include <string>

#include "engine/network.h"
#include "packages/replication/messages.h"

namespace replication {

// Every message travels on this channel, reliable and in order.
inline constexpr uint8_t kChannel = 0;

// What a disconnect tells the other side (never 0: the transport reports silence as 0).
enum class DisconnectCode : uint32_t {
    Left = 1,          // the peer chose to leave
    Refused = 2,       // the server turned the client away (a Refuse message came first)
    BadMessage = 3,    // the peer sent something malformed and was dropped
    ShuttingDown = 4,  // the server stopped
    NoHello = 5,       // no hello in time, or crowded out by newer connections waiting for one
};

// "left", "refused", ... for log lines and the trace.
std::string DisconnectReason(uint32_t code);

// Encodes `m` and queues it for `peer`; false (after an error line) when it cannot be.
bool SendMessage(engine::net::Transport& transport, engine::net::PeerId peer, const Message& m);

// The transport settings both runtimes use: the packet limit is the largest message the
// protocol can frame, and little more may wait per peer.
engine::net::TransportConfig TransportSettings(int port, const std::string& bindAddress,
                                               int maxPeers, float timeoutSeconds);

}  // namespace replication
