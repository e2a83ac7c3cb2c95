// Reading scene and prefab files into scenes, and the scene load requests of the frame.
#include "platform/core/scene_loader.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <set>

#include "engine/log.h"
#include "engine/trace.h"
#include "engine/ui.h"
#include "platform/core/content_file.h"
#include "platform/core/engine.h"
#include "platform/core/font.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

// Turns JSON scene and prefab files into objects in the world. A Builder works in two passes: it
// creates the objects and queues their field values, then writes the fields, so a reference may
// name an object further down the file. Problems are collected rather than thrown, and one is
// enough for the staged scene to be closed again. SceneLoader wraps this for scenes, where Build
// makes the staged scene and Finish swaps it in, and for prefab instances made while the game
// runs. Queued loads and unloads take effect in ApplyRequests.
const std::set<std::string> kObjectKeys = {"name",     "tag",      "layer",     "active",
                                           "position", "rotation", "scale",     "components",
                                           "children", "prefab",   "overrides", "comment"};
const std::set<std::string> kSceneKeys = {"objects", "environment", "comment"};

std::string Join(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

// What one load has made so far, shared by the builders of a scene and of the prefab
// instances inside it.
struct LoadBudget {
    // Counts objects across the scene and the prefab instances in it, since nested builders share
    // this one budget.
    int objects = 0;
    bool exhausted = false;
    // Holds normalized paths, so that two spellings of one file compare equal.
    std::vector<std::string> prefabChain;  // the prefabs being built, outermost first
};

// Builds objects from JSON into one scene. Fields are read once every object of the file
// exists (in file order, so a later write of a field wins), and object paths are looked up
// right there: no pointer into a field outlives the write that made it. A prefab instance
// gets a builder of its own, with paths from its root.
class Builder final : public FieldContext {
  public:
    // The world, scene, prefab map and budget are held by reference and must outlive the builder.
    Builder(World& world, Scene& scene, std::string file, std::map<std::string, Json>& prefabs,
            LoadBudget& budget, int baseDepth)
        : world_(world),
          scene_(scene),
          file_(std::move(file)),
          prefabs_(prefabs),
          budget_(budget),
          baseDepth_(baseDepth) {}

    // Records the problem and returns, so the build goes on and one load can report many mistakes.
    // The line takes its place from where_, so code must set where_ before it can fail.
    void Fail(std::string message) override {
        errors_.push_back(
            fmt::format("{}: {}: {}", file_, where_.empty() ? "scene" : where_, message));
    }
    void ResolveObject(std::string path, std::function<void(SceneObject*)> bind) override {
        // Works because fields are read after the objects have been registered. Paths count from
        // the root of this builder's file, and bind is not called when the path is unknown.
        auto it = paths_.find(path);
        if (it == paths_.end()) return Fail("no object at \"" + path + "\"");
        bind(it->second);
    }

    std::vector<std::string>& errors() { return errors_; }

    void BuildRoots(const Json& objects) {
        if (!objects.is_array()) return Fail("\"objects\" must be a list of objects");
        for (const Json& o : objects)
            BuildObject(o, nullptr, "", baseDepth_ + 1);
    }

    // Creates the object described by `o` (and its children) under `parent`, at `depth`.
    SceneObject* BuildObject(const Json& o, Transform* parent, const std::string& parentPath,
                             int depth) {
        // A bad entry returns null and drops its children with it, while its siblings are still
        // built so that their errors show up as well.
        if (!o.is_object()) {
            where_ = parentPath.empty() ? "objects" : "object \"" + parentPath + "\"";
            Fail("each object is a JSON object");
            return nullptr;
        }
        std::string name =
            o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>() : "";
        // The "?" gives an object without a name a readable place in the error lines that follow.
        std::string path = Join(parentPath, name.empty() ? "?" : name);
        where_ = "object \"" + path + "\"";
        for (auto& [key, value] : o.items())
            if (!kObjectKeys.count(key)) Fail("unknown key \"" + key + "\"");
        if (name.empty()) {
            Fail("needs a \"name\" (a non-empty string)");
            return nullptr;
        }
        // Slashes separate the parts of object paths, so a name holding one could not be looked
        // up.
        if (name.find('/') != std::string::npos) Fail("names cannot hold '/'");
        if (depth > kMaxObjectDepth) {
            Fail(fmt::format("objects nest deeper than {} levels", kMaxObjectDepth));
            return nullptr;
        }

        SceneObject* obj = nullptr;
        // The prefab's inner builder creates and counts the instance root, so the budget is
        // charged here just for plain objects.
        if (o.contains("prefab")) {
            obj = BuildPrefabInstance(o, parent, path, depth);
            if (!obj) return nullptr;
        } else {
            if (!TakeFromBudget()) return nullptr;
            obj = &world_.CreateObject(name, scene_, parent);
        }
        Register(path, obj);
        // Runs after the prefab has been built, so a tag, layer or pose given on the instance
        // replaces the prefab's own.
        ApplyObjectKeys(o, *obj, path);
        if (o.contains("components")) BuildComponents(o["components"], *obj, path);
        if (o.contains("children")) {
            if (!o["children"].is_array()) {
                where_ = "object \"" + path + "\"";
                Fail("\"children\" must be a list of objects");
            } else {
                for (const Json& c : o["children"])
                    BuildObject(c, &obj->transform(), path, depth + 1);
            }
        }
        // Comes last because an override may address an object or component that this entry itself
        // added under the instance.
        if (o.contains("overrides")) ApplyOverrides(o["overrides"], *obj, path);
        return obj;
    }

    // Reads every field value of the file, in order, now that all objects exist.
    void ReadAllFields() {
        // Writes run in queue order. An override is queued after the components of its entry, and
        // a prefab's own fields were already written by its inner builder, so the override has the
        // last word.
        for (const FieldWrite& w : writes_) {
            where_ = w.where;
            w.field->read(*w.component, *w.value, *this);
        }
        // The entries point into the document, so none are kept once they have been used.
        writes_.clear();
    }

    const std::map<std::string, SceneObject*>& paths() const { return paths_; }

  private:
    // Ties a value to its component, along with the place text for errors, because where_ has
    // moved on by the time the value is read.
    struct FieldWrite {
        Component* component;
        const FieldInfo* field;
        const Json* value;  // inside the file's document, which outlives the builder
        std::string where;
    };

    // The first object over the limit reports the error and sets exhausted; later ones are refused
    // silently, so a huge file gives one line and not thousands.
    bool TakeFromBudget() {
        if (budget_.exhausted) return false;
        if (++budget_.objects <= kMaxObjectsPerLoad) return true;
        budget_.exhausted = true;
        Fail(fmt::format("one load makes at most {} objects; the rest are left out",
                         kMaxObjectsPerLoad));
        return false;
    }

    void Register(const std::string& path, SceneObject* obj) {
        // The first object keeps the path when two share it. The clash is an error, as a reference
        // to that path would be ambiguous.
        if (!paths_.emplace(path, obj).second) {
            where_ = "object \"" + path + "\"";
            Fail("another object has the same path; give siblings different names");
        }
    }

    // Reads the pose value `key` of `o` into `out` when it is there and every number in it
    // lies in `range`; otherwise one error line, and `out` keeps its value.
    template <class V>
    void ReadPose(const Json& o, const char* key, V& out, NumberRange range) {
        if (!o.contains(key)) return;
        // A copy, because where_ is extended for the messages below and has to be put back
        // afterwards.
        const std::string base = where_;
        where_ += std::string(", \"") + key + "\"";
        const Json& j = o[key];
        // Passes errors on to this builder while noting that one happened, so a value that could
        // not be read does not get a second, range error.
        detail::FailWatch watch(*this);
        // The codec reads into a copy, so a value outside the range does not reach out.
        V value = out;
        FieldCodec<V>::Read(value, j, watch);
        // Read, so every number in it is one: each must lie in the range too.
        if (!watch.failed && !detail::NumbersWithin(j, range))
            Fail("expected every number in it from " + detail::RangeText(range));
        else if (!watch.failed)
            out = value;
        where_ = base;
    }

    void ApplyObjectKeys(const Json& o, SceneObject& obj, const std::string& path) {
        std::string base = "object \"" + path + "\"";
        where_ = base;
        if (o.contains("tag")) {
            if (o["tag"].is_string())
                obj.SetTag(o["tag"].get<std::string>());
            else
                Fail("\"tag\" must be a string");
        }
        if (o.contains("layer")) {
            const Json& l = o["layer"];
            // Stays -1 when the value is neither a known name nor a whole number that fits, which
            // the range check below turns into one error.
            int layer = -1;
            if (l.is_string())
                layer = Layers::NameToIndex(l.get<std::string>());
            else if (!detail::JsonAs(l, layer))
                layer = -1;
            if (layer < 0 || layer >= Layers::kCount)
                Fail("\"layer\" must be a layer name or 0..31");
            else
                obj.SetLayer(layer);
        }
        Transform& t = obj.transform();
        // Starts from the current pose, so a key that is missing or bad leaves that part as it is.
        // For a prefab instance that is the pose of the prefab's root.
        Vector3 p = t.localPosition(), s = t.localScale();
        Quaternion r = t.localRotation();
        ReadPose(o, "position", p, kPositionRange);
        ReadPose(o, "scale", s, kScaleRange);
        ReadPose(o, "rotation", r, kRotationRange);
        t.SetLocalPosition(p);
        t.SetLocalRotation(r);
        t.SetLocalScale(s);
        if (o.contains("active")) {
            if (o["active"].is_boolean())
                world_.SetActive(obj, o["active"].get<bool>());
            else
                Fail("\"active\" must be true or false");
        }
    }

    void BuildComponents(const Json& list, SceneObject& obj, const std::string& path) {
        where_ = "object \"" + path + "\"";
        if (!list.is_array()) return Fail("\"components\" must be a list");
        for (const Json& c : list) {
            // Reset on each turn, since ReadFields leaves where_ naming the previous component.
            where_ = "object \"" + path + "\"";
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                Fail("each component is an object with a \"type\"");
                continue;
            }
            std::string type = c["type"].get<std::string>();
            const TypeInfo* info = Registry::Get().Find(type);
            if (!info) {
                Fail("\"" + type + "\" is not a component type (see --list-components)");
                continue;
            }
            // Attached before its fields are read; the values are merely queued here and arrive in
            // ReadAllFields.
            Component& comp = world_.Attach(obj, info->Create(), info, info->hookTable());
            ReadFields(c, comp, path, {"type"});
        }
    }

    // Checks the keys of a component entry and queues its field values (ReadAllFields).
    void ReadFields(const Json& c, Component& comp, const std::string& path,
                    std::set<std::string> skip) {
        const TypeInfo& info = comp.type();
        std::string base = "object \"" + path + "\", component \"" + info.name() + "\"";
        // Unknown keys are errors, so a misspelt field name stops the load instead of being
        // ignored.
        for (auto& [key, value] : c.items()) {
            where_ = base;
            if (skip.count(key) || key == "comment") continue;
            // Applied at once and not queued, because it is a state of the component and not one
            // of its type's fields.
            if (key == "enabled") {
                if (value.is_boolean())
                    world_.SetEnabled(comp, value.get<bool>());
                else
                    Fail("\"enabled\" must be true or false");
                continue;
            }
            const FieldInfo* f = info.FindField(key);
            if (!f) {
                Fail("no field \"" + key + "\"");
                continue;
            }
            // Stores the address of the value inside the document, not a copy, so the document
            // must stay unchanged until ReadAllFields has run.
            writes_.push_back({&comp, f, &value, base + ", field \"" + key + "\""});
        }
    }

    SceneObject* BuildPrefabInstance(const Json& o, Transform* parent, const std::string& path,
                                     int depth) {
        if (!o["prefab"].is_string()) {
            Fail("\"prefab\" must be a path under content/");
            return nullptr;
        }
        std::string rel = o["prefab"].get<std::string>();
        // Normalized for the cycle check, so a/../b.json and b.json count as the same prefab.
        std::string key = fs::path(rel).lexically_normal().string();
        auto& chain = budget_.prefabChain;
        // The chain holds the prefabs being built right now, so meeting one again means endless
        // nesting. If a.json holds b.json and b.json holds a.json, the message shows a.json >
        // b.json > a.json. Using a prefab twice side by side is fine, as it has left the chain by
        // then.
        if (std::find(chain.begin(), chain.end(), key) != chain.end()) {
            std::string through;
            for (const std::string& p : chain)
                through += (through.empty() ? "" : " > ") + p;
            Fail(fmt::format("prefab \"{}\" holds itself ({} > {})", rel, through, key));
            return nullptr;
        }
        if (static_cast<int>(chain.size()) >= kMaxPrefabNesting) {
            Fail(fmt::format("prefabs hold prefabs more than {} deep", kMaxPrefabNesting));
            return nullptr;
        }
        // Nested prefabs may add to the cache while this document is in use. The cache is a
        // std::map, whose elements stay in place on insertion, so the pointer holds.
        const Json* doc = LoadPrefab(rel);
        if (!doc) return nullptr;
        const Json& objects = (*doc)["objects"];
        chain.push_back(key);
        // The inner builder has its own paths and errors but shares the cache and the budget. The
        // prefab root takes the depth of the instance entry, so wrapping objects in a prefab adds
        // no level of nesting.
        Builder inner(world_, scene_, (fs::path("content") / rel).string(), prefabs_, budget_,
                      depth - 1);
        SceneObject* root = inner.BuildObject(objects[0], parent, "", depth);
        // Must run before the instance is renamed and overridden: references in the prefab use
        // paths from the prefab's own root, and its values must be in place before the outer
        // file's overrides are written.
        inner.ReadAllFields();
        chain.pop_back();
        // Copied out even if the root failed, as these lines give the reason.
        for (auto& e : inner.errors())
            errors_.push_back(e);
        if (!root) return nullptr;
        // The instance takes the name from the outer entry, which BuildObject has already checked
        // to be a non-empty string.
        root->SetName(o["name"].get<std::string>());
        // The instance's inner objects are reachable from this file under its name.
        std::string rootName = objects[0]["name"].get<std::string>();
        // Swaps the prefab root's name for the instance path. With root Gun and instance path
        // Player/MainGun, Gun/Barrel drops its first three characters and becomes
        // Player/MainGun/Barrel. The root is skipped because BuildObject registers it on return.
        for (auto& [p, obj] : inner.paths()) {
            if (obj == root) continue;
            Register(path + p.substr(rootName.size()), obj);
        }
        // Register may have changed where_, and the caller goes on reporting under this object.
        where_ = "object \"" + path + "\"";
        return root;
    }

    // Reads a prefab once and then serves it from the map. A file gets in after its path and shape
    // have been checked, so callers may rely on "objects" holding exactly one entry. Failures are
    // not stored, and a later use tries the file again.
    const Json* LoadPrefab(const std::string& rel) {
        auto it = prefabs_.find(rel);
        if (it == prefabs_.end()) {
            if (std::string problem = ContentPathProblem(rel); !problem.empty()) {
                Fail("prefab paths stay inside content/: \"" + rel + "\" is " + problem);
                return nullptr;
            }
            ParsedFile f = ReadJsonFile(fs::path(Application::contentPath()) / rel);
            if (!f.error.empty()) {
                Fail("prefab " + f.error);
                return nullptr;
            }
            // The conditional yields a temporary copy that the reference keeps alive, so moving
            // the document into the cache below does not disturb it.
            const Json& objs = f.doc.contains("objects") ? f.doc["objects"] : Json();
            if (!objs.is_array() || objs.size() != 1) {
                Fail("prefab \"" + rel + "\" must hold exactly one root object");
                return nullptr;
            }
            it = prefabs_.emplace(rel, std::move(f.doc)).first;
        }
        return &it->second;
    }

    void ApplyOverrides(const Json& list, SceneObject& root, const std::string& path) {
        where_ = "object \"" + path + "\"";
        if (!list.is_array()) return Fail("\"overrides\" must be a list");
        for (const Json& ov : list) {
            where_ = "object \"" + path + "\", overrides";
            if (!ov.is_object() || !ov.contains("type") || !ov["type"].is_string()) {
                Fail("each override has a \"type\" (and a \"path\" below the instance)");
                continue;
            }
            std::string sub =
                ov.contains("path") && ov["path"].is_string() ? ov["path"].get<std::string>() : "";
            // The path counts from the instance root and uses the names inside the prefab; without
            // one, the override applies to the root itself.
            Transform* t = sub.empty() ? &root.transform() : root.transform().Find(sub);
            if (!t) {
                Fail("no object \"" + sub + "\" in the instance");
                continue;
            }
            std::string type = ov["type"].get<std::string>();
            Component* target = nullptr;
            // Picks the first component of the type, so a second one of the same type on that
            // object cannot be overridden.
            for (auto& c : t->object().components())
                if (c->type().name() == type) {
                    target = c.get();
                    break;
                }
            if (!target) {
                Fail("\"" + Join(path, sub) + "\" has no component \"" + type + "\"");
                continue;
            }
            // The keys that select the target are skipped, and the others are treated like those
            // of a component entry.
            ReadFields(ov, *target, Join(path, sub), {"type", "path"});
        }
    }

    World& world_;
    Scene& scene_;
    std::string file_;
    std::map<std::string, Json>& prefabs_;
    LoadBudget& budget_;
    int baseDepth_;  // the depth of the object this file's roots hang under
    std::string where_;
    std::vector<std::string> errors_;
    std::vector<FieldWrite> writes_;
    std::map<std::string, SceneObject*> paths_;
};

}  // namespace

// ----------------------------------------------------------------- the loader

SceneLoader::SceneLoader(Engine& engine) : engine_(engine) {}
SceneLoader::~SceneLoader() {
    // Lets reads still in progress end before the loader's state goes away.
    for (auto& r : running_)
        if (r.parse.valid()) r.parse.wait();
}

// Returns false, with an error logged, when the list cannot be used. A bad entry ends the loop
// early, leaving just the entries before it in the lists, so the caller must not go on after
// false.
bool SceneLoader::LoadBuildList() {
    fs::path file = engine_.config().contentDir / "build.json";
    ParsedFile f = ReadJsonFile(file);
    if (!f.error.empty()) {
        Log::Error("build list {}", f.error);
        return false;
    }
    const Json& scenes = f.doc.contains("scenes") ? f.doc["scenes"] : Json();
    if (!scenes.is_array()) {
        Log::Error("{}: needs \"scenes\": a list of scene files", file.string());
        return false;
    }
    if (scenes.empty()) {
        Log::Error("{}: \"scenes\" is empty; the game needs at least one scene", file.string());
        return false;
    }
    names_.clear();
    startIndex_ = 0;
    files_.clear();
    for (const Json& s : scenes) {
        if (!s.is_string() || !ContentPathProblem(s.get<std::string>()).empty()) {
            Log::Error("{}: each scene is a path under content/ (not {})", file.string(),
                       s.is_string() ? s.get<std::string>() : std::string(s.type_name()));
            return false;
        }
        fs::path p = s.get<std::string>();
        // Scenes are known by file name without folder or extension: levels/intro.json becomes
        // intro. names_ and files_ grow together, so one build index fits both.
        names_.push_back(p.stem().string());
        files_.push_back(engine_.config().contentDir / p);
    }
    // Has to follow the loop, since the start scene is looked up in names_.
    startIndex_ = ReadStartScene(f.doc, file);
    return true;
}

// "start" names the scene the game opens on; build indices stay where the list puts them.
// A bad entry is one error line, and the game opens on build index 0 as without one.
int SceneLoader::ReadStartScene(const Json& doc, const fs::path& file) const {
    if (!doc.contains("start")) return 0;
    const Json& start = doc["start"];
    if (!start.is_string()) {
        Log::Error("{}: \"start\" is the name of a scene of the list; opening on build index 0",
                   file.string());
        return 0;
    }
    int index = IndexOf(start.get<std::string>());
    if (index < 0) {
        Log::Error("{}: \"start\": no scene \"{}\" in the list; opening on build index 0",
                   file.string(), start.get<std::string>());
        return 0;
    }
    return index;
}

// When two files share a name, the one with the lower build index is found. -1 means there is
// none.
int SceneLoader::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<int>(i);
    return -1;
}

void SceneLoader::OverrideScene(int index, fs::path file) {
    overrides_[index] = std::move(file);
}

fs::path SceneLoader::FileOf(int index) const {
    // An override wins over the list and may use an index the list does not have. An index found
    // in neither gives an empty path.
    if (auto it = overrides_.find(index); it != overrides_.end()) return it->second;
    if (index >= 0 && index < static_cast<int>(files_.size())) return files_[index];
    return {};
}

namespace {
// One line per problem, up to a point: a file broken everywhere says so in a bounded log.
void LogErrors(const std::vector<std::string>& errors) {
    constexpr size_t kMaxLines = 100;
    for (size_t i = 0; i < errors.size() && i < kMaxLines; ++i)
        Log::Error(errors[i]);
    // With 130 problems, 100 are printed and this line reports the other 30.
    if (errors.size() > kMaxLines)
        Log::Error("... and {} more problems in the same load", errors.size() - kMaxLines);
}

// Required references a load left unset, one line each. They do not stop the load: the
// component stops when it uses one (World::Stop).
void ReportUnsetReferences(const SceneObject& root, const std::string& file) {
    // Gathered first and then logged together, so the limit in LogErrors covers the whole tree
    // under this root.
    std::vector<std::string> lines;
    auto walk = [&](auto& self, const SceneObject& o) -> void {
        for (const auto& c : o.components())
            for (const FieldInfo& f : c->type().fields())
                if (f.required && f.write(*c).is_null())
                    lines.push_back(
                        fmt::format("{}: object \"{}\", component \"{}\", field \"{}\": "
                                    "not set (the component stops when it needs it)",
                                    file, o.path(), c->type().name(), f.name));
        for (const Transform* child : o.transform().children())
            self(self, child->object());
    };
    walk(walk, root);
    LogErrors(lines);
}
}  // namespace

// Returns the new scene still staged, or null after logging the problems and closing it. Scenes
// that are already open are not touched here, so a failed load leaves the game where it was.
Scene* SceneLoader::Build(const ParsedFile& file, std::string name, int index) {
    World& world = engine_.world();
    engine_.NoteStall();  // building a scene is loading, not drawing
    Scene& scene = world.CreateScene(std::move(name), index, /*staged=*/true);
    // Made fresh for each load, so the object limit and the prefab chain start empty.
    LoadBudget budget;
    Builder b(world, scene, file.path.string(), prefabCache_, budget, 0);
    try {
        for (auto& [key, value] : file.doc.items())
            if (!kSceneKeys.count(key)) b.Fail("unknown key \"" + key + "\"");
        if (!file.doc.contains("objects"))
            b.Fail("needs \"objects\": a list of objects");
        else
            b.BuildRoots(file.doc["objects"]);
        // Runs after the roots have been built, even when errors were found, so bad field values
        // are reported in the same go.
        b.ReadAllFields();
    } catch (const std::exception& e) {
        // Not expected of any reader; the load still fails cleanly if one throws.
        b.Fail(std::string("cannot be built: ") + e.what());
    }
    if (!b.errors().empty()) {
        LogErrors(b.errors());
        world.CloseScene(scene);
        return nullptr;
    }
    // Comes after the fields have been written, as a reference counts as unset when its field
    // still writes as null.
    for (const SceneObject* root : scene.rootObjects())
        ReportUnsetReferences(*root, file.path.string());
    return &scene;
}

namespace {
// Whether the object or one below it has widgets or a GUI pass: the frame lays out text.
bool DrawsText(const SceneObject& o) {
    for (const auto& c : o.components())
        if ((c->hooks() & kHookGui) || dynamic_cast<const Widget*>(c.get())) return true;
    for (const Transform* child : o.transform().children())
        if (DrawsText(child->object())) return true;
    return false;
}
}  // namespace

// Swaps a successfully built scene in. The order matters: old scenes close and the new one becomes
// active before its objects are activated, and the subsystems are told once it is running.
void SceneLoader::Finish(Scene& scene, LoadMode mode) {
    World& world = engine_.world();
    engine_.NoteStall();
    if (mode == LoadMode::Single) {
        for (Scene* s : world.openScenes())
            if (s != &scene) world.CloseScene(*s);
        world.SetActiveScene(scene);
        // The game's first scene comes up without a fade; later ones from under the last
        // picture of the scenes they replace.
        if (singleLoads_++ > 0 && engine_.ui().SceneChanged())
            for (Subsystem* s : engine_.subsystems())
                s->ScenesReplaced();
    }
    // Additive loads go straight here, leaving the other scenes open and the active scene as it
    // was.
    world.Activate(scene);
    for (Subsystem* s : engine_.subsystems())
        s->SceneLoaded();
    // The font is read now (once), not by the first frame that draws text.
    const auto roots = scene.rootObjects();
    // Only when text may be drawn, so a scene without widgets or a GUI pass does not load the font
    // here.
    if (std::any_of(roots.begin(), roots.end(), [](SceneObject* o) { return DrawsText(*o); }))
        Font::Default();
    Trace::Emit("scene_loaded", {{"scene", scene.name()},
                                 {"buildIndex", scene.buildIndex()},
                                 {"mode", mode == LoadMode::Single ? "single" : "additive"}});
}

Scene* SceneLoader::LoadFileNow(const fs::path& path, std::string name, int index, LoadMode mode) {
    ParsedFile f = ReadJsonFile(path);
    if (!f.error.empty()) {
        Log::Error(f.error);
        return nullptr;
    }
    // Finish is reached only with a complete scene, so a read or build error returns null with the
    // open scenes unchanged.
    Scene* scene = Build(f, std::move(name), index);
    if (scene) Finish(*scene, mode);
    return scene;
}

Scene* SceneLoader::LoadNow(int index, LoadMode mode) {
    if (index < 0 || index >= static_cast<int>(names_.size())) {
        Log::Error("there is no scene with build index {}", index);
        return nullptr;
    }
    return LoadFileNow(FileOf(index), names_[index], index, mode);
}

// Queues the load for the next ApplyRequests. The index must be valid already, because names_ is
// read with it unchecked. A null async marks a load that is done in one go.
void SceneLoader::Request(int index, LoadMode mode, std::shared_ptr<AsyncLoad> async) {
    Running r;
    r.index = index;
    r.mode = mode;
    if (async) async->sceneName_ = names_[index];
    r.async = std::move(async);
    requests_.push_back(std::move(r));
}

// A handle that is finished from the start, so code waiting on it does not wait forever.
std::shared_ptr<AsyncLoad> SceneLoader::FailedLoad() {
    auto op = std::make_shared<AsyncLoad>();
    op->failed_ = op->done_ = true;
    return op;
}

void SceneLoader::Unload(std::string_view name) {
    // Copies the name, as the view may not live until ApplyRequests runs.
    unloads_.emplace_back(name);
}

namespace {
// A worker's read: whatever goes wrong comes back as the file's error line.
ParsedFile ReadOnWorker(const fs::path& file) {
    try {
        return ReadJsonFile(file);
    } catch (const std::exception& e) {
        ParsedFile f;
        f.path = file;
        f.error = file.string() + ": cannot be read: " + e.what();
        return f;
    }
}
}  // namespace

// Background loads move in whole frames so a run is the same every time: the frame after the
// request starts reading the file on a worker, the next one waits for it and builds the
// scene (progress 0.9), and activation follows as soon as it is allowed.
bool SceneLoader::Advance(Running& r) {
    // Takes a background load one step further and returns true when it is over, whether done,
    // failed or abandoned. Must not be called for a request without an async handle.
    AsyncLoad& a = *r.async;
    // Checked before each step. The read is waited for, and a scene that is built but not yet
    // shown is closed so that it does not stay staged.
    if (a.abandoned_) {
        if (r.parse.valid()) r.parse.wait();
        if (r.built) engine_.world().CloseScene(*r.built);
        a.failed_ = a.done_ = true;
        return true;
    }
    switch (r.stage) {
        case 0:
            // On a worker when one can be had, else read when waited for.
            r.parse = std::async(std::launch::async | std::launch::deferred, ReadOnWorker,
                                 FileOf(r.index));
            a.progress_ = 0.1f;
            r.stage = 1;
            return false;
        case 1: {
            // Waits for the worker if it is still reading. get also empties the future, so valid()
            // is false from here on and the abandon path will not wait again.
            ParsedFile f = r.parse.get();
            if (!f.error.empty()) {
                Log::Error(f.error);
            } else {
                r.built = Build(f, names_[r.index], r.index);
            }
            if (!r.built) {
                a.failed_ = a.done_ = true;
                Trace::Emit("scene_load_failed", {{"scene", names_[r.index]}});
                return true;
            }
            a.progress_ = 0.9f;
            // Falls through on purpose: a load that may activate is finished in the same step and
            // does not spend another frame at 0.9.
            r.stage = 2;
            [[fallthrough]];
        }
        case 2:
            // Stays in this stage, with the scene built but staged, until activation is allowed.
            if (!a.allowActivation_) return false;
            Finish(*r.built, r.mode);
            a.progress_ = 1.0f;
            a.done_ = true;
            return true;
    }
    return true;
}

void SceneLoader::ApplyRequests() {
    World& world = engine_.world();
    for (auto& name : unloads_)
        for (Scene* s : world.openScenes())
            if (s->name() == name) {
                // Closes the first scene of that name and leaves the loop, so unloading two scenes
                // with the same name takes two requests.
                world.CloseScene(*s);
                break;
            }
    unloads_.clear();

    // Running background loads first: a load asked for this frame starts next frame.
    for (size_t i = 0; i < running_.size();) {
        if (Advance(running_[i]))
            running_.erase(running_.begin() + i);
        else
            ++i;
    }
    // Taken out before the loop, so a request added while these are handled goes into the emptied
    // list and waits for the next call.
    auto requests = std::move(requests_);
    requests_.clear();
    for (Running& r : requests) {
        if (r.async) {
            // A new background load gets its first step here, which starts the read. running_ was
            // handled above, so the second step comes with the next call and not in this one.
            if (!Advance(r)) running_.push_back(std::move(r));
            continue;
        }
        ParsedFile f = ReadJsonFile(FileOf(r.index));
        if (!f.error.empty()) {
            Log::Error(f.error);
            Trace::Emit("scene_load_failed", {{"scene", names_[r.index]}});
            continue;
        }
        // Without a handle, reading, building and activating happen within this call. Several such
        // requests finish in the order they were made.
        if (Scene* s = Build(f, names_[r.index], r.index))
            Finish(*s, r.mode);
        else
            Trace::Emit("scene_load_failed", {{"scene", names_[r.index]}});
    }
}

// Builds the instance in a staged scene of its own, so a failure can be thrown away whole by
// closing that scene. Returns null in that case, with the problems logged.
SceneObject* SceneLoader::InstantiatePrefab(std::string_view prefabPath, Vector3 position,
                                            Quaternion rotation, Transform* parent) {
    World& world = engine_.world();
    Scene& staging = world.CreateScene("prefab", -1, /*staged=*/true);
    int depth = 0;  // of the parent: the instance hangs one below it
    // A parent that has two ancestors gives 3 here, so the instance is built at depth 4 and the
    // nesting limit holds for the tree it will join.
    for (Transform* t = parent; t; t = t->parent())
        ++depth;
    LoadBudget budget;
    Builder b(world, staging, "instance", prefabCache_, budget, depth);
    // Poses as an entry of a scene file, which sends the request through the same path, cycle and
    // budget checks as a prefab inside a scene. The instance is named after the file, so content
    // path fx/spark.json gives spark.
    Json entry = {{"name", fs::path(prefabPath).stem().string()},
                  {"prefab", std::string(prefabPath)}};
    SceneObject* root = nullptr;
    try {
        root = b.BuildObject(entry, nullptr, "", depth + 1);
        b.ReadAllFields();
    } catch (const std::exception& e) {
        b.Fail(std::string("cannot be built: ") + e.what());
    }
    // Both tests are needed: a root may exist although one of its fields or children failed.
    if (!root || !b.errors().empty()) {
        LogErrors(b.errors());
        world.CloseScene(staging);
        return nullptr;
    }
    ReportUnsetReferences(*root, (fs::path("content") / prefabPath).string());
    // Set while the root has no parent. SetParent below is told not to keep the world pose, so
    // with a parent these values act as relative to it.
    root->transform().SetPositionAndRotation(position, rotation);
    Scene& target = parent ? parent->object().scene() : world.activeScene();
    // The instance must leave the staging scene before that scene is closed, or it would go with
    // it.
    world.MoveToScene(*root, target);
    world.CloseScene(staging);
    if (parent) root->transform().SetParent(parent, false);
    // Last, so the components wake with their fields, scene, parent and pose in place.
    world.Wake(*root);
    return root;
}

}  // namespace engine
