// The network tests' bench: an engine playing a small networked scene, and raw peers that
// speak the protocol byte by byte over real sockets on loopback, as a peer written from
// docs/protocol.md would.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/network.h"
#include "packages/replication/messages.h"
#include "tests/engine/fixture.h"

class NetworkManager;
class SetupLocalPlayer;

namespace testing_support {

using Bytes = std::vector<uint8_t>;

// One end of a connection, driven by the test: either a client connecting to the engine's
// server, or a server the engine's client connects to.
class RawPeer {
  public:
    // A client of the server on `port`, from a loopback address of its own when `from` is
    // given ("127.0.0.7": the server tells players apart by address).
    static std::unique_ptr<RawPeer> Client(int port, const std::string& from = "");
    // A server on a free port (see port()), waiting for one client.
    static std::unique_ptr<RawPeer> Server();

    int port() const { return transport_->port(); }
    // Takes what has arrived (waiting up to `waitMs` for the first of it).
    void Poll(uint32_t waitMs = 0);
    bool connected() const { return peer_ != 0 && connectedOut_ && !disconnected_; }
    bool disconnected() const { return disconnected_; }
    uint32_t disconnectCode() const { return code_; }

    // Ends the connection with `code`, as a leaving client does.
    void Leave(uint32_t code);
    void SendBytes(const Bytes& packet);
    void Send(const replication::Message& m);
    void Hello(const std::string& name);

    // Every packet that arrived, and those that read as messages.
    std::vector<Bytes> packets;
    std::vector<replication::Message> messages;
    template <class M>
    std::vector<M> All() const {
        std::vector<M> out;
        for (const replication::Message& m : messages)
            if (auto* v = std::get_if<M>(&m)) out.push_back(*v);
        return out;
    }
    // Every object's update, in the order they came (an update message holds several).
    std::vector<replication::ObjectUpdate> ObjectUpdates() const;
    // The net id of the player spawned as ours (0 while there is none).
    uint32_t OwnNetId() const;

  private:
    std::unique_ptr<engine::net::Transport> transport_;
    engine::net::PeerId peer_ = 0;
    bool connectedOut_ = false;
    bool disconnected_ = false;
    uint32_t code_ = 0;
};

// The name commands a client sends, built by hand: length, type 5, packed id, packed net
// id, then the arguments.
Bytes CommandBytes(uint32_t commandId, uint32_t netId, const Bytes& args);
Bytes StringBytes(const std::string& s);
Bytes Packed(uint32_t v);
Bytes Concat(std::initializer_list<Bytes> parts);
// An update message of one object.
replication::Update OneUpdate(uint32_t netId, std::vector<replication::StateBlock> blocks);
// The name command of SetupLocalPlayer.
Bytes ChangeName(uint32_t netId, const std::string& name);

class NetTest : public EngineTest {
  protected:
    void TearDown() override;

    // Loads a scene with a NetworkManager spawning `prefab` and, unless `role` is "", has
    // it start that role ("server", "host"; clients connect with StartClientTo).
    void LoadNetworkScene(const std::string& role,
                          const std::string& prefab = "prefabs/netplayer.json");
    void StartClientTo(const RawPeer& server, const std::string& name = "");
    NetworkManager& manager();
    int port();

    // Steps frames (1/60 s, or the wall clock's time with `realTime`) and polls the raw
    // peers after each until `done` holds; false when it does not within `maxFrames`.
    bool PumpUntil(const std::function<bool()>& done, int maxFrames = 600);
    void Pump(int frames) {
        PumpUntil([] { return false; }, frames);
    }
    RawPeer& Join(const std::string& name);  // a raw client that has said hello and spawned

    // The SetupLocalPlayer of the object with this net id on the engine's peer.
    SetupLocalPlayer* Player(uint32_t netId);
    std::vector<std::unique_ptr<RawPeer>> peers;
    // Frames take as long as they really do (a bad network's delays are real), each with a
    // moment's wait for packets; a wait then ends after `realTimeLimit` seconds rather than
    // after a number of frames (a resend after several losses in a row can take seconds).
    bool realTime = false;
    double realTimeLimit = 20;
    // Runs after every pumped frame (a relay to service).
    std::function<void()> everyFrame;
};

}  // namespace testing_support
