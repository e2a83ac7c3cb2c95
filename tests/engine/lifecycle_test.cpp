// Hook order and timing: creation, activation, Start before the first tick, objects made
// and destroyed in the middle of a frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene.h"
#include "engine/time.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

std::vector<std::string> gLog;

// Records every hook as "name:hook".
struct Probe : Component {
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
    Step(1, 0.01f);
    EXPECT_EQ(gLog,
              (std::vector<std::string>{"child:start", "child:fixed", "child:tick", "child:late"}));
}

TEST_F(LifecycleTest, DestroyStopsHooksAtOnceAndFreesAtTheEndOfTheFrame) {
    struct Killer : Component {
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

TEST_F(LifecycleTest, DeactivatingDisablesTheSubtreeAndReactivatingDoesNotStartAgain) {
    Make("root");
    Make("leaf", &Find("root")->transform());
    Step(1, 0.01f);
    gLog.clear();
    SceneObject* root = Find("root");
    root->SetActive(false);
    EXPECT_EQ(gLog, (std::vector<std::string>{"root:disable", "leaf:disable"}));
    EXPECT_FALSE(root->transform().child(0).object().activeInHierarchy());
    EXPECT_EQ(Find("root"), nullptr);  // inactive objects are not found
    gLog.clear();
    Step(1, 0.005f);
    EXPECT_TRUE(gLog.empty());
    root->SetActive(true);
    Step(1, 0.001f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"root:enable", "leaf:enable", "root:tick",
                                              "leaf:tick", "root:late", "leaf:late"}));
}

TEST_F(LifecycleTest, ObjectCreatedInactiveInitsOnlyWhenFirstActivated) {
    SceneObject& o = CreateObject("sleeper");
    o.SetActive(false);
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
    p.SetEnabled(false);
    o.SetActive(true);
    Step();
    EXPECT_EQ(gLog, (std::vector<std::string>{"x:init"}));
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
            EXPECT_FLOAT_EQ(Time::deltaTime(), Time::fixedDeltaTime());
        }
    };
    Counter& c = CreateObject("c").AddComponent<Counter>();
    Step(10, 1.0f / 60);  // 1/6 s of game time holds 8 whole 0.02 s steps
    EXPECT_EQ(c.fixed, 8);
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
    child.transform().SetLocalPosition({0, 0, 2});
    Vector3 p = child.transform().position();
    EXPECT_NEAR(p.x, 12, 1e-4);
    EXPECT_NEAR(p.z, 0, 1e-4);
    EXPECT_NEAR(child.transform().forward().x, 1, 1e-4);
    // Moving the child under another parent keeps its world pose.
    SceneObject& other = CreateObject("other");
    other.transform().SetPosition({-5, 1, 0});
    child.transform().SetParent(&other.transform());
    EXPECT_NEAR(child.transform().position().x, 12, 1e-4);
    EXPECT_NEAR(child.transform().localPosition().x, 17, 1e-4);
    EXPECT_NEAR(child.transform().InverseTransformDirection(Vector3::Right()).z, 1, 1e-4);
}

}  // namespace
