// The headless runner and the component list.
#include "app/runner.h"

#include "app/outputs.h"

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
#include "platform/core/file_write.h"
#include "platform/headless/headless_media.h"
#include "platform/headless/input_script.h"

namespace throttle {
namespace fs = std::filesystem;
using engine::Json;

// Tries the environment variable, then the folders above the executable, then a path fixed at
// build time or, failing that, "content" relative to the working directory. An empty variable
// counts as unset. The last two results are returned without checking that they exist.
fs::path FindContentDir(const char* argv0) {
    if (const char* env = std::getenv("THROTTLE_CONTENT"); env && *env) return env;
    std::error_code ec;
    // Resolving links makes the search start from the real executable. A bare command name found
    // through PATH usually does not resolve from the working directory; the error code then skips
    // the search instead of throwing.
    fs::path exe = fs::canonical(fs::path(argv0), ec);
    if (!ec) {
        // Climbs one parent at a time: for /src/build/app/throttle it looks in /src/build/app,
        // /src/build and /src. The root folder itself is not tried. Asking for build.json keeps an
        // unrelated folder named content from matching.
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

int Fail(const std::string& line) {
    std::fprintf(stderr, "throttle: %s\n", engine::EscapeText(line).c_str());
    return 2;
}

// "3" is a build index, anything else a scene name.
int ResolveScene(const engine::SceneLoader& loader, const std::string& s) {
    // A scene whose name consists of digits alone can be reached only by its index.
    if (!s.empty() && s.find_first_not_of("0123456789") == std::string::npos) {
        int index = -1;  // stays -1 past what an int holds ("4294967296")
        std::from_chars(s.data(), s.data() + s.size(), index);
        // An index past the end also gives -1: with five scenes, "4" is the last one accepted.
        // Callers treat a negative result as "no such scene".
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
        // Written only when true, so its absence means the component is running normally.
        if (c->stopped()) entry["stopped"] = true;  // after using a missing reference
        Json fields = Json::object();
        // Values come from the same reflected field writers that ListComponents uses, so a newly
        // reflected field appears in both without a change here.
        for (auto& f : c->type().fields())
            fields[f.name] = f.write(*c);
        if (!fields.empty()) entry["fields"] = std::move(fields);
        // The writer is built on the entry, so DumpState must run before the entry is moved into
        // the list.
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
        // The owner may be gone by the time of the dump; its control is still listed, with null
        // for object and component.
        const engine::Component* owner = g.owner.get();
        Json entry = {{"object", owner ? Json(owner->object().path()) : Json(nullptr)},
                      {"component", owner ? Json(owner->type().name()) : Json(nullptr)},
                      {"control", g.control},
                      {"text", g.text},
                      {"rect", Json::array({g.rect.x, g.rect.y, g.rect.width, g.rect.height})}};
        // Compared as text, not by address. Other controls get no value key.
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
            // A lambda cannot call itself by name, so it receives itself as an argument. Parents
            // are written before their children, and inactive objects are not filtered out.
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
    // The persistent scene's objects join the same list after those of the open scenes, but it
    // gets no entry under "scenes".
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
    // Once a stop has come, the handlers stay: a second signal during the shutdown (a
    // service manager repeating itself) must not kill the process halfway through it.
    ~StopSignals() {
        if (!installed_ || gStop) return;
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
        // The due time advances by whole steps and is not measured from the present, so small
        // oversleeps do not add up. At 1/60 s the frames are due near 16.7, 33.3 and 50 ms; one
        // that finishes at 20 ms does not wait, and the next is still due at 33.3 ms.
        due_ += std::chrono::duration_cast<Clock::duration>(dt_);
        Clock::time_point now = Clock::now();
        if (now - due_ > std::chrono::seconds(1)) due_ = now;
        std::this_thread::sleep_until(due_);
    }

  private:
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double> dt_;
    // Time counts from construction, which RunHeadless puts after the scene load, so a slow load
    // is not taken for falling behind.
    Clock::time_point due_ = Clock::now();
};

// A dedicated server's status for whoever watches over it, replaced whole every second so
// a reader never sees half a file (a temporary file of its own, renamed over it). A write
// that fails is one error line, and one more when writing works again.
class StatusFile {
  public:
    explicit StatusFile(fs::path file) : file_(std::move(file)) {}
    // False when this write failed.
    bool Update(int64_t frame, const char* state) {
        if (file_.empty()) return true;
        auto now = std::chrono::steady_clock::now();
        if (frame > 1 && now - last_ < std::chrono::seconds(1) && std::string(state) == "running")
            return true;
        last_ = now;
        NetworkManager* m = NetworkManager::current();
        Json status = {{"state", state},
                       {"frame", frame},
                       {"uptimeSeconds", engine::Time::unscaledTime()},
                       {"port", m ? m->listeningPort() : 0},
                       {"players", m && m->server() ? m->server()->playerCount() : 0},
                       {"maxPlayers", m ? m->maxConnections : 0}};
        std::string error;
        bool ok = engine::ReplaceFile(file_, status.dump() + "\n", error);
        if (!ok && !failing_)
            engine::Log::Error("the status file {} cannot be written: {}", file_.string(), error);
        else if (ok && failing_)
            engine::Log::Info("the status file {} is written again", file_.string());
        failing_ = !ok;
        return ok;
    }

  private:
    fs::path file_;
    std::chrono::steady_clock::time_point last_;
    bool failing_ = false;
};

// After the first frame of a dedicated server: is it serving? The reason when it is not.
std::string ServerProblem(const std::string& sceneName) {
    // Asked only after a frame has run, since the scene's manager takes up its role when it
    // starts, not while the scene is loading.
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
    StreamOutput trace;
    if (std::string error; !o.trace.empty() && !trace.Open(o.trace, error))
        return Fail("cannot write the trace to " + o.trace + ": " + error);
    const bool dump = !o.dump.empty();
    if (std::string error; dump && !CanWriteOutput(o.dump, error))
        return Fail("cannot write the dump to " + o.dump + ": " + error);

    engine::Random::Seed(o.seed);
    engine::EngineConfig config;
    config.contentDir = o.contentDir;
    config.settingsFile = o.settingsFile;
    config.screenWidth = o.width;
    config.screenHeight = o.height;
    config.screenDpi = o.dpi;
    config.touchScreen = o.touch;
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
            trace.Line(engine::Trace::JsonText(line));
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
    if (!eng.loader().LoadBuildList()) return 2;  // its one line says what is wrong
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
    // The dump after the trace so far, on stdout as in a file.
    auto writeDump = [&] {
        trace.Flush();
        std::string error;
        if (WriteOutput(o.dump, engine::Trace::JsonText(DumpWorld(eng), 2) + "\n", error))
            return true;
        Fail(error);
        return false;
    };
    for (; endless || frame <= o.frames; ++frame) {
        script.Apply(frame, eng.input());
        if (!driver)
            eng.Frame(static_cast<float>(o.dt));
        else if (!driver->RunFrame(eng, frame))
            break;
        if (server && frame == 1)
            if (std::string problem = ServerProblem(firstName); !problem.empty())
                return Fail(problem);
        if (!status.Update(frame, "running") && frame == 1) return 2;  // its line says why
        if (dump && frame == o.dumpFrame) {
            dumped = writeDump();
            if (!dumped) return 2;
        }
        if (eng.quitRequested() || signals.stopped()) break;
        if (o.realTime && !driver) {
            trace.Flush();  // others watch a live run's trace (a server's port, its joins)
            clock.Wait();
        }
    }
    bool statusWritten = status.Update(frame, "stopped");
    if (dump && !dumped && !writeDump()) return 2;
    if (std::string error; !trace.Finish(error)) return Fail(error);
    return statusWritten ? 0 : 2;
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
