// A bad network in a box: a UDP relay on loopback that loses, delays and reorders what it
// carries between clients and one server. Each client gets a socket of its own toward the
// server, so the server sees them as different peers. Driven by Service() from the test's
// loop; no threads.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

class LossyRelay {
  public:
    struct Settings {
        double loss = 0.2;      // share of packets dropped, each way
        int delayMs = 100;      // added to every packet, each way
        double reorder = 0.04;  // share held back a further `reorderMs`, so later ones pass
        int reorderMs = 30;
        uint32_t seed = 1;
        // The loopback address the relay's clients seem to come from ("127.0.0.9").
        std::string upstreamAddress = "127.0.0.1";
    };
    LossyRelay(int serverPort, Settings settings);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    int port() const { return port_; }
    // Takes in what has arrived and sends on what is due.
    void Service();

    uint64_t forwarded = 0, dropped = 0, reordered = 0;

  private:
    using Clock = std::chrono::steady_clock;
    struct Client {
        sockaddr_in address;
        int upstream;  // our socket toward the server for this client
    };
    struct Pending {
        Clock::time_point due;
        int socket;
        sockaddr_in to;
        std::vector<uint8_t> data;
    };
    void Take(int socket, bool fromClient, size_t client);
    size_t ClientFor(const sockaddr_in& from);

    Settings settings_;
    int listen_ = -1, port_ = 0;
    sockaddr_in server_{};
    std::vector<Client> clients_;
    std::vector<Pending> pending_;
    std::mt19937 random_;
};

}  // namespace testing_support
