// Scene files through the registry, their errors, and single / additive / background loads.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "engine/reflect.h"
#include "engine/scenes.h"
#include "engine/time.h"
#include "platform/core/subsystem.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

// The test type for enum fields. Neither value is written in a scene as a number: scene text says
// "Angry", and the table below turns that into the value.
enum class Mood { Calm, Angry };

}  // namespace

// Must stand outside the unnamed namespace, because a specialization has to be declared in a
// namespace that encloses the engine template. It also has to come before Fields::Reflect, which
// registers a Mood field.
template <>
struct engine::EnumNames<Mood> {
    // The order here is the order in which the error text lists the choices: expected one of
    // "Calm", "Angry".
    static constexpr std::array<std::pair<Mood, const char*>, 2> kNames = {
        {{Mood::Calm, "Calm"}, {Mood::Angry, "Angry"}}};
};

namespace {

// One member for each kind of value a scene can write. The defaults differ from what the first
// test writes (1.5 against 4, 3 against -2, false against true), so a field that was skipped
// cannot pass for one that was read.
struct Fields : Component {
    float speed = 1.5f;
    int count = 3;
    bool on = false;
    std::string label = "hi";
    Vector3 offset{0, 1, 0};
    Color tint;
    Mood mood = Mood::Calm;
    LayerMask mask;
    std::vector<std::string> names;
    Ref<SceneObject> target;
    Ref<Transform> anchor;
    Ref<Fields> peer;
    // This counter and the flag after it are left out of Reflect, so a scene cannot set them and
    // what they hold comes from Init alone.
    int inits = 0;
    bool targetSetAtInit = false;
    void Init() override {
        ++inits;
        // Records the state at the moment of Init. A check made after the load would find the
        // reference bound even if binding had come too late for Init to use it.
        targetSetAtInit = target.get() != nullptr;
    }
    // The strings are the keys a scene file uses and the names the error lines quote, so renaming
    // one breaks the scene texts and expected messages below.
    static void Reflect(TypeBuilder<Fields>& t) {
        t.Field("speed", &Fields::speed)
            .Field("count", &Fields::count)
            .Field("on", &Fields::on)
            .Field("label", &Fields::label)
            .Field("offset", &Fields::offset)
            .Field("tint", &Fields::tint)
            .Field("mood", &Fields::mood)
            .Field("mask", &Fields::mask)
            .Field("names", &Fields::names)
            .Field("target", &Fields::target)
            .Field("anchor", &Fields::anchor)
            .Field("peer", &Fields::peer);
    }
};

class ScenesTest : public testing_support::EngineTest {
  protected:
    // The base fixture is set up first. Scenes then name the component by the registered string
    // "TestFields", not by its C++ name.
    void SetUp() override {
        EngineTest::SetUp();
        Registry::Get().Add<Fields>("TestFields");
    }
    // The stream is a temporary, so it is flushed and closed at the end of its statement, before
    // the path is handed back for loading. The parent folder must already exist, since ofstream
    // creates none, and a repeated name overwrites the earlier file.
    std::string Write(const std::string& rel, const std::string& text) {
        std::ofstream(tempDir / rel) << text;
        return (tempDir / rel).string();
    }
};

TEST_F(ScenesTest, FieldsOfEveryKindAreReadAndReferencesResolvedBeforeInit) {
    // A comes first and refers to B and B/C, which are written after it. The references can
    // therefore be bound only once the later objects exist, yet still before Init runs on A.
    Scene* s = LoadText(R"({"objects": [
      {"name": "A", "components": [{"type": "TestFields", "speed": 4, "count": -2, "on": true,
        "label": "go", "offset": [1, 2, 3], "tint": "#ff000080", "mood": "Angry",
        "mask": ["Default", "Water"], "names": ["x", "y"], "target": "B/C", "anchor": "B",
        "peer": "B/C"}]},
      {"name": "B", "position": [5, 0, 0], "rotation": [0, 90, 0],
       "children": [{"name": "C", "layer": "Water", "tag": "Player",
                     "components": [{"type": "TestFields", "enabled": false}]}]}
    ]})");
    // Fatal on null, because the lines below look up objects of the loaded scene and dereference
    // them at once.
    ASSERT_NE(s, nullptr);
    Fields* f = Find("A")->GetComponent<Fields>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->speed, 4);
    EXPECT_EQ(f->count, -2);
    EXPECT_TRUE(f->on);
    EXPECT_EQ(f->label, "go");
    EXPECT_EQ(f->offset, Vector3(1, 2, 3));
    // In "#ff000080" the red pair ff is 255 of 255, exactly 1. The last pair, 80, is the alpha:
    // hexadecimal 80 is 128, so 128/255, about 0.502, compared with a tolerance.
    EXPECT_EQ(f->tint.r, 1.0f);
    EXPECT_NEAR(f->tint.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(f->mood, Mood::Angry);
    // "Default" is layer 0 and "Water" layer 4, so those two bits are set. Layer 2 was not listed
    // and has to stay clear, which a mask of all ones would fail.
    EXPECT_TRUE(f->mask.Contains(0) && f->mask.Contains(4) && !f->mask.Contains(2));
    EXPECT_EQ(f->names, (std::vector<std::string>{"x", "y"}));
    SceneObject* c = Find("B/C");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(f->target.get(), c);
    // The same kind of path string yields a different target by field type: the object itself for
    // target, its transform for anchor, and its Fields component for peer.
    EXPECT_EQ(f->anchor.get(), &Find("B")->transform());
    EXPECT_EQ(f->peer.get(), c->GetComponent<Fields>());
    EXPECT_TRUE(f->targetSetAtInit);
    EXPECT_EQ(c->tag(), "Player");
    EXPECT_EQ(c->layer(), 4);
    EXPECT_FALSE(c->GetComponent<Fields>()->enabled());
    // A turn of 90 degrees about y brings forward onto +x. The tolerance absorbs the rounding of
    // the rotation.
    EXPECT_NEAR(Find("B")->transform().forward().x, 1, 1e-5);
    // The scene text has no name of its own; this one is given by LoadText.
    EXPECT_EQ(s->name(), "test");
}

TEST_F(ScenesTest, BadDataIsReportedWithFileObjectAndFieldAndLoadsNothing) {
    // Pairs a scene holding one mistake with a piece of the message it must cause. The large
    // numbers are chosen to look valid if cut to 32 bits: 4294967296 is 2^32 and would become 0,
    // 4294967297 would become layer 1, and 4294967327 would become layer 31. 1e400 is too big even
    // for a double and fails while the JSON is parsed, whereas 1e300 fits a double and fails
    // later, at the float field.
    struct Case {
        const char* scene;
        const char* error;
    } cases[] = {
        {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         R"(object "A": "Nope" is not a component type)"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestFields", "sped": 1}]}]})",
         R"(object "A", component "TestFields": no field "sped")"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestFields", "speed": "x"}]}]})",
         R"(object "A", component "TestFields", field "speed": expected a number)"},
        {R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "TestFields", "target": "A/Q"}]}]}]})",
         R"(object "A/B", component "TestFields", field "target": no object at "A/Q")"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestFields", "peer": "B"}]}, {"name": "B"}]})",
         R"(field "peer": object "B" has no TestFields)"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestFields", "mood": "Sad"}]}]})",
         R"(field "mood": expected one of "Calm", "Angry")"},
        {R"({"objects": [{"name": "A", "position": [1, 2]}]})",
         R"("position": expected a list of 3 numbers)"},
        {R"({"objects": [{"name": "A", "layer": "Nowhere"}]})", R"("layer" must be a layer name)"},
        {R"({"objects": [{"name": "A", "colour": 1}]})", R"(object "A": unknown key "colour")"},
        {R"({"objects": [{"name": "A"}, {"name": "A"}]})", "another object has the same path"},
        {R"({"objects": [{"tag": "x"}]})", R"(needs a "name")"},
        {R"({"objects": [{"name": "A", "prefab": "../secrets.json"}]})",
         "prefab paths stay inside content/"},
        {R"({"objects": [{"name": "A", "prefab": "prefabs/missing.json"}]})", "no such file"},
        {R"({"objects": 3})", R"("objects" must be a list)"},
        {R"({"objcts": []})", R"(unknown key "objcts")"},
        {R"({"objects": [)", "not valid JSON"},
        // Values past what their field holds are refused, never truncated or made infinite.
        {R"({"objects": [{"name": "A", "components": [{"type": "TestFields", "speed": 1e400}]}]})",
         "at objects[0].components[0].speed: number overflow"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestFields", "speed": 1e300}]}]})",
         R"(field "speed": expected a number within the range of a 32-bit float)"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestFields", "count": 4294967296}]}]})",
         R"(field "count": expected a whole number from -2147483648 to 2147483647)"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestFields", "mask": 1099511627775}]}]})",
         R"(field "mask": expected a list of layer names, or the bits)"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestFields", "mask": [4294967297]}]}]})",
         R"(field "mask": unknown layer 4294967297)"},
        {R"({"objects": [{"name": "A", "layer": 4294967327}]})", R"("layer" must be a layer name)"},
        {R"({"objects": [{"name": "A", "components": [{"type": "MeshCollider", "gridCells": 100000}]}]})",
         R"(field "gridCells": expected a whole number from 0 to 1024)"},
        {R"({"objects": [{"name": "A", "position": [1e300, 0, 0]}]})",
         "each within the range of a 32-bit float"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestFields", "on": true, "on": false}]}]})",
         R"(at objects[0].components[0]: the key "on" appears twice)"},
        // Content paths stay inside the content folder.
        {R"({"objects": [{"name": "A", "prefab": "/dev/zero"}]})",
         "prefab paths stay inside content/: \"/dev/zero\" is an absolute path"},
        {R"({"objects": [{"name": "A", "prefab": "scenes"}]})", "is a folder"},
    };
    for (const Case& c : cases) {
        // Without this, a line left by the case before could satisfy the search below.
        errors.clear();
        std::string file = Write("bad.json", c.scene);
        // A failed single load must neither close what is open nor leave a half-built scene
        // behind, so the count is compared across the call.
        size_t before = SceneManager::openScenes().size();
        Scene* s = eng().loader().LoadFileNow(file, "bad", -1, LoadMode::Single);
        EXPECT_EQ(s, nullptr) << c.scene;
        EXPECT_EQ(SceneManager::openScenes().size(), before);
        // The wanted text may be in any of the reported lines, since one mistake may lead to
        // several.
        bool found = false;
        for (auto& e : errors)
            found |= e.find(c.error) != std::string::npos;
        EXPECT_TRUE(found) << c.scene << "\n  wanted: " << c.error
                           << "\n  got: " << (errors.empty() ? "(no error)" : errors[0]);
        // The first line must name the file. The guard keeps a case that reported nothing from
        // indexing an empty list; that case has already failed above.
        if (!errors.empty()) {
            EXPECT_NE(errors[0].find("bad.json"), std::string::npos);
        }
    }
}

TEST_F(ScenesTest, ABrokenSceneLeavesTheCurrentOnePlaying) {
    // Index 0 is the scene "menu", the known starting point for most tests here.
    ASSERT_NE(eng().loader().LoadNow(0, LoadMode::Single), nullptr);
    SceneManager::LoadScene("broken");
    // LoadScene only queues the load, so the failure shows up in this frame and not at the call.
    Step();
    EXPECT_EQ(SceneManager::activeScene().name(), "menu");
    // The name alone could survive while the objects were torn down, so an object of the old scene
    // is looked up too.
    EXPECT_NE(Find("marker"), nullptr);
    EXPECT_FALSE(errors.empty());
    // The failure is the last event traced: nothing reports a load as done after it.
    EXPECT_EQ(EventNames().back(), "scene_load_failed");
}

TEST_F(ScenesTest, SingleLoadReplacesAdditiveAddsAndBuildIndicesFollowTheList) {
    eng().loader().LoadNow(0, LoadMode::Single);
    // Other suites' scenes follow these six in the test build list.
    EXPECT_GE(SceneManager::buildSceneCount(), 6);
    // A scene may be named with digits. "1" is the name at index 5, while index 1 is "result", so
    // a name must not be read as an index.
    EXPECT_EQ(SceneManager::BuildSceneName(5), "1");
    EXPECT_EQ(SceneManager::BuildSceneName(2), "level");
    EXPECT_EQ(SceneManager::BuildIndexOf("result"), 1);

    // Index 2 is "level". From here to the Step the request is only waiting.
    SceneManager::LoadScene(2, LoadMode::Additive);
    EXPECT_EQ(SceneManager::openScenes().size(), 1u);  // not before the next frame
    Step();
    ASSERT_EQ(SceneManager::openScenes().size(), 2u);
    EXPECT_EQ(SceneManager::activeScene().buildIndex(), 0);  // additive keeps the active one
    // Both scenes are in play at once: the tag search reaches into the added scene while the
    // menu's root is still found.
    EXPECT_EQ(FindAllWithTag("level").size(), 1u);
    EXPECT_NE(Find("menu root"), nullptr);

    // With no mode given the load is a single one. It has to close both open scenes, the added one
    // as well as the active one.
    SceneManager::LoadScene("result");
    Step();
    ASSERT_EQ(SceneManager::openScenes().size(), 1u);
    EXPECT_EQ(SceneManager::activeScene().name(), "result");
    // The load was asked for by name, yet the scene still knows its place in the build list.
    EXPECT_EQ(SceneManager::activeScene().buildIndex(), 1);
    EXPECT_EQ(Find("menu root"), nullptr);
    EXPECT_EQ(Find("level root"), nullptr);
}

TEST_F(ScenesTest, UnknownScenesAreErrorsAndLoadNothing) {
    eng().loader().LoadNow(0, LoadMode::Single);
    SceneManager::LoadScene("Nowhere");
    SceneManager::LoadScene(42);
    // An unknown name still gives back an operation, so code that waits on isDone comes to an end
    // instead of needing a separate check at the call.
    auto op = SceneManager::LoadSceneAsync("Nowhere");
    Step();
    EXPECT_EQ(SceneManager::activeScene().name(), "menu");
    // One error for each of the three requests: the unknown name, the index outside the list and
    // the background load.
    EXPECT_EQ(errors.size(), 3u);
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(op->failed());
}

TEST_F(ScenesTest, ObjectsKeptAcrossLoadsSurviveSingleLoads) {
    eng().loader().LoadNow(0, LoadMode::Single);
    // Has to be called before the frame that carries out the load, because that is when the menu's
    // other objects are removed.
    KeepAcrossLoads(*Find("marker"));
    SceneManager::LoadScene(2);
    Step();
    // The kept object is looked up by tag and is still there, while the root of the scene it came
    // from is gone.
    EXPECT_NE(FindWithTag("menu"), nullptr);
    EXPECT_EQ(Find("menu root"), nullptr);
}

// Progress goes 0 when asked, 0.1 after one frame, 0.9 after two, then stays there until
// activation is allowed and ends at 1.
TEST_F(ScenesTest, BackgroundLoadMovesInWholeFramesAndWaitsForActivation) {
    eng().loader().LoadNow(0, LoadMode::Single);
    auto op = SceneManager::LoadSceneAsync("level");
    // Set before the first frame, so that the load cannot reach activation before it is held back.
    op->SetAllowActivation(false);
    EXPECT_EQ(op->progress(), 0.0f);
    Step();
    EXPECT_FLOAT_EQ(op->progress(), 0.1f);
    Step();
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    // Five more frames change nothing: a held load waits for permission, not for time.
    Step(5);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(SceneManager::activeScene().name(), "menu");
    EXPECT_EQ(Find("level root"), nullptr);  // built but not in play
    // Allowing activation does not swap the scenes by itself; the next frame does.
    op->SetAllowActivation(true);
    Step();
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(SceneManager::activeScene().name(), "level");
}

TEST_F(ScenesTest, AnAbandonedBackgroundLoadNeverActivates) {
    eng().loader().LoadNow(0, LoadMode::Single);
    // The three rounds abandon the load at progress 0, 0.1 and 0.9, so it is dropped before any
    // work, midway, and when the scene is already built. The menu is not reloaded between rounds,
    // so a scene left behind by one round would show in the count of the next.
    for (int framesBeforeAbandon : {0, 1, 2}) {
        auto op = SceneManager::LoadSceneAsync("level");
        EXPECT_EQ(op->sceneName(), "level");
        op->SetAllowActivation(false);
        Step(framesBeforeAbandon);
        op->Abandon();
        // Three frames are enough for a background load to finish, so one that had merely been
        // delayed would be in play by now.
        Step(3);
        // An abandoned load counts as finished and failed, so a caller still holding the operation
        // does not wait on it for ever.
        EXPECT_TRUE(op->isDone());
        EXPECT_TRUE(op->failed());
        EXPECT_EQ(SceneManager::activeScene().name(), "menu");
        EXPECT_EQ(SceneManager::openScenes().size(), 1u);
    }
}

TEST_F(ScenesTest, LoadEventsAreTracedAsAskedAndAsDone) {
    eng().loader().LoadNow(0, LoadMode::Single);
    // Drops the events of the menu load, so the indices below start at the first request.
    events.clear();
    SceneManager::LoadScene(1);
    SceneManager::LoadScene("level", LoadMode::Additive);
    Step();
    // Two requests traced at the calls, then two loads traced in the frame, in the order they were
    // asked for.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]["event"], "scene_load_request");
    EXPECT_EQ(events[0]["buildIndex"], 1);
    EXPECT_EQ(events[0]["mode"], "single");
    EXPECT_EQ(events[1]["scene"], "level");
    EXPECT_EQ(events[1]["mode"], "additive");
    EXPECT_EQ(events[2]["event"], "scene_loaded");
    // A finished load carries both name and index, whichever was used to ask. The first was asked
    // for by index 1 and is checked by name; the second was asked for by name and is checked by
    // index 2.
    EXPECT_EQ(events[2]["scene"], "result");
    EXPECT_EQ(events[3]["buildIndex"], 2);
}

// Subsystems hear of every load once its scene is in play (objects woken), so they can build
// what its first frame would otherwise build (physics bodies): loads now, in the frame, by
// name or index, additive, and in the background.
TEST_F(ScenesTest, SubsystemsHearOfEachLoadWithTheSceneInPlay) {
    // Notes what can be found at the moment of the call. An object that is built but not in play
    // is not found, so a call that came too early would record "-".
    struct Listener : Subsystem {
        std::vector<std::string> heard;  // the scene of "level root", or "-" without one
        void SceneLoaded() override {
            SceneObject* root = Find("level root");
            heard.push_back(root ? root->scene().name() : "-");
        }
    };
    struct Case {
        const char* how;
        std::function<void()> load;
        // How many frames the load needs to be in play: none for a load made now, one for a queued
        // load, three for a background load.
        int frames;
    };
    const Case cases[] = {
        {"now", [this] { eng().loader().LoadNow(2, LoadMode::Single); }, 0},
        {"in the frame, by name", [] { SceneManager::LoadScene("level"); }, 1},
        {"in the frame, additive", [] { SceneManager::LoadScene(2, LoadMode::Additive); }, 1},
        {"in the background", [] { SceneManager::LoadSceneAsync("level"); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Loaded before the listener is added, so that the menu's own load is not heard. It also
        // closes what the previous case left open, including the added scene.
        eng().loader().LoadNow(0, LoadMode::Single);
        Listener listener;
        eng().AddSubsystem(&listener);
        c.load();
        Step(c.frames);
        // The engine was given the address of a local variable, so it must let go of it before
        // this round ends.
        eng().RemoveSubsystem(&listener);
        // Comparing the whole list checks the number of calls too: exactly one for the load, with
        // its scene findable.
        EXPECT_EQ(listener.heard, std::vector<std::string>{"level"});
    }
}

TEST_F(ScenesTest, PrefabInstancesTakeOverridesAndResolveTheirOwnPaths) {
    // Write does not create folders, so the prefab folder is made first.
    std::filesystem::create_directories(tempDir / "content" / "prefabs");
    Write("content/prefabs/thing.json", R"({"objects": [{"name": "Thing", "children": [
        {"name": "Part", "components": [{"type": "TestFields", "target": "Thing", "speed": 2}]}]}]})");
    // Without the reset the new engine would be constructed while the old one was still alive,
    // since the assignment below builds the new value before it releases the old. The component
    // registered in SetUp stays known across the exchange.
    engine_.reset();
    engine::EngineConfig config;
    config.contentDir = tempDir / "content";
    config.settingsFile = tempDir / "settings.json";
    engine_ = std::make_unique<Engine>(config);
    // The override's path "Part" starts below the instance's root. Inside the prefab the target
    // "Thing" names the prefab's root, which in the scene is called "One" or "Two". The scene's
    // own references use the instance's name, as in "Two/Part".
    Scene* s = LoadText(R"({"objects": [
        {"name": "One", "prefab": "prefabs/thing.json", "position": [1, 0, 0],
         "overrides": [{"path": "Part", "type": "TestFields", "speed": 7}]},
        {"name": "Two", "prefab": "prefabs/thing.json"},
        {"name": "Watcher", "components": [{"type": "TestFields", "target": "Two/Part"}]}]})");
    ASSERT_NE(s, nullptr);
    Fields* one = Find("One/Part")->GetComponent<Fields>();
    Fields* two = Find("Two/Part")->GetComponent<Fields>();
    EXPECT_EQ(one->speed, 7);
    // The override belongs to one instance; the other keeps the 2 written in the prefab.
    EXPECT_EQ(two->speed, 2);
    // Points at its own instance's root, although no object in the scene is called "Thing".
    EXPECT_EQ(one->target.get(), Find("One"));
    EXPECT_EQ(Find("Watcher")->GetComponent<Fields>()->target.get(), Find("Two/Part"));

    // The same prefab made by a call instead of a scene file. Its references are bound and its
    // components initialized by the time the call returns, with no frame in between.
    SceneObject* three = InstantiatePrefab("prefabs/thing.json", {0, 5, 0}, Quaternion::Identity());
    ASSERT_NE(three, nullptr);
    Fields* part = three->transform().Find("Part")->object().GetComponent<Fields>();
    EXPECT_EQ(part->inits, 1);
    EXPECT_EQ(part->target.get(), three);
    EXPECT_EQ(three->transform().position().y, 5);
    // A missing prefab gives null and no object, so callers must check the result.
    EXPECT_EQ(InstantiatePrefab("prefabs/none.json", {}, {}), nullptr);
}

// A component whose references come in every shape a scene can write twice.
struct Links : Component {
    std::vector<Ref<SceneObject>> all;
    Ref<SceneObject> one;
    WidgetEvent<> ev;
    // Not reflected, so it counts calls of Ping and nothing a scene could write.
    int pings = 0;
    void Ping() { ++pings; }
    static void Reflect(TypeBuilder<Links>& t) {
        t.Field("all", &Links::all).Field("one", &Links::one).Field("ev", &Links::ev);
        // An event binding in a scene names its method as text, so Ping must be registered to be
        // found.
        t.Method("Ping", &Links::Ping);
    }
};

class PrefabContentTest : public ScenesTest {
  protected:
    // Moves the engine onto a content folder under tempDir, which lets the tests below write their
    // own prefabs. The folder has to exist before Prefab is called.
    void SetUp() override {
        ScenesTest::SetUp();
        Registry::Get().Add<Links>("TestLinks");
        std::filesystem::create_directories(tempDir / "content" / "prefabs");
        engine_.reset();
        engine::EngineConfig config;
        config.contentDir = tempDir / "content";
        config.settingsFile = tempDir / "settings.json";
        engine_ = std::make_unique<Engine>(config);
    }
    // The name comes without folder or extension: "links" is referred to in a scene as
    // "prefabs/links.json".
    void Prefab(const std::string& name, const std::string& text) {
        Write("content/prefabs/" + name + ".json", text);
    }
    // The expected message is checked here and reported as a test failure, while the result says
    // only whether the load gave no scene. The lines stay in errors, so a caller can count them
    // afterwards.
    bool LoadFails(const std::string& scene, const std::string& error) {
        errors.clear();
        std::string file = Write("scene.json", scene);
        Scene* s = eng().loader().LoadFileNow(file, "scene", -1, LoadMode::Single);
        bool found = false;
        for (auto& e : errors)
            found |= e.find(error) != std::string::npos;
        EXPECT_TRUE(found) << "wanted: " << error
                           << "\n  got: " << (errors.empty() ? "(no error)" : errors[0]);
        return s == nullptr;
    }
};

// Two overrides of one field: the second is what the scene gets, whatever the first bound
// (a list that grows reallocates; the first write's bindings must not land in freed memory).
TEST_F(PrefabContentTest, ALaterWriteOfAFieldWinsOverEverythingTheFirstBound) {
    Prefab("links", R"({"objects": [{"name": "L", "components": [{"type": "TestLinks"}],
        "children": [{"name": "A"}, {"name": "B"}, {"name": "C"}]}]})");
    // "I" is the instance's name in the scene, and the TestLinks component sits on its root.
    const std::string ping = R"({"target": "I", "component": "TestLinks", "method": "Ping"})";
    struct Case {
        std::string first, second;
        std::vector<const char*> all;  // objects below the instance
        // Null means the reference must end up unbound.
        const char* one;
        size_t bindings;
    } cases[] = {
        {R"("all": ["I/A"])",
         R"("all": ["I/A", "I/B", "I/C", "I/B", "I/A", "I/C", "I/A"])",
         {"A", "B", "C", "B", "A", "C", "A"},
         nullptr,
         0},
        {R"("all": ["I/A", "I/B", "I/C"])", R"("all": [])", {}, nullptr, 0},
        {R"("one": "I/A")", R"("one": null)", {}, nullptr, 0},
        {R"("one": "I/A")", R"("one": "I/C")", {}, "C", 0},
        {R"("ev": [)" + ping + "]",
         R"("ev": [)" + ping + ", " + ping + ", " + ping + "]",
         {},
         nullptr,
         3},
    };
    for (const Case& c : cases) {
        // Both overrides leave out the path, so they apply to the instance's root. They are
        // separate entries, written in this order.
        std::string scene = R"({"objects": [{"name": "I", "prefab": "prefabs/links.json",
            "overrides": [{"type": "TestLinks", )" +
                            c.first + R"(},
                          {"type": "TestLinks", )" +
                            c.second + "}]}]}";
        std::string file = Write("scene.json", scene);
        errors.clear();
        Scene* s = eng().loader().LoadFileNow(file, "scene", -1, LoadMode::Single);
        ASSERT_NE(s, nullptr) << c.second << ": " << (errors.empty() ? "" : errors[0]);
        Links* l = Find("I")->GetComponent<Links>();
        // Fatal, because the loop below indexes the loaded list by the expected length.
        ASSERT_EQ(l->all.size(), c.all.size()) << c.second;
        for (size_t i = 0; i < c.all.size(); ++i)
            EXPECT_EQ(l->all[i].get(), Find(std::string("I/") + c.all[i])) << c.second << " " << i;
        // In the third case the first write binds "I/A" and the second writes null. A binding left
        // over from the first would show up here as a non-null reference.
        EXPECT_EQ(l->one.get(), c.one ? Find(std::string("I/") + c.one) : nullptr) << c.second;
        ASSERT_EQ(l->ev.bindings.size(), c.bindings) << c.second;
        // Each binding calls Ping once. In the last case the first write gives one binding and the
        // second three, so 3 pings show a replacement, where 4 would show an addition.
        l->ev.Invoke();
        EXPECT_EQ(l->pings, static_cast<int>(c.bindings));
    }
}

TEST_F(PrefabContentTest, SelfInclusionAtAnyDepthIsRefusedWithoutWorkingThroughIt) {
    // Each of these holds itself through K children; unchecked that is K^depth objects.
    std::string kids;
    // Eight children, K0 to K7, each placing a.json again. Together with the two files below the
    // loop runs from a to b and back to a.
    for (int i = 0; i < 8; ++i)
        kids += std::string(i ? ", " : "") + R"({"name": "K)" + std::to_string(i) +
                R"(", "prefab": "prefabs/a.json"})";
    Prefab(
        "a",
        R"({"objects": [{"name": "A", "children": [{"name": "Via", "prefab": "prefabs/b.json"}]}]})");
    Prefab("b", R"({"objects": [{"name": "B", "children": [)" + kids + "]}]}");
    // The file refers to itself through "./", so comparing the paths as written would miss that
    // they are the same file.
    Prefab(
        "self",
        R"({"objects": [{"name": "S", "children": [{"name": "Again", "prefab": "prefabs/./self.json"}]}]})");
    EXPECT_TRUE(LoadFails(
        R"({"objects": [{"name": "X", "prefab": "prefabs/a.json"}]})",
        R"(prefab "prefabs/a.json" holds itself (prefabs/a.json > prefabs/b.json > prefabs/a.json))"));
    // The loop is met once for each of b's eight children at most. Going even one round deeper
    // would report up to 64.
    EXPECT_LE(errors.size(), 8u);
    EXPECT_TRUE(LoadFails(R"({"objects": [{"name": "X", "prefab": "prefabs/self.json"}]})",
                          "holds itself"));
    // A prefab made by a call is held to the same check as one placed in a scene.
    EXPECT_EQ(InstantiatePrefab("prefabs/a.json", {}, Quaternion::Identity()), nullptr);
}

TEST_F(PrefabContentTest, DeepNestingAndHugeLoadsAreRefusedWithOneLine) {
    // 10,000 levels of children: refused by the reader before anything recurses on them.
    std::string deep;
    // Each level adds an object and a list, so the text nests about 20,000 deep, far over the 256
    // the reader allows.
    for (int i = 0; i < 10000; ++i)
        deep += R"({"name": "n", "children": [)";
    deep += R"({"name": "leaf"})";
    for (int i = 0; i < 10000; ++i)
        deep += "]}";
    EXPECT_TRUE(LoadFails(R"({"objects": [)" + deep + "]}", "nest deeper than 256 levels"));

    // Past the object depth, across prefab files: each file is shallow, the whole is not.
    auto tower = [](const std::string& leaf) {
        std::string t;
        for (int i = 0; i < 60; ++i)
            t += R"({"name": "n", "children": [)";
        t += leaf;
        for (int i = 0; i < 60; ++i)
            t += "]}";
        return R"({"objects": [)" + t + "]}";
    };
    Prefab("tall", tower(R"({"name": "leaf"})"));
    // Its leaf becomes the root of tall.json: 60 levels here and 61 there make 121, over the limit
    // of 100.
    Prefab("taller", tower(R"({"name": "leaf", "prefab": "prefabs/tall.json"})"));
    // 61 levels are accepted, so the refusal that follows comes from the sum across files and not
    // from either file alone.
    EXPECT_NE(LoadText(R"({"objects": [{"name": "T", "prefab": "prefabs/tall.json"}]})"), nullptr);
    EXPECT_TRUE(LoadFails(R"({"objects": [{"name": "T", "prefab": "prefabs/taller.json"}]})",
                          "objects nest deeper than 100 levels"));

    // A prefab of 1,000 objects placed 200 times: 200,000 objects, past one load's budget.
    std::string many;
    // 999 children and their root M make the 1,000 objects.
    for (int i = 0; i < 999; ++i)
        many += std::string(i ? ", " : "") + R"({"name": "p)" + std::to_string(i) + R"("})";
    Prefab("many", R"({"objects": [{"name": "M", "children": [)" + many + "]}]}");
    std::string placed;
    for (int i = 0; i < 200; ++i)
        placed += std::string(i ? ", " : "") + R"({"name": "m)" + std::to_string(i) +
                  R"(", "prefab": "prefabs/many.json"})";
    EXPECT_TRUE(
        LoadFails(R"({"objects": [)" + placed + "]}", "one load makes at most 100000 objects"));
    // Half of the 200 placements lie past the limit, yet the load stops with a single line instead
    // of one for each of them.
    EXPECT_EQ(errors.size(), 1u);
}

// A background load of a file that cannot be read reports it and the current scene plays on.
TEST_F(ScenesTest, AFailedBackgroundLoadIsReportedAndTheSceneGoesOn) {
    eng().loader().LoadNow(0, LoadMode::Single);
    // Three faults of different kinds: a number too big for a double, a key written twice, and a
    // whole number, 1e10, that does not fit the int field.
    const char* bad[] = {
        R"({"objects": [{"name": "A", "position": [1e400, 0, 0]}]})",
        R"({"objects": [{"name": "A"}], "objects": []})",
        R"({"objects": [{"name": "A", "components": [{"type": "TestFields", "count": 1e10}]}]})",
    };
    for (const char* text : bad) {
        // Makes index 2 stand for the bad file, which is rewritten in each round, so the load can
        // be asked for through the ordinary call.
        eng().loader().OverrideScene(2, Write("async.json", text));
        errors.clear();
        events.clear();
        auto op = SceneManager::LoadSceneAsync(2);
        // As many frames as a good background load takes to be in play.
        Step(3);
        EXPECT_TRUE(op->isDone()) << text;
        EXPECT_TRUE(op->failed()) << text;
        EXPECT_EQ(errors.size(), 1u) << text;
        EXPECT_EQ(SceneManager::activeScene().name(), "menu");
        std::vector<std::string> names = EventNames();
        // The events were cleared at the start of the round, so this one belongs to the current
        // file.
        EXPECT_NE(std::find(names.begin(), names.end(), "scene_load_failed"), names.end()) << text;
    }
}

}  // namespace
