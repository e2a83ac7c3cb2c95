// Delayed calls by name, waiting routines and delayed destroys, in game time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/reflect.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

// Logs the frame number along with the name, so one comparison checks both the order of the calls
// and the frame they ran in.
struct Caller : Component {
    std::vector<std::string> calls;
    void Ping() { calls.push_back("ping@" + std::to_string(Time::frameCount())); }
    void Pong() { calls.push_back("pong@" + std::to_string(Time::frameCount())); }
    // Invoke takes a method's name as text and finds it through these entries.
    static void Reflect(TypeBuilder<Caller>& t) {
        t.Method("Ping", &Caller::Ping);
        t.Method("Pong", &Caller::Pong);
    }
};

// Needs no Reflect: StartRoutine is handed the routine itself, not a name to look up.
struct Waiter : Component {
    std::vector<std::string> steps;
    // Uses one kind of wait after another and logs after each, so the last entry tells which wait
    // it is held at. It writes through the component, which must therefore outlive it.
    Routine Run() {
        steps.push_back("begin");
        co_await WaitForSeconds(0.1f);
        steps.push_back("after 0.1s@" + std::to_string(Time::frameCount()));
        co_await NextFrame{};
        steps.push_back("next frame@" + std::to_string(Time::frameCount()));
        co_await NextFixedStep{};
        steps.push_back("fixed");
    }
};

class SchedulerTest : public testing_support::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        Registry::Get().Add<Caller>("TestCaller");
    }
};

constexpr float kDt = 0.05f;  // 20 frames a second: frame n ends at game time n * 0.05

TEST_F(SchedulerTest, InvokeRunsOnceAfterItsDelayInGameTime) {
    Caller& c = CreateObject("c").AddComponent<Caller>();
    // 0.12 lies between the ends of frame 2 (0.10) and frame 3 (0.15), so the call runs in frame
    // 3.
    c.Invoke("Ping", 0.12f);
    EXPECT_TRUE(c.IsInvoking("Ping"));
    Step(2, kDt);
    EXPECT_TRUE(c.calls.empty());
    Step(1, kDt);  // t = 0.15
    EXPECT_EQ(c.calls, std::vector<std::string>{"ping@3"});
    EXPECT_FALSE(c.IsInvoking("Ping"));
    // Long enough for a second call, had the delay been taken as a period.
    Step(5, kDt);
    EXPECT_EQ(c.calls.size(), 1u);
}

TEST_F(SchedulerTest, InvokeRepeatingKeepsItsPeriodUntilCancelledByName) {
    Caller& c = CreateObject("c").AddComponent<Caller>();
    c.InvokeRepeating("Ping", 0.1f, 0.1f);
    // Due at 0.14, so it runs in frame 3, between the pings of frames 2 and 4.
    c.Invoke("Pong", 0.14f);
    Step(6, kDt);  // pings at 0.1, 0.2, 0.3; pong at 0.14
    EXPECT_EQ(c.calls, (std::vector<std::string>{"ping@2", "pong@3", "ping@4", "ping@6"}));
    c.CancelInvoke("Ping");
    EXPECT_FALSE(c.IsInvoking("Ping"));
    // Another 0.3 s, in which three more pings would have come.
    Step(6, kDt);
    EXPECT_EQ(c.calls.size(), 4u);
}

TEST_F(SchedulerTest, NothingFallsDueWhileTheTimeScaleIsZero) {
    Caller& c = CreateObject("c").AddComponent<Caller>();
    Waiter& w = CreateObject("w").AddComponent<Waiter>();
    c.Invoke("Ping", 0.1f);
    w.StartRoutine(w.Run());
    Time::SetTimeScale(0);
    // Frames are still counted while game time stands still, which is why the ping below carries
    // the number 102.
    Step(100, kDt);
    EXPECT_TRUE(c.calls.empty());
    EXPECT_EQ(w.steps, std::vector<std::string>{"begin"});
    Time::SetTimeScale(1);
    // Two frames of 0.05 s make up the whole 0.1 s delay: none of it passed during the pause.
    Step(2, kDt);
    EXPECT_EQ(c.calls, std::vector<std::string>{"ping@102"});
    EXPECT_EQ(w.steps.size(), 2u);
}

TEST_F(SchedulerTest, RoutineWaitsInGameTimeThenAFrameThenAFixedStep) {
    Waiter& w = CreateObject("w").AddComponent<Waiter>();
    w.StartRoutine(w.Run());
    EXPECT_EQ(w.steps, std::vector<std::string>{"begin"});  // ran up to its first wait
    // The 0.1 s are over in frame 2. Waiting for the next frame then resumes in frame 3, not later
    // in the same one.
    Step(3, kDt);
    EXPECT_EQ(w.steps, (std::vector<std::string>{"begin", "after 0.1s@2", "next frame@3"}));
    Step(1, kDt);
    EXPECT_EQ(w.steps.back(), "fixed");
}

TEST_F(SchedulerTest, RoutinesDieWithTheirComponentAndStopWhenTheObjectIsDeactivated) {
    Waiter& w = CreateObject("w").AddComponent<Waiter>();
    w.StartRoutine(w.Run());
    w.object().SetActive(false);
    Step(10, kDt);
    EXPECT_EQ(w.steps.size(), 1u);

    Waiter& w2 = CreateObject("w2").AddComponent<Waiter>();
    w2.StartRoutine(w2.Run());
    // The routine is still waiting here, so its entry in the scheduler has to go along with the
    // object.
    Destroy(w2.object());
    Step(10, kDt);  // the routine's frame is freed with the component: nothing may run
    EXPECT_EQ(eng().scheduler().pendingCount(), 0u);
}

TEST_F(SchedulerTest, DelayedCallsOfADestroyedComponentNeverRun) {
    Caller& c = CreateObject("c").AddComponent<Caller>();
    c.Invoke("Ping", 0.1f);
    Destroy(c.object());
    Step(5, kDt);
    // The component is gone by now and its list of calls must not be read, so the scheduler's
    // count is checked instead.
    EXPECT_EQ(eng().scheduler().pendingCount(), 0u);
}

// Many destroyed in one frame drop what they own together; the others' calls and routines
// still run.
TEST_F(SchedulerTest, ComponentsDestroyedTogetherDropTheirCallsAndTheOthersKeepTheirs) {
    std::vector<Caller*> callers;
    std::vector<Waiter*> waiters;
    for (int i = 0; i < 6; ++i) {
        SceneObject& o = CreateObject("o" + std::to_string(i));
        callers.push_back(&o.AddComponent<Caller>());
        waiters.push_back(&o.AddComponent<Waiter>());
        callers.back()->InvokeRepeating("Ping", 0.05f, 0.05f);
        waiters.back()->StartRoutine(waiters.back()->Run());
    }
    for (int i = 0; i < 6; i += 2)
        Destroy(callers[i]->object());
    Destroy(*callers[1]);  // a component alone, its object stays
    Step(30, kDt);
    EXPECT_FALSE(callers[3]->calls.empty());
    EXPECT_FALSE(callers[5]->calls.empty());
    EXPECT_EQ(waiters[1]->steps.back(), "fixed");
    // Two repeating calls are left, and nothing of the destroyed.
    EXPECT_EQ(eng().scheduler().pendingCount(), 2u);
}

TEST_F(SchedulerTest, InvokeOfAnUnknownOperationIsAnErrorLine) {
    Caller& c = CreateObject("c").AddComponent<Caller>();
    // A misspelt name is reported at the call, not when the delay has passed; no frame is stepped
    // here.
    c.Invoke("Pnig", 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("\"Pnig\""), std::string::npos);
    EXPECT_FALSE(c.IsInvoking("Pnig"));
}

TEST_F(SchedulerTest, DelayedDestroyWaitsForGameTime) {
    SceneObject& o = CreateObject("doomed");
    // Turns false once the object is destroyed. The plain reference o must not be used after that.
    Ref<SceneObject> ref = o;
    Destroy(o, 0.2f);
    // 0.15 s of the 0.2 s. The twenty paused frames after it add nothing, and one more frame then
    // completes the delay.
    Step(3, kDt);
    EXPECT_TRUE(ref);
    Time::SetTimeScale(0);
    Step(20, kDt);
    EXPECT_TRUE(ref);
    Time::SetTimeScale(1);
    Step(1, kDt);
    EXPECT_FALSE(ref);
}

// Calls, timers and routines that fall due within one frame run in the order they fell due
// (ties: the order they were asked for); what runs may cancel what is still to come, itself
// included.
TEST_F(SchedulerTest, EverythingDueInOneFrameRunsInDueOrderAndMayCancelTheRest) {
    struct Ordered : Component {
        std::vector<std::string>* out;
        int repeats = 0;
        void A() { out->push_back("A"); }
        void B() { out->push_back("B"); }
        // Cancels the A due at 0.3. The one due at 0.1 has already run by then.
        void C() {
            out->push_back("C");
            CancelInvoke("A");
        }
        // While a repeating call runs it still counts as invoking, which the text logs. The third
        // run cancels its own repetition.
        void Again() {
            out->push_back(IsInvoking("Again") ? "again" : "again, no longer invoking");
            if (++repeats == 3) CancelInvoke("Again");
        }
        Routine Wait() {
            co_await WaitForSeconds(0.15f);
            out->push_back("routine");
        }
        static void Reflect(TypeBuilder<Ordered>& t) {
            t.Method("A", &Ordered::A).Method("B", &Ordered::B).Method("C", &Ordered::C);
            t.Method("Again", &Ordered::Again);
        }
    };
    Registry::Get().Add<Ordered>("TestOrdered");
    std::vector<std::string> out;
    Ordered& o = CreateObject("o").AddComponent<Ordered>();
    // Must be set before the first frame, because the methods write through this pointer.
    o.out = &out;
    o.Invoke("B", 0.1f);
    o.Invoke("A", 0.1f);
    eng().scheduler().After(0.1f, [&out] { out.push_back("timer"); });
    o.StartRoutine(o.Wait());
    o.Invoke("C", 0.2f);
    o.Invoke("A", 0.3f);
    o.InvokeRepeating("Again", 0.12f, 0.12f);
    // Due in turn: B, A and the timer at 0.1, Again at 0.12, the routine at 0.15, C at 0.2 and
    // Again at 0.24. The A at 0.3 has been cancelled by C.
    Step(1, 0.33f);  // one frame past 0.3 s
    EXPECT_EQ(out, (std::vector<std::string>{"B", "A", "timer", "again", "routine", "C", "again"}));
    // Takes game time to 0.66. Again is due at 0.36 and cancels itself there, so the runs at 0.48
    // and 0.60 do not happen.
    Step(1, 0.33f);
    EXPECT_EQ(out.back(), "again");
    EXPECT_EQ(o.repeats, 3);
    EXPECT_FALSE(o.IsInvoking());
    EXPECT_EQ(eng().scheduler().pendingCount(), 0u);
}

// Several delayed destroys of one object: the earliest holds, and only one waits.
TEST_F(SchedulerTest, ADelayedDestroyKeepsTheEarliestRequest) {
    struct Case {
        float first, second, removedBy;
    };
    // The shorter delay first, last, and equal to the other: all three end at 0.2.
    for (const Case& c : {Case{0.5f, 0.2f, 0.2f}, Case{0.2f, 0.5f, 0.2f}, Case{0.2f, 0.2f, 0.2f}}) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        SceneObject& o = CreateObject("doomed");
        Ref<SceneObject> ref = o;
        Destroy(o, c.first);
        Destroy(o, c.second);
        EXPECT_EQ(eng().scheduler().pendingCount(), 1u);
        double start = Time::time();
        // The limit of one second ends the loop if the object is never removed, so the test fails
        // instead of hanging.
        while (ref && Time::time() - start < 1)
            Step(1, kDt);
        EXPECT_FALSE(ref);
        EXPECT_NEAR(Time::time() - start, c.removedBy, 1e-4);
        EXPECT_EQ(eng().scheduler().pendingCount(), 0u);
    }
}

// A timed removal asks for its item's removal every frame, also while the game is paused:
// one timer waits however long the pause, and the item goes when its time comes.
TEST_F(SchedulerTest, ATimedRemovalHoldsOneTimerThroughAPause) {
    LoadText(
        R"({"objects": [{"name": "Remover", "components": [{"type": "DGOOT3", "item": "Item"}]},
                             {"name": "Item"}]})");
    Ref<SceneObject> item = Find("Item");
    // The removal time is 3 s, or 180 frames at this rate, and 60 of them pass here.
    Step(60, 1.0f / 60);  // 1 s of the 3
    Time::SetTimeScale(0);
    Step(60 * 60, 1.0f / 60);  // a minute's pause
    EXPECT_EQ(eng().scheduler().pendingCount(), 1u);
    Time::SetTimeScale(1);
    // 60 and 119 make 179 frames, one short of 3 s. The three frames after that pass the mark with
    // room for rounding.
    Step(119, 1.0f / 60);
    EXPECT_TRUE(item) << "3 s of game time have not passed yet";
    Step(3, 1.0f / 60);
    EXPECT_FALSE(item);
    EXPECT_EQ(eng().scheduler().pendingCount(), 0u);
}

}  // namespace
