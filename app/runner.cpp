// The headless runner and the component list.
#include "app/runner.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

#include "engine/dump.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/reflect.h"
#include "engine/rendering.h"
#include "engine/scenes.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "game/GameStart.h"
#include "packages/replication/NetworkBehaviour.h"
#include "packages/replication/Server.h"
#include "platform/bullet/physics_world.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_media.h"
#include "platform/headless/input_script.h"

namespace throttle {
namespace fs = std::filesystem;
using engine::Json;

fs::path FindContentDir(const char* argv0) {
    if (const char* env = std::getenv("THROTTLE_CONTENT"); env && *env) return env;
    std::error_code ec;
    fs::path exe = fs::canonical(fs::path(argv0), ec);
    if (!ec) {
        for (fs::path p = exe.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
            if (fs::exists(p / "content" / "build.json")) return p / "content";
    }
#ifdef THROTTLE_CONTENT_DIR
    return THROTTLE_CONTENT_DIR;
#else
    return "content";
#endif
}

namespace {

// An output named on the command line: a file, or "-" for stdout.
class Output {
  public:
    bool Open(const std::string& target) {
        if (target == "-") {
            file_ = stdout;
            return true;
        }
        file_ = std::fopen(target.c_str(), "wb");
        owned_ = file_ != nullptr;
        return owned_;
    }
    ~Output() {
        if (owned_)
            std::fclose(file_);
        else if (file_)
            std::fflush(file_);
    }
    void Line(const std::string& s) {
        std::fwrite(s.data(), 1, s.size(), file_);
        std::fputc('\n', file_);
    }
    explicit operator bool() const { return file_ != nullptr; }
    void Flush() {
        if (file_) std::fflush(file_);
    }

  private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;
};

int Fail(const std::string& line) {
    std::fprintf(stderr, "throttle: %s\n", line.c_str());
    return 2;
}

// "3" is a build index, anything else a scene name.
int ResolveScene(const engine::SceneLoader& loader, const std::string& s) {
    if (!s.empty() && s.find_first_not_of("0123456789") == std::string::npos) {
        int index = -1;  // stays -1 past what an int holds ("4294967296")
        std::from_chars(s.data(), s.data() + s.size(), index);
        return index < static_cast<int>(loader.buildNames().size()) ? index : -1;
    }
    return loader.IndexOf(s);
}

Json Vec(engine::Vector3 v) {
    return Json::array({v.x, v.y, v.z});
}

Json DumpObject(const engine::SceneObject& o) {
    const engine::Transform& t = o.transform();
    engine::Quaternion q = t.rotation();
    Json obj = {{"path", o.path()},
                {"name", o.name()},
                {"tag", o.tag()},
                {"layer", o.layer()},
                {"activeSelf", o.activeSelf()},
                {"active", o.activeInHierarchy()},
                {"position", Vec(t.position())},
                {"rotation", Json::array({q.x, q.y, q.z, q.w})},
                {"euler", Vec(t.eulerAngles())},
                {"scale", Vec(t.localScale())}};
    Json comps = Json::array();
    for (auto& c : o.components()) {
        Json entry = {{"type", c->type().name()}, {"enabled", c->enabled()}};
        if (c->stopped()) entry["stopped"] = true;  // after using a missing reference
        Json fields = Json::object();
        for (auto& f : c->type().fields())
            fields[f.name] = f.write(*c);
        if (!fields.empty()) entry["fields"] = std::move(fields);
        engine::DumpWriter w(entry);
        c->DumpState(w);
        comps.push_back(std::move(entry));
    }
    obj["components"] = std::move(comps);
    return obj;
}

// The immediate-mode GUI of the last frame's paint pass, in drawing order.
Json DumpGui(const engine::GuiContext& gui) {
    Json out = Json::array();
    for (const engine::GuiRecord& g : gui.painted()) {
        const engine::Component* owner = g.owner.get();
        Json entry = {{"object", owner ? Json(owner->object().path()) : Json(nullptr)},
                      {"component", owner ? Json(owner->type().name()) : Json(nullptr)},
                      {"control", g.control},
                      {"text", g.text},
                      {"rect", Json::array({g.rect.x, g.rect.y, g.rect.width, g.rect.height})}};
        if (std::string_view(g.control) == "toggle") entry["value"] = g.value;
        out.push_back(std::move(entry));
    }
    return out;
}

Json DumpWorld(engine::Engine& eng) {
    Json scenes = Json::array(), objects = Json::array();
    engine::Scene* active = &eng.world().activeScene();
    auto addScene = [&](engine::Scene& s) {
        for (engine::SceneObject* root : s.rootObjects()) {
            auto walk = [&](auto& self, const engine::SceneObject& o) -> void {
                objects.push_back(DumpObject(o));
                for (engine::Transform* c : o.transform().children())
                    self(self, c->object());
            };
            walk(walk, *root);
        }
    };
    for (engine::Scene* s : eng.world().openScenes()) {
        scenes.push_back(
            {{"name", s->name()}, {"buildIndex", s->buildIndex()}, {"active", s == active}});
        addScene(*s);
    }
    addScene(eng.world().persistentScene());
    return {{"frame", engine::Time::frameCount()},
            {"time", engine::Time::time()},
            {"timeScale", engine::Time::timeScale()},
            {"qualityLevel", engine::QualitySettings::GetQualityLevel()},
            {"scenes", std::move(scenes)},
            {"objects", std::move(objects)},
            {"gui", DumpGui(eng.ui().gui())}};
}

// SIGINT and SIGTERM end a real-time run at the end of its frame.
volatile std::sig_atomic_t gStop = 0;

class StopSignals {
  public:
    explicit StopSignals(bool install) : installed_(install) {
        if (!install) return;
        gStop = 0;
        previousInt_ = std::signal(SIGINT, [](int) { gStop = 1; });
        previousTerm_ = std::signal(SIGTERM, [](int) { gStop = 1; });
    }
    ~StopSignals() {
        if (!installed_) return;
        std::signal(SIGINT, previousInt_);
        std::signal(SIGTERM, previousTerm_);
    }
    bool stopped() const { return installed_ && gStop; }

  private:
    bool installed_;
    void (*previousInt_)(int) = SIG_DFL;
    void (*previousTerm_)(int) = SIG_DFL;
};

// Keeps headless frames to the wall clock: each frame waits for its due time. A run that
// falls more than a second behind (a stopped process, a slow machine) starts afresh instead
// of racing to catch up.
class WallClock {
  public:
    explicit WallClock(double dt) : dt_(std::chrono::duration<double>(dt)) {}
    void Wait() {
        due_ += std::chrono::duration_cast<Clock::duration>(dt_);
        Clock::time_point now = Clock::now();
        if (now - due_ > std::chrono::seconds(1)) due_ = now;
        std::this_thread::sleep_until(due_);
    }

  private:
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double> dt_;
    Clock::time_point due_ = Clock::now();
};

// A dedicated server's status for whoever watches over it, replaced whole every second so
// a reader never sees half a file.
class StatusFile {
  public:
    explicit StatusFile(fs::path file) : file_(std::move(file)) {}
    void Update(int64_t frame, const char* state) {
        if (file_.empty()) return;
        auto now = std::chrono::steady_clock::now();
        if (frame > 1 && now - last_ < std::chrono::seconds(1) && std::string(state) == "running")
            return;
        last_ = now;
        NetworkManager* m = NetworkManager::current();
        Json status = {{"state", state},
                       {"frame", frame},
                       {"uptimeSeconds", engine::Time::unscaledTime()},
                       {"port", m ? m->listeningPort() : 0},
                       {"players", m && m->server() ? m->server()->playerCount() : 0},
                       {"maxPlayers", m ? m->maxConnections : 0}};
        fs::path temp = file_;
        temp += ".tmp";
        if (std::FILE* f = std::fopen(temp.c_str(), "wb")) {
            std::string text = status.dump() + "\n";
            bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
            written = std::fclose(f) == 0 && written;
            std::error_code ec;
            if (written) fs::rename(temp, file_, ec);
        }
    }

  private:
    fs::path file_;
    std::chrono::steady_clock::time_point last_;
};

// After the first frame of a dedicated server: is it serving? The reason when it is not.
std::string ServerProblem(const std::string& sceneName) {
    NetworkManager* m = NetworkManager::current();
    if (!m) return "the scene \"" + sceneName + "\" has no NetworkManager";
    if (!m->serverActive()) return "the server cannot start (see the line above)";
    return "";
}

}  // namespace

int RunHeadless(const RunOptions& o, FrameDriver* driver) {
    engine::InputScript script;
    if (!o.input.empty()) {
        std::string error;
        if (!script.Load(o.input, error)) return Fail(error);
    }
    Output trace, dump;
    if (!o.trace.empty() && !trace.Open(o.trace))
        return Fail("cannot write the trace to " + o.trace);
    if (!o.dump.empty() && !dump.Open(o.dump)) return Fail("cannot write the dump to " + o.dump);

    engine::Random::Seed(o.seed);
    engine::EngineConfig config;
    config.contentDir = o.contentDir;
    config.settingsFile = o.settingsFile;
    config.screenWidth = o.width;
    config.screenHeight = o.height;
    config.screenDpi = o.dpi;
    engine::HeadlessMedia media;     // outlives the engine
    media.audio.keepEvents = false;  // nothing here reads them
    engine::Engine eng(config);
    if (!driver) media.Install(eng);  // a window brings its own renderer and sound
    engine::bullet::PhysicsWorld physics;

    int traceId = 0, logId = 0;
    if (trace) {
        traceId = engine::Trace::Listen([&](std::string_view event, const Json& fields) {
            Json line = {{"frame", engine::Time::frameCount()},
                         {"time", engine::Time::time()},
                         {"event", event}};
            line.update(fields);
            trace.Line(line.dump());
        });
        logId = engine::Log::AttachSink([](engine::LogLevel level, std::string_view text) {
            engine::Trace::Emit(
                "log",
                {{"level", level == engine::LogLevel::Error ? "error" : "info"}, {"text", text}});
        });
    }
    struct Detach {
        int t, l;
        ~Detach() {
            if (t) engine::Trace::Unlisten(t);
            if (l) engine::Log::DetachSink(l);
        }
    } detach{traceId, logId};
    // A window's start (which GL, whether there is sound) is in the trace too.
    if (driver && !driver->Attach(eng)) return 2;
    StartGame();
    // Scripted clicks by object path land on the middle of that object's widget.
    engine::InputScript::SetWidgetLocator(
        [&eng](engine::SceneObject& o) { return eng.ui().Locate(o); });
    struct ForgetLocator {
        ~ForgetLocator() { engine::InputScript::SetWidgetLocator(nullptr); }
    } forgetLocator;

    if (std::string error; !script.CheckAxes(eng.input(), error)) return Fail(error);
    if (!eng.loader().LoadBuildList()) return Fail("the build list cannot be read");
    NetworkManager::SetLaunch(o.network);
    engine::Scene* first = nullptr;
    if (!o.sceneFile.empty()) {
        // One line for a file that is not there; the loader's own lines say what is wrong
        // with one that is.
        if (std::error_code ec; !fs::exists(o.sceneFile, ec))
            return Fail("there is no scene file " + o.sceneFile.string());
        const std::string& target = o.as.empty() ? o.scene : o.as;
        if (target.empty()) {
            first = eng.loader().LoadFileNow(o.sceneFile, o.sceneFile.stem().string(), -1,
                                             engine::LoadMode::Single);
        } else {
            int index = ResolveScene(eng.loader(), target);
            if (index < 0) return Fail("there is no scene \"" + target + "\" in the build list");
            eng.loader().OverrideScene(index, o.sceneFile);
            first = eng.loader().LoadNow(index, engine::LoadMode::Single);
        }
        if (!first) return Fail("the scene file " + o.sceneFile.string() + " cannot be loaded");
    } else {
        int index =
            o.scene.empty() ? eng.loader().startIndex() : ResolveScene(eng.loader(), o.scene);
        if (index < 0) return Fail("there is no scene \"" + o.scene + "\" in the build list");
        first = eng.loader().LoadNow(index, engine::LoadMode::Single);
        if (!first)
            return Fail("the scene \"" + eng.loader().buildNames()[index] + "\" cannot be loaded");
    }

    const std::string firstName = first->name();
    bool server = o.network.mode == replication::Launch::Mode::Server;
    StopSignals signals(o.realTime && !driver);
    WallClock clock(o.dt);
    StatusFile status(server ? o.statusFile : fs::path());
    bool endless = (driver || o.realTime) && o.frames == 0;
    int64_t frame = 1;
    bool dumped = false;
    for (; endless || frame <= o.frames; ++frame) {
        script.Apply(frame, eng.input());
        if (!driver)
            eng.Frame(static_cast<float>(o.dt));
        else if (!driver->RunFrame(eng, frame))
            break;
        if (server && frame == 1)
            if (std::string problem = ServerProblem(firstName); !problem.empty())
                return Fail(problem);
        status.Update(frame, "running");
        if (dump && frame == o.dumpFrame) {
            dump.Line(DumpWorld(eng).dump(2));
            dump.Flush();
            dumped = true;
        }
        if (eng.quitRequested() || signals.stopped()) break;
        if (o.realTime && !driver) {
            trace.Flush();  // others watch a live run's trace (a server's port, its joins)
            clock.Wait();
        }
    }
    status.Update(frame, "stopped");
    if (dump && !dumped) dump.Line(DumpWorld(eng).dump(2));
    return 0;
}

std::string ParseNetworkOptions(bool server, bool host, const std::string& connect, int port,
                                RunOptions& o) {
    using Mode = replication::Launch::Mode;
    replication::Launch& n = o.network;
    n.mode = server             ? Mode::Server
             : host             ? Mode::Host
             : !connect.empty() ? Mode::Client
                                : Mode::Offline;
    if (n.mode == Mode::Offline) {
        if (port >= 0) return "--port goes with --server or --host";
        if (!n.playerName.empty()) return "--name goes with --host or --connect";
        if (!o.statusFile.empty()) return "--status-file goes with --server";
        return "";
    }
    if (n.mode == Mode::Server && !n.playerName.empty())
        return "--name goes with --host or --connect (a dedicated server has no player)";
    if (n.mode != Mode::Server && !o.statusFile.empty()) return "--status-file goes with --server";
    if (n.mode == Mode::Client) {
        if (port >= 0) return "--connect takes the port: --connect HOST:PORT";
        size_t colon = connect.rfind(':');
        n.address = connect.substr(0, colon);
        n.port = -1;
        if (colon != std::string::npos) {
            std::string digits = connect.substr(colon + 1);
            bool number = !digits.empty() && digits.size() <= 5 &&
                          digits.find_first_not_of("0123456789") == std::string::npos;
            n.port = number ? std::atoi(digits.c_str()) : 0;
            if (n.port < 1 || n.port > 65535)
                return "--connect " + connect + ": the port must be 1 to 65535";
        }
        if (n.address.empty()) return "--connect needs a host: --connect HOST[:PORT]";
    } else {
        n.port = port;
    }
    if (o.scene.empty() && o.sceneFile.empty()) o.scene = kNetworkedScene;
    return "";
}

void ListComponents() {
    // A throwaway engine, so default-constructed components can be read back.
    for (const engine::TypeInfo* t : engine::Registry::Get().All()) {
        std::cout << t->name() << '\n';
        std::unique_ptr<engine::Component> c = t->Create();
        for (auto& f : t->fields()) {
            std::cout << "    " << f.name << ": " << f.typeName;
            if (f.range) std::cout << " (" << engine::detail::RangeText(*f.range) << ")";
            std::cout << " = " << f.write(*c).dump();
            if (f.required) std::cout << " (required)";
            if (!f.doc.empty()) std::cout << "    # " << f.doc;
            std::cout << '\n';
        }
        for (auto& m : t->methods())
            std::cout << "    " << m.name << "(" << m.argType << ")\n";
    }
}

}  // namespace throttle
