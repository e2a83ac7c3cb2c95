// The headless runner and the component list.
#include "app/runner.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "engine/dump.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/reflect.h"
#include "engine/scenes.h"
#include "engine/time.h"
#include "engine/trace.h"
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
        int index = std::atoi(s.c_str());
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
            {"scenes", std::move(scenes)},
            {"objects", std::move(objects)}};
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
    engine::HeadlessMedia media;  // outlives the engine
    engine::Engine eng(config);
    if (!driver) media.Install(eng);  // a window brings its own renderer and sound
    engine::bullet::PhysicsWorld physics;
    if (driver && !driver->Attach(eng)) return 2;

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
    // Scripted clicks by object path land on the middle of that object's widget.
    engine::InputScript::SetWidgetLocator(
        [&eng](engine::SceneObject& o) { return eng.ui().Locate(o); });
    struct ForgetLocator {
        ~ForgetLocator() { engine::InputScript::SetWidgetLocator(nullptr); }
    } forgetLocator;

    if (!eng.loader().LoadBuildList()) return Fail("the build list cannot be read");
    engine::Scene* first = nullptr;
    if (!o.sceneFile.empty()) {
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

    for (int64_t frame = 1; (driver && o.frames == 0) || frame <= o.frames; ++frame) {
        script.Apply(frame, eng.input());
        if (!driver)
            eng.Frame(static_cast<float>(o.dt));
        else if (!driver->RunFrame(eng, frame))
            break;
        if (eng.quitRequested()) break;
    }
    if (dump) dump.Line(DumpWorld(eng).dump(2));
    return 0;
}

void ListComponents() {
    // A throwaway engine, so default-constructed components can be read back.
    for (const engine::TypeInfo* t : engine::Registry::Get().All()) {
        std::cout << t->name() << '\n';
        std::unique_ptr<engine::Component> c = t->Create();
        for (auto& f : t->fields()) {
            std::cout << "    " << f.name << ": " << f.typeName << " = " << f.write(*c).dump();
            if (!f.doc.empty()) std::cout << "    # " << f.doc;
            std::cout << '\n';
        }
        for (auto& m : t->methods())
            std::cout << "    " << m.name << "(" << m.argType << ")\n";
    }
}

}  // namespace throttle
