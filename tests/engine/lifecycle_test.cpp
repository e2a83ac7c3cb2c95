// Hook order and timing: creation, activation, Start before the first tick, objects made
// and destroyed in the middle of a frame.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "engine/scenes.h"
#include "engine/time.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

// What the probes and rows below wrote, in call order. It is global because components are built
// by AddComponent and are given no pointer to the test; SetUp has to empty it, or one test would
// see the last one's lines.
std::vector<std::string> gLog;

// Records every hook as "name:hook".
struct Probe : Component {
    // Init and OnEnable run inside AddComponent on an active object, before the caller can set a
    // tag, so those two are logged under "p".
    std::string tag = "p";
    void Say(const char* hook) { gLog.push_back(tag + ":" + hook); }
    void Init() override { Say("init"); }
    void OnEnable() override { Say("enable"); }
    void Start() override { Say("start"); }
    void FixedTick() override { Say("fixed"); }
    void Tick() override { Say("tick"); }
    void LateTick() override { Say("late"); }
    void OnDisable() override { Say("disable"); }
    void OnDestroy() override { Say("destroy"); }
};

// No tick hooks at all: must never be put on a tick list.
struct Quiet : Component {};

class LifecycleTest : public testing_support::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        gLog.clear();
    }
    Probe& Make(const std::string& name, Transform* parent = nullptr) {
        Probe& p = CreateObject(name, parent).AddComponent<Probe>();
        p.tag = name;
        return p;
    }
};

TEST_F(LifecycleTest, NewComponentWakesAtOnceAndStartsBeforeItsFirstTick) {
    Make("a");
    EXPECT_EQ(gLog, (std::vector<std::string>{"p:init", "p:enable"}));  // tag set after
    gLog.clear();
    Step(1, 0.02f);  // exactly one fixed step
    EXPECT_EQ(gLog, (std::vector<std::string>{"a:start", "a:fixed", "a:tick", "a:late"}));
}

TEST_F(LifecycleTest, ComponentAddedDuringTickWaitsForTheNextFrame) {
    struct Spawner : Component {
        bool done = false;
        void Tick() override {
            if (done) return;
            done = true;
            Probe& p = CreateObject("child").AddComponent<Probe>();
            p.tag = "child";
        }
    };
    CreateObject("spawner").AddComponent<Spawner>();
    Step(1, 0.01f);  // no fixed step this frame
    EXPECT_EQ(gLog, (std::vector<std::string>{"p:init", "p:enable"}));
    gLog.clear();
    // The two frames of 0.01 s add up to one fixed step of 0.02 s, so this frame also has a fixed
    // hook, and Start still comes before it.
    Step(1, 0.01f);
    EXPECT_EQ(gLog,
              (std::vector<std::string>{"child:start", "child:fixed", "child:tick", "child:late"}));
}

TEST_F(LifecycleTest, DestroyStopsHooksAtOnceAndFreesAtTheEndOfTheFrame) {
    struct Killer : Component {
        // A Ref goes empty when its object is freed, so it can be tested after the frame, where a
        // plain pointer would dangle.
        Ref<SceneObject> victim;
        bool stillThereAfterDestroy = false;
        void Tick() override {
            if (!victim) return;
            Destroy(*victim);
            stillThereAfterDestroy = victim.get() != nullptr;
        }
    };
    Make("b");  // ticks before the killer, which is added after it
    Killer& killer = CreateObject("killer").AddComponent<Killer>();
    killer.victim = Find("b");
    Ref<SceneObject> b = Find("b");
    Step(1, 0.01f);                              // no fixed step in this frame
    EXPECT_TRUE(killer.stillThereAfterDestroy);  // freed at the end of the frame, not at once
    EXPECT_FALSE(b);
    // "b" had its tick before the killer's, but its LateTick is dropped: no "b:late" stands
    // between the tick and the disable.
    EXPECT_EQ(gLog, (std::vector<std::string>{"p:init", "p:enable", "b:start", "b:tick",
                                              "b:disable", "b:destroy"}));
}

TEST_F(LifecycleTest, ObjectDestroyedEarlierInTheFrameGetsNoLaterHooks) {
    struct Killer : Component {
        Ref<SceneObject> victim;
        void Tick() override {
            if (victim) Destroy(*victim);
        }
    };
    CreateObject("killer").AddComponent<Killer>().victim = &CreateObject("v");
    Probe& p = Find("v")->AddComponent<Probe>();
    p.tag = "v";
    Step();
    gLog.clear();
    // The victim's tick comes after the killer's: it must not run.
    Step(1, 0.01f);
    for (const std::string& line : gLog)
        EXPECT_NE(line, "v:tick");
}

TEST_F(LifecycleTest, DestroyingAParentTakesItsChildren) {
    Make("parent");
    Make("kid", &Find("parent")->transform());
    Step();
    Ref<SceneObject> kid = Find("parent/kid");
    ASSERT_TRUE(kid);
    Destroy(*Find("parent"));
    Step();
    EXPECT_FALSE(kid);
    EXPECT_EQ(Find("kid"), nullptr);
}

// Any mix of objects and components destroyed in one frame: each OnDestroy runs once, and
// what is left (siblings, the parent's children, waiting Starts) is intact.
TEST_F(LifecycleTest, EverythingDestroyedInOneFrameGoesOnceAndLeavesTheRestIntact) {
    struct Order {
        const char* name;
        std::vector<std::string> destroy;  // paths; "path#" destroys only its component
    } orders[] = {
        {"kid, then parent", {"parent/kid", "parent"}},
        {"parent, then kid", {"parent", "parent/kid"}},
        {"component, then its object", {"parent/kid#", "parent/kid"}},
        {"every other sibling", {"parent/s0", "parent/s2", "parent/s4"}},
    };
    for (const Order& order : orders) {
        Make("parent");
        Make("kid", &Find("parent")->transform());
        Make("grandkid", &Find("parent/kid")->transform());
        for (int i = 0; i < 5; ++i)
            Make("s" + std::to_string(i), &Find("parent")->transform());
        gLog.clear();  // the siblings' Starts are still to come
        // The paths are looked up before the first Destroy, so that "parent, then kid" still has
        // the kid to destroy after its parent. The plain pointers stay good through the loop
        // because objects are freed at the end of the frame, in the Step below.
        std::vector<std::pair<SceneObject*, bool>> targets;  // object, only its component
        for (const std::string& path : order.destroy) {
            bool component = path.back() == '#';
            targets.emplace_back(Find(component ? path.substr(0, path.size() - 1) : path),
                                 component);
        }
        for (auto [object, component] : targets) {
            if (component)
                Destroy(*object->GetComponent<Probe>());
            else
                Destroy(*object);
        }
        Step();
        std::map<std::string, int> destroyed, started;
        for (const std::string& line : gLog) {
            std::string who = line.substr(0, line.find(':'));
            if (line.ends_with(":destroy")) ++destroyed[who];
            if (line.ends_with(":start")) ++started[who];
        }
        // An object reached twice, by itself and through its parent, would show here as 2.
        for (auto& [who, n] : destroyed)
            EXPECT_EQ(n, 1) << order.name << ": " << who;
        std::vector<std::string> left;
        if (SceneObject* parent = Find("parent"))
            for (Transform* c : parent->transform().children()) {
                left.push_back(c->object().name());
                // The probes were still waiting for Start when their neighbours went, so a waiting
                // list damaged by the removal would show as 0 or 2 here.
                EXPECT_EQ(started[c->object().name()], 1) << order.name;
            }
        // Picked by the first path of each order. With s0, s2 and s4 gone, the kid, s1 and s3 are
        // left, in the order they were made.
        std::vector<std::string> expected =
            order.destroy[0] == "parent/s0" ? std::vector<std::string>{"kid", "s1", "s3"}
            : order.destroy[0] == "parent/kid#"
                ? std::vector<std::string>{"s0", "s1", "s2", "s3", "s4"}
                : std::vector<std::string>{};
        EXPECT_EQ(left, expected) << order.name;
        if (Find("parent")) Destroy(*Find("parent"));
        Step();
        EXPECT_EQ(Find("parent"), nullptr);
    }
}

// Closing a big scene frees everything once (and in time linear in its size: see
// bench/scene_close_bench.cpp).
struct Count : Component {
    static inline int destroyed = 0;
    void OnDestroy() override { ++destroyed; }
};

TEST_F(LifecycleTest, ClosingAHugeSceneRunsEachOnDestroyOnce) {
    Count::destroyed = 0;
    Scene& big = eng().world().CreateScene("big", -1);
    for (int i = 0; i < 40000; ++i) {
        SceneObject& o = eng().world().CreateObject("o", big, nullptr);
        o.AddComponent<Count>();
        // Odd i adds a child: 40000 roots and 20000 children make the 60000 expected below.
        if (i % 2) eng().world().CreateObject("c", big, &o.transform()).AddComponent<Count>();
    }
    // CloseScene runs the OnDestroy hooks before it returns, so the count is checked without a
    // frame in between.
    eng().world().CloseScene(big);
    EXPECT_EQ(Count::destroyed, 60000);
    Step();  // nothing dangles in the waiting Starts
}

TEST_F(LifecycleTest, DeactivatingDisablesTheSubtreeAndReactivatingDoesNotStartAgain) {
    Make("root");
    Make("leaf", &Find("root")->transform());
    Step(1, 0.01f);
    gLog.clear();
    SceneObject* root = Find("root");
    root->SetActive(false);
    // SetActive calls the hooks before it returns, parent first; no frame has run since the log
    // was cleared.
    EXPECT_EQ(gLog, (std::vector<std::string>{"root:disable", "leaf:disable"}));
    EXPECT_FALSE(root->transform().child(0).object().activeInHierarchy());
    EXPECT_EQ(Find("root"), nullptr);  // inactive objects are not found
    gLog.clear();
    Step(1, 0.005f);
    EXPECT_TRUE(gLog.empty());
    root->SetActive(true);
    // The three frames come to 0.016 s, short of the 0.02 s fixed step, so no fixed hook belongs
    // in the list. There is no "start" either, since both had theirs in the first frame.
    Step(1, 0.001f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"root:enable", "leaf:enable", "root:tick",
                                              "leaf:tick", "root:late", "leaf:late"}));
}

TEST_F(LifecycleTest, ObjectCreatedInactiveInitsOnlyWhenFirstActivated) {
    SceneObject& o = CreateObject("sleeper");
    o.SetActive(false);
    // On an inactive object Init waits, so the tag is set before it and the log later says "s",
    // not "p".
    o.AddComponent<Probe>().tag = "s";
    Step();
    EXPECT_TRUE(gLog.empty());
    o.SetActive(true);
    EXPECT_EQ(gLog, (std::vector<std::string>{"s:init", "s:enable"}));
}

TEST_F(LifecycleTest, DisabledComponentGetsNoTicksButStillInits) {
    SceneObject& o = CreateObject("x");
    o.SetActive(false);
    Probe& p = o.AddComponent<Probe>();
    p.tag = "x";
    // Switched off before the object wakes: activation then runs Init but not OnEnable, and the
    // Step brings neither Start nor a tick.
    p.SetEnabled(false);
    o.SetActive(true);
    Step();
    EXPECT_EQ(gLog, (std::vector<std::string>{"x:init"}));
}

// Components of one type side by side on a tick list run one after another without a
// virtual call each; what a tick does to the list must still count at once: a row of five
// ("a" and "b" two types), where one of them acts on its tick in the second frame.
struct RowBase : Component {
    std::string name;
    std::function<void(RowBase&)> act;  // once
    void Say() {
        gLog.push_back(name);
        if (!act) return;
        // Moved out and cleared before the call, so it can't run again even if the call breaks off
        // or the same row ticks once more. A moved-from std::function may still hold something,
        // hence the explicit nullptr.
        auto now = std::move(act);
        act = nullptr;
        now(*this);
    }
};
// Each kKind is a separate type with the same behaviour, so "aabaa" puts a component of another
// type in the middle of a row.
template <char kKind>
struct Row final : RowBase {
    void Tick() override { Say(); }
};

TEST_F(LifecycleTest, WhatATickDoesToItsRowCountsAtOnce) {
    using Names = std::vector<std::string>;
    // The actor is an index into kinds, and its act runs in the second frame. thisFrame is who
    // ticks in that frame, nextFrame who ticks in the one after, and errorLines counts both frames
    // together.
    struct Case {
        const char* what;
        const char* kinds;
        int actor;
        std::function<void(RowBase& self, std::vector<RowBase*>& row)> act;
        Names thisFrame, nextFrame;
        size_t errorLines;
    };
    const Names all{"r0", "r1", "r2", "r3", "r4"};
    // The five rows first, then the 64 added ones, which join at the end and have their first tick
    // in the next frame.
    Names grown = all;
    grown.insert(grown.end(), 64, "new");
    const Case cases[] = {
        {"destroys the next",
         "aaaaa",
         1,
         [](RowBase&, std::vector<RowBase*>& row) { Destroy(row[2]->object()); },
         {"r0", "r1", "r3", "r4"},
         {"r0", "r1", "r3", "r4"},
         0},
        {"destroys the next of its own type past another type",
         "aabaa",
         2,
         [](RowBase&, std::vector<RowBase*>& row) { Destroy(row[3]->object()); },
         {"r0", "r1", "r2", "r4"},
         {"r0", "r1", "r2", "r4"},
         0},
        {"uses a missing reference",
         "aaaaa",
         1,
         [](RowBase&, std::vector<RowBase*>&) {
             // Using an empty Ref logs one error and costs r1 its next tick, while r2 to r4 still
             // tick in the same frame.
             Ref<SceneObject> none;
             none->SetActive(true);
         },
         all,
         {"r0", "r2", "r3", "r4"},
         1},
        {"adds many alike (the list grows)", "aaaaa", 1,
         [](RowBase&, std::vector<RowBase*>&) {
             for (int i = 0; i < 64; ++i)
                 CreateObject("new").AddComponent<Row<'a'>>().name = "new";
         },
         all, grown, 0},
        {"switches the next off, and itself off and on",
         "aaaaa",
         1,
         [](RowBase& self, std::vector<RowBase*>& row) {
             // r2 drops out of both frames. r1 has already ticked, and going off and on moves it
             // to the end of the list: it must not tick a second time in this frame, and comes
             // last in the next.
             row[2]->SetEnabled(false);
             self.SetEnabled(false);
             self.SetEnabled(true);
         },
         {"r0", "r1", "r3", "r4"},
         {"r0", "r3", "r4", "r1"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RowBase*> row;
        for (int i = 0; c.kinds[i]; ++i) {
            SceneObject& o = CreateObject("r" + std::to_string(i));
            RowBase& r = c.kinds[i] == 'a' ? static_cast<RowBase&>(o.AddComponent<Row<'a'>>())
                                           : o.AddComponent<Row<'b'>>();
            r.name = o.name();
            row.push_back(&r);
        }
        Step(1, 1.0f / 60);  // starts
        gLog.clear();
        errors.clear();
        row[c.actor]->act = [&c, &row](RowBase& self) { c.act(self, row); };
        Step(1, 1.0f / 60);
        EXPECT_EQ(gLog, c.thisFrame);
        gLog.clear();
        Step(1, 1.0f / 120);
        EXPECT_EQ(gLog, c.nextFrame);
        EXPECT_EQ(errors.size(), c.errorLines);
        // The roots include the 64 extra objects as well. The Step that follows frees them, so the
        // next case can use the names r0 to r4 again.
        for (auto* scene : SceneManager::openScenes())
            for (SceneObject* o : scene->rootObjects())
                Destroy(*o);
        Step();
        gLog.clear();
    }
}

TEST_F(LifecycleTest, ComponentsWithoutTickHooksCostNoTickSlot) {
    size_t before = eng().world().tickCount();
    for (int i = 0; i < 50; ++i)
        CreateObject("q").AddComponent<Quiet>();
    Step();
    EXPECT_EQ(eng().world().tickCount(), before);
}

TEST_F(LifecycleTest, FixedTicksCountWholeSteps) {
    struct Counter : Component {
        int fixed = 0;
        void FixedTick() override {
            ++fixed;
            // Inside FixedTick deltaTime gives the fixed step, not the 1/60 s of the frame.
            EXPECT_FLOAT_EQ(Time::deltaTime(), Time::fixedDeltaTime());
        }
    };
    Counter& c = CreateObject("c").AddComponent<Counter>();
    Step(10, 1.0f / 60);  // 1/6 s of game time holds 8 whole 0.02 s steps
    EXPECT_EQ(c.fixed, 8);
    // About 0.0067 s was left over towards a ninth step; at time scale 0 no game time is added, so
    // that step doesn't come due.
    Time::SetTimeScale(0);
    Step(10, 1.0f / 60);
    EXPECT_EQ(c.fixed, 8);
}

TEST_F(LifecycleTest, FrameDeltaIsCappedAndScaled) {
    Step(1, 2.0f);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 1.0f / 3.0f);
    Time::SetTimeScale(0.5f);
    Step(1, 0.1f);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.05f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.1f);
    EXPECT_EQ(Time::frameCount(), 2);
}

TEST_F(LifecycleTest, TransformWorldPoseFollowsTheParent) {
    SceneObject& parent = CreateObject("parent");
    SceneObject& child = CreateObject("child", &parent.transform());
    parent.transform().SetPosition({10, 0, 0});
    parent.transform().SetEulerAngles({0, 90, 0});
    // A yaw of 90 degrees turns the parent's forward, +z, into world +x, so 2 forward from (10, 0,
    // 0) is (12, 0, 0).
    child.transform().SetLocalPosition({0, 0, 2});
    Vector3 p = child.transform().position();
    EXPECT_NEAR(p.x, 12, 1e-4);
    EXPECT_NEAR(p.z, 0, 1e-4);
    EXPECT_NEAR(child.transform().forward().x, 1, 1e-4);
    // Moving the child under another parent keeps its world pose.
    SceneObject& other = CreateObject("other");
    other.transform().SetPosition({-5, 1, 0});
    // The world position stays at x = 12, so under a parent at x = -5 the local x becomes 12 -
    // (-5) = 17.
    child.transform().SetParent(&other.transform());
    EXPECT_NEAR(child.transform().position().x, 12, 1e-4);
    EXPECT_NEAR(child.transform().localPosition().x, 17, 1e-4);
    // The child still faces world +x, so world right is its own forward, +z.
    EXPECT_NEAR(child.transform().InverseTransformDirection(Vector3::Right()).z, 1, 1e-4);
}

}  // namespace
