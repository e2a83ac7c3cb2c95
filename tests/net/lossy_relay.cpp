/*
 * Passes UDP datagrams between clients and one server, losing some, delaying the rest and holding
 * a few back longer. Nothing runs by itself: packets are read and sent inside Service(), which has
 * to be called again and again. Each client gets its own upstream socket, so the server can tell
 * clients apart and the socket a reply arrives on says whose it is. Packets wait in pending_ until
 * due; those left at destruction are lost.
 */
#include "tests/net/lossy_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace testing_support {
namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// Binds to port 0, so the system picks a free port. Throws if the socket cannot be made or bound.
int OpenSocket(const char* address = "127.0.0.1") {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) throw std::runtime_error("no UDP socket");
    sockaddr_in any = Loopback(0);
    inet_pton(AF_INET, address, &any.sin_addr);
    if (bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0)
        throw std::runtime_error("cannot bind a UDP socket");
    // Lets Take() read until nothing is left instead of blocking.
    fcntl(s, F_SETFL, O_NONBLOCK);
    return s;
}

}  // namespace

LossyRelay::LossyRelay(int serverPort, Settings settings)
    : settings_(settings), server_(Loopback(serverPort)), random_(settings.seed) {
    listen_ = OpenSocket();
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    // Asks which port the system picked.
    getsockname(listen_, reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(bound.sin_port);
}

LossyRelay::~LossyRelay() {
    close(listen_);
    for (Client& c : clients_)
        close(c.upstream);
}

// Finds a client by address and port, or adds it with a new upstream socket.
size_t LossyRelay::ClientFor(const sockaddr_in& from) {
    for (size_t i = 0; i < clients_.size(); ++i)
        if (clients_[i].address.sin_port == from.sin_port &&
            clients_[i].address.sin_addr.s_addr == from.sin_addr.s_addr)
            return i;
    clients_.push_back({from, OpenSocket(settings_.upstreamAddress.c_str())});
    return clients_.size() - 1;
}

// For packets from clients, `client` is ignored and looked up per packet.
void LossyRelay::Take(int socket, bool fromClient, size_t client) {
    uint8_t buffer[65536];
    for (;;) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        ssize_t n =
            recvfrom(socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0) return;
        if (fromClient) client = ClientFor(from);
        std::uniform_real_distribution<double> chance(0, 1);
        // The draw is in [0, 1), so a loss of 0 drops nothing and 1 drops everything.
        if (chance(random_) < settings_.loss) {
            ++dropped;
            continue;
        }
        auto delay = std::chrono::milliseconds(settings_.delayMs);
        // With a delay of 10 ms and 30 more for reordering, a held packet is due at 40; one read 5
        // ms later is due at 15 and overtakes it.
        if (chance(random_) < settings_.reorder) {
            delay += std::chrono::milliseconds(settings_.reorderMs);
            ++reordered;
        }
        Pending p{Clock::now() + delay, fromClient ? clients_[client].upstream : listen_,
                  fromClient ? server_ : clients_[client].address,
                  std::vector<uint8_t>(buffer, buffer + n)};
        pending_.push_back(std::move(p));
    }
}

void LossyRelay::Service() {
    Take(listen_, true, 0);
    // Clients added by the line above are included.
    for (size_t i = 0; i < clients_.size(); ++i)
        Take(clients_[i].upstream, false, i);
    Clock::time_point now = Clock::now();
    // In the order they fall due: a held-back packet goes after those that overtook it.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Pending& a, const Pending& b) { return a.due < b.due; });
    size_t sent = 0;
    for (; sent < pending_.size() && pending_[sent].due <= now; ++sent) {
        const Pending& p = pending_[sent];
        sendto(p.socket, p.data.data(), p.data.size(), 0, reinterpret_cast<const sockaddr*>(&p.to),
               sizeof p.to);
        ++forwarded;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(sent));
}

}  // namespace testing_support
