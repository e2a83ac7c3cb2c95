// The replication layer's component: roles, spawning, the update clock and the lobby.
#include "packages/replication/NetworkManager.h"

#include <charconv>

#include "engine/dump.h"
#include "engine/gui.h"
#include "engine/log.h"
#include "engine/reflect.h"
#include "engine/scenes.h"
#include "engine/screen.h"
#include "engine/time.h"
#include "packages/replication/Client.h"
#include "packages/replication/NetworkIdentity.h"
#include "packages/replication/Server.h"

namespace {

// Turns one scene component into a server, a host or a client and drives that role frame by frame.
// Launch options wait in gLaunch until Start uses them, and the lobby's buttons call the same
// start methods later. server_ and client_ are never both set, because starting a role first stops
// the one that runs; a host is a server with hostPlayer_ set and a player object of its own,
// without a Client. Tick receives, LateTick sends, and a client whose connection has ended is
// dropped in Tick, which brings back the lobby with the reason.
replication::Launch gLaunch;
engine::Ref<NetworkManager> gCurrent;

// Collects what a field reader reports, for one line of our own.
class NameContext : public engine::FieldContext {
  public:
    void Fail(std::string message) override { error = std::move(message); }
    void ResolveObject(std::string, std::function<void(engine::SceneObject*)>) override {}
    std::string error;
};

// Searches depth first, an object's own components before its children's, and returns the first
// match or null. The names must be equal, so a component of a derived type is not found under its
// base's name.
engine::Component* FindComponentNamed(const engine::SceneObject& o, std::string_view type) {
    for (auto& c : o.components())
        if (c->type().name() == type) return c.get();
    for (engine::Transform* child : o.transform().children())
        if (engine::Component* c = FindComponentNamed(child->object(), type)) return c;
    return nullptr;
}

// "host:port" or "host"; false when a port is given and is not one.
bool SplitAddress(const std::string& text, int defaultPort, std::string& host, int& port) {
    // The last colon splits the text. With a default port of 7000, "box" gives host "box" and port
    // 7000, while "box:9000" gives port 9000.
    size_t colon = text.rfind(':');
    host = text.substr(0, colon);
    port = defaultPort;
    if (colon == std::string::npos) return !host.empty();
    const char* begin = text.data() + colon + 1;
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(begin, end, port);
    // "box:" fails in from_chars, "box:80x" stops before the end, and "box:70000" is above the
    // range. host and port may have been changed even when the result is false.
    return !host.empty() && ec == std::errc() && at == end && port > 0 && port <= 65535;
}

}  // namespace

std::string replication::CheckPlayerName(const std::string& name) {
    size_t characters = Utf8Characters(name);
    if (characters <= static_cast<size_t>(kPlayerNameCharacters)) return "";
    return "a name of " + std::to_string(characters) + " characters is too long (at most " +
           std::to_string(kPlayerNameCharacters) + ")";
}

NetworkManager::NetworkManager() = default;
NetworkManager::~NetworkManager() = default;

void NetworkManager::Reflect(engine::TypeBuilder<NetworkManager>& t) {
    t.Field("playerPrefab", &NetworkManager::playerPrefab,
            "prefab spawned for every player (needs a NetworkIdentity on its root)");
    t.Field("spawnPrefabs", &NetworkManager::spawnPrefabs, "further spawnable prefabs");
    t.Field("spawnPoints", &NetworkManager::spawnPoints, "where players appear, in turn");
    t.Field("port", &NetworkManager::port, "UDP port of the server");
    t.Field("maxConnections", &NetworkManager::maxConnections, "players at once, besides a host");
    t.Field("sendInterval", &NetworkManager::sendInterval, "seconds between state updates");
    t.Field("timeout", &NetworkManager::timeout, "seconds of silence before a peer is lost");
    t.Field("playerNameField", &NetworkManager::playerNameField,
            "\"Type.field\" that takes a joining player's name");
    t.Field("offlineScene", &NetworkManager::offlineScene, "scene that \"Leave\" loads");
    t.Field("showLobby", &NetworkManager::showLobby, "draw the lobby and the status line");
}

void NetworkManager::SetLaunch(replication::Launch launch) {
    gLaunch = std::move(launch);
}

const replication::Launch& NetworkManager::launch() {
    return gLaunch;
}

NetworkManager* NetworkManager::current() {
    return gCurrent.get();
}

void NetworkManager::Init() {
    if (gCurrent && gCurrent.get() != this)
        engine::Log::Error("a second NetworkManager on \"{}\" is ignored", object().path());
    else
        gCurrent = this;
}

void NetworkManager::Start() {
    if (gCurrent.get() != this) return;
    // The exchange leaves a default Launch behind, so a manager in a scene loaded later does not
    // carry out the same request again.
    replication::Launch l = std::exchange(gLaunch, {});
    // A negative port stands for the component's own, while 0 is passed on to the server. The
    // client case below replaces 0 as well: with `port` 7000 and l.port 0, a server is given 0 but
    // a client connects to 7000.
    int listen = l.port >= 0 ? l.port : port;
    switch (l.mode) {
        case replication::Launch::Mode::Server:
            StartServer(listen, l.bindAddress);
            break;
        case replication::Launch::Mode::Host:
            StartHost(listen, l.playerName, l.bindAddress);
            break;
        case replication::Launch::Mode::Client:
            StartClient(l.address, l.port > 0 ? l.port : port, l.playerName);
            break;
        case replication::Launch::Mode::Offline:
            lobbyName_ = l.playerName;
            break;
    }
}

void NetworkManager::OnDestroy() {
    StopAll();
    // The test keeps an ignored second manager from clearing the current one when it goes.
    if (gCurrent.get() == this) gCurrent = nullptr;
}

// ------------------------------------------------------------------ roles

bool NetworkManager::StartServer(int listenPort, const std::string& bindAddress) {
    return StartServerRole(listenPort, bindAddress, false);
}

bool NetworkManager::StartServerRole(int listenPort, const std::string& bindAddress,
                                     bool hostPlays) {
    if (server_ || client_) StopAll();
    server_ = std::make_unique<replication::Server>(*this, hostPlays);
    std::string error;
    if (!server_->Start(listenPort, bindAddress, error)) {
        engine::Log::Error("the server cannot start: {}", error);
        lobbyMessage_ = error;
        server_.reset();
        return false;
    }
    // Time left over from an earlier server must not shorten the first interval of this one.
    sendClock_ = 0;
    return true;
}

bool NetworkManager::StartHost(int listenPort, const std::string& hostPlayerName,
                               const std::string& bindAddress) {
    if (!StartServerRole(listenPort, bindAddress, true)) return false;
    // This has to follow StartServerRole, whose StopAll would clear it, and comes before
    // Instantiate so that clientActive() is already true while the player is being made.
    hostPlayer_ = true;
    // The name goes in before Spawn, so the object has it from the moment it is spawned. If the
    // player cannot be made, hosting goes on without one and the result is still true.
    if (NetworkIdentity* player = Instantiate(0, NextSpawnPose())) {
        if (!hostPlayerName.empty()) ApplyPlayerName(*player, hostPlayerName);
        server_->Spawn(*player, 0, NetworkIdentity::kServerOwned, true);
    }
    return true;
}

bool NetworkManager::StartClient(const std::string& address, int serverPort,
                                 const std::string& playerName) {
    if (server_ || client_) StopAll();
    client_ = std::make_unique<replication::Client>(*this);
    std::string error;
    // True means only that connecting has begun. A server that refuses or cannot be reached shows
    // up later, when Tick finds the client no longer active.
    if (!client_->Start(address, serverPort, playerName, error)) {
        engine::Log::Error("cannot connect to {}:{}: {}", address, serverPort, error);
        lobbyMessage_ = error;
        client_.reset();
        return false;
    }
    return true;
}

void NetworkManager::StopAll() {
    if (client_) client_->Stop();
    client_.reset();
    if (server_) {
        server_->Stop();
        // What the server spawned goes with it (the despawns were not sent: the clients
        // clear their own when the connection ends).
        std::vector<engine::SceneObject*> spawned;
        // The objects are gathered before the first Destroy, so the test never reads an identity
        // that an earlier Destroy has taken along. Net id 0 marks an identity that was not
        // spawned, and its object stays.
        for (NetworkIdentity* id : engine::FindObjectsOfType<NetworkIdentity>())
            if (id->isServer() && id->netId() != 0) spawned.push_back(&id->object());
        for (engine::SceneObject* o : spawned)
            engine::Destroy(*o);
    }
    server_.reset();
    hostPlayer_ = false;
}

bool NetworkManager::serverActive() const {
    return server_ != nullptr;
}

bool NetworkManager::clientActive() const {
    return (client_ && client_->active()) || hostPlayer_;
}

int NetworkManager::listeningPort() const {
    return server_ ? server_->port() : 0;
}

// ------------------------------------------------------------------ spawning

NetworkIdentity* NetworkManager::Instantiate(uint32_t index, const replication::Pose& pose) {
    // Index 0 is the player prefab and a higher n is spawnPrefabs[n - 1], so index 2 gives
    // spawnPrefabs[1]. A spawn message names its prefab by this index, so server and clients need
    // the same list in the same order.
    if (index >= spawnableCount()) return nullptr;
    const std::string& path = index == 0 ? playerPrefab : spawnPrefabs[index - 1];
    engine::Quaternion rotation{pose.rotation[0], pose.rotation[1], pose.rotation[2],
                                pose.rotation[3]};
    engine::SceneObject* o = engine::InstantiatePrefab(
        path, {pose.position[0], pose.position[1], pose.position[2]}, rotation.Normalized());
    if (!o) return nullptr;
    auto* identity = o->GetComponent<NetworkIdentity>();
    if (!identity) {
        engine::Log::Error("spawnable prefab \"{}\" has no NetworkIdentity on its root", path);
        // `identity` is null here, so the caller gets nullptr just as for a prefab that cannot be
        // made, and the unusable object does not stay in the scene.
        engine::Destroy(*o);
    }
    return identity;
}

// The next spawn point in turn that no spawned object stands on; when every one is taken,
// simply the next in turn.
replication::Pose NetworkManager::NextSpawnPose() {
    constexpr float kClearance = 3;  // metres from a spawned object's position
    std::vector<NetworkIdentity*> spawned = engine::FindObjectsOfType<NetworkIdentity>();
    auto clear = [&](const engine::Transform& at) {
        for (NetworkIdentity* id : spawned)
            if (id->netId() != 0 &&
                engine::Distance(id->transform().position(), at.position()) < kClearance)
                return false;
        return true;
    };
    const engine::Transform* at = &transform();
    const engine::Transform* fallback = nullptr;
    for (size_t tries = 0; tries < spawnPoints.size(); ++tries) {
        // The counter lives on between calls and moves past null and taken points too. With three
        // points and nextSpawn_ at 4, index 1 is tried first; if that is taken and index 2 is
        // clear, index 2 is used and the next call starts at index 0.
        const engine::Transform* point = spawnPoints[nextSpawn_++ % spawnPoints.size()].get();
        if (!point) continue;
        if (!fallback) fallback = point;
        if (clear(*point)) {
            at = point;
            break;
        }
        // Keeps the first non-null point tried as the answer in case no later one is clear; a
        // clear one replaces it.
        at = fallback;
    }
    engine::Vector3 p = at->position();
    engine::Quaternion q = at->rotation();
    return {{p.x, p.y, p.z}, {q.x, q.y, q.z, q.w}};
}

// The component and field that `playerNameField` names on a player object, or nulls.
static std::pair<engine::Component*, const engine::FieldInfo*> NameFieldOf(
    const std::string& spec, const NetworkIdentity& player) {
    // "Tag.name" gives type "Tag" and field "name". Without a dot the type stays null, both
    // lookups are skipped, and the result is the null pair.
    size_t dot = spec.find('.');
    const engine::TypeInfo* type =
        dot == std::string::npos ? nullptr : engine::Registry::Get().Find(spec.substr(0, dot));
    const engine::FieldInfo* field = type ? type->FindField(spec.substr(dot + 1)) : nullptr;
    engine::Component* c = type ? FindComponentNamed(player.object(), type->name()) : nullptr;
    if (!field || !c) return {nullptr, nullptr};
    return {c, field};
}

std::string NetworkManager::PlayerName(const NetworkIdentity& player) const {
    if (playerNameField.empty()) return "";
    auto [c, field] = NameFieldOf(playerNameField, player);
    if (!c) return "";
    // write() copies the field out of the component into JSON, while read() in ApplyPlayerName
    // goes the other way. A value that is not a string counts as no name.
    engine::Json value = field->write(*c);
    return value.is_string() ? value.get<std::string>() : "";
}

void NetworkManager::ApplyPlayerName(NetworkIdentity& player, const std::string& name) {
    if (playerNameField.empty()) return;
    auto [c, field] = NameFieldOf(playerNameField, player);
    if (!c) {
        engine::Log::Error("playerNameField \"{}\" names no field of the player prefab",
                           playerNameField);
        return;
    }
    NameContext ctx;
    field->read(*c, name, ctx);
    if (!ctx.error.empty())
        engine::Log::Error("playerNameField \"{}\": {}", playerNameField, ctx.error);
}

// ------------------------------------------------------------------ the frame

void NetworkManager::Tick() {
    if (server_) server_->Receive();
    if (client_) {
        client_->Receive();
        if (!client_->active()) {
            lobbyMessage_ = client_->endReason();
            client_.reset();
        }
    }
}

void NetworkManager::LateTick() {
    if (server_) {
        // Real time, so a paused game still sends what changed.
        sendClock_ += engine::Time::unscaledDeltaTime();
        // With a sendInterval of 0.1, a clock at 0.13 sends and keeps 0.03, so the average rate
        // holds. A clock at 0.25 has reached twice the interval and restarts from 0.
        if (sendClock_ >= sendInterval) {
            server_->SendUpdates();
            // A long frame sends once, not once per interval it missed.
            sendClock_ = sendClock_ >= 2 * sendInterval ? 0 : sendClock_ - sendInterval;
        }
    }
    if (client_) client_->Flush();
}

void NetworkManager::DumpState(engine::DumpWriter& out) const {
    out.Set("serverActive", serverActive());
    out.Set("clientActive", clientActive());
    out.Set("listeningPort", listeningPort());
    if (server_) out.Set("players", server_->playerCount());
    if (client_) out.Set("connected", client_->ready());
}

// ------------------------------------------------------------------ the lobby

void NetworkManager::OnGui() {
    if (!showLobby || gCurrent.get() != this) return;
    if (server_ || client_)
        Status();
    else
        Lobby();
}

void NetworkManager::Lobby() {
    using engine::Gui::Button;
    using engine::Gui::Label;
    using engine::Gui::TextField;
    float w = engine::Gui::screenWidth();
    float h = engine::Gui::screenHeight();
    float x = w / 2 - 170, y = h / 2 - 120;
    // The scene dimmed behind the panel, and its controls (the pedals) with it.
    engine::GuiStyle backdrop;
    backdrop.background = {0.04f, 0.06f, 0.09f, 0.85f};
    engine::Gui::Box({0, 0, w, h}, "", backdrop);
    engine::Gui::Box({x, y, 340, 240}, "Multiplayer");
    Label({x + 15, y + 40, 80, 30}, "Name");
    lobbyName_ =
        TextField({x + 95, y + 40, 230, 30}, lobbyName_, replication::kPlayerNameCharacters);
    Label({x + 15, y + 80, 80, 30}, "Server");
    lobbyAddress_ = TextField({x + 95, y + 80, 230, 30}, lobbyAddress_, 64);
    // The result is not needed here: a failed start leaves its cause in lobbyMessage_, which the
    // label at the end draws, and after a successful one OnGui draws Status instead.
    if (Button({x + 15, y + 125, 150, 36}, "Host")) StartHost(port, lobbyName_);
    if (Button({x + 175, y + 125, 150, 36}, "Join")) {
        std::string host;
        int serverPort = 0;
        if (SplitAddress(lobbyAddress_, port, host, serverPort))
            StartClient(host, serverPort, lobbyName_);
        else
            lobbyMessage_ = "\"" + lobbyAddress_ + "\" is not an address (host or host:port)";
    }
    if (Button({x + 15, y + 170, 80, 30}, "Back")) engine::SceneManager::LoadScene(offlineScene);
    Label({x + 105, y + 170, 220, 60}, lobbyMessage_);
}

void NetworkManager::Status() {
    float w = engine::Gui::screenWidth();
    std::string line;
    if (server_)
        line = (hostPlayer_ ? "Hosting on port " : "Serving on port ") +
               std::to_string(listeningPort()) + ", " + std::to_string(server_->playerCount()) +
               (server_->playerCount() == 1 ? " player joined" : " players joined");
    else if (client_->ready())
        line = "Playing on " + client_->serverAddress();
    else
        line = "Connecting to " + client_->serverAddress() + "...";
    engine::Gui::Label({w - 400, 10, 300, 30}, line);
    // This comes last because Leave() resets the server_ and client_ that the text above is built
    // from.
    if (engine::Gui::Button({w - 90, 10, 80, 30}, "Leave")) Leave();
}

void NetworkManager::Leave() {
    // Stopping before the load means the goodbye does not depend on when this component is
    // destroyed. The StopAll in OnDestroy then finds neither role running.
    StopAll();
    engine::SceneManager::LoadScene(offlineScene);
}
