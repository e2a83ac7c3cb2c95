// Shared by the server and the client runtimes.
#include "packages/replication/session.h"

#include <algorithm>

#include "engine/log.h"

namespace replication {

std::string DisconnectReason(uint32_t code) {
    switch (code) {
        case static_cast<uint32_t>(DisconnectCode::Left):
            return "left";
        case static_cast<uint32_t>(DisconnectCode::Refused):
            return "refused";
        case static_cast<uint32_t>(DisconnectCode::BadMessage):
            return "dropped for a malformed message";
        case static_cast<uint32_t>(DisconnectCode::ShuttingDown):
            return "the server shut down";
        case static_cast<uint32_t>(DisconnectCode::NoHello):
            return "no hello in time";
        case engine::net::kTimedOut:
            return "timed out";
        case engine::net::kTransportClosed:
            return "closed";
        default:
            return "disconnect code " + std::to_string(code);
    }
}

bool SendMessage(engine::net::Transport& transport, engine::net::PeerId peer, const Message& m) {
    NetWriter w;
    // Encoding goes into a local writer first, so a message that fails halfway hands nothing to
    // the transport.
    if (!WriteMessage(m, w)) {
        engine::Log::Error("a {} message cannot be sent: {}", TypeName(TypeOf(m)), w.error());
        return false;
    }
    return transport.Send(peer, kChannel, w.bytes().data(), w.size(),
                          engine::net::Delivery::Reliable);
}

engine::net::TransportConfig TransportSettings(int port, const std::string& bindAddress,
                                               int maxPeers, float timeoutSeconds) {
    engine::net::TransportConfig c;
    c.port = port;
    c.bindAddress = bindAddress;
    c.maxPeers = maxPeers;
    c.channels = 1;
    c.maxPacketBytes = kMaxMessageBytes;
    // A few whole messages; a peer that sends faster than we poll loses the rest.
    c.maxWaitingBytes = 4 * kMaxMessageBytes;
    auto ms = static_cast<uint32_t>(std::clamp(timeoutSeconds, 1.0f, 300.0f) * 1000);
    c.timeoutMinMs = ms;
    c.timeoutMaxMs = ms;
    // A join is a handful of round trips, each resent after 200 ms, 400, 800 and then every
    // second while lost: with a fifth of the packets lost a join still takes a few seconds
    // at worst, not the ten or more of doubling waits.
    c.firstRoundTripMs = 200;
    c.maxResendMs = 1000;
    c.pingIntervalMs = 250;
    return c;
}

}  // namespace replication
