// A reference that is not set, or whose target was destroyed, used by a component: one
// error line naming the object, the component and the field, that component stops, and
// the frame and the game go on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gui.h"
#include "engine/reflect.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

// Uses `target` (or another reference) in the hook named by `where`.
struct Careless : Component {
    Ref<SceneObject> target;
    // Two unset entries, because `useItem` reaches for index 1 and the expected error names that
    // element.
    std::vector<Ref<SceneObject>> items{2};
    // Must be set before the first step, since Start reads it. "Invoke" and "Routine" are not
    // hooks: Start turns them into a timer or a routine that makes the use later.
    std::string where;
    // `useOwn` wins over `useItem`; with neither set, `target` is used.
    bool useItem = false, useOwn = false;
    int hooks = 0;  // every hook call, before the use

    // Counts before touching the reference, so the call that fails is counted too. `r` is bound to
    // the member and not copied, so the use is made through the component's own field, the one the
    // error has to name.
    void Use() {
        ++hooks;
        const Ref<SceneObject>& r = useOwn ? own_ : useItem ? items[1] : target;
        r->SetActive(true);
    }
    // `where` is a std::string, so this compares the text and not the pointers.
    void At(const char* hook) {
        if (where == hook) Use();
    }
    void Start() override {
        At("Start");
        // The timer repeats so that the test can tell whether a stop also ends it: a timer that
        // lived on would keep raising `hooks`.
        if (where == "Invoke") InvokeRepeating("Poke", 0.05f, 0.05f);
        if (where == "Routine") StartRoutine(Later());
    }
    void FixedTick() override { At("FixedTick"); }
    void Tick() override { At("Tick"); }
    void LateTick() override { At("LateTick"); }
    void OnGui() override { At("OnGui"); }
    void Poke() { Use(); }
    // The use comes after the wait, so the failure arises while a routine is being resumed and not
    // inside a hook.
    Routine Later() {
        co_await WaitForSeconds(0.05f);
        Use();
    }
    // Registering `target` and `items` is what gives the errors a field name to print. `own_` is
    // left out on purpose, so its error reads "a reference of its own". `Poke` is registered
    // because InvokeRepeating is given it by name.
    static void Reflect(TypeBuilder<Careless>& t) {
        t.Field("target", &Careless::target).Field("items", &Careless::items);
        t.Method("Poke", &Careless::Poke);
    }

  private:
    Ref<SceneObject> own_;
};

// A bystander whose count shows that the frame goes on for other components after one of them
// stops.
struct Ticker : Component {
    int ticks = 0;
    void Tick() override { ++ticks; }
};

class MissingReferenceTest : public testing_support::EngineTest {
  protected:
    void SetUp() override {
        // The base sets up first, then the type is registered under the name that the error lines
        // print.
        EngineTest::SetUp();
        Registry::Get().Add<Careless>("Careless");
    }
};

TEST_F(MissingReferenceTest, TheComponentThatUsesItStopsWithOneLineAndTheRestGoesOn) {
    struct Case {
        const char* where;
        bool item, own, destroyedTarget;
        // The part of the error line that says which reference was used; the rest is the same in
        // each case.
        const char* field;
    };
    const Case cases[] = {
        {"Start", false, false, false, "field \"target\""},
        {"FixedTick", false, false, true, "field \"target\""},
        {"Tick", false, false, true, "field \"target\""},
        {"LateTick", true, false, false, "field \"items\", element 1"},
        {"OnGui", false, false, true, "field \"target\""},
        {"Invoke", false, false, true, "field \"target\""},
        {"Routine", false, false, true, "field \"target\""},
        {"Tick", false, true, false, "a reference of its own (not a scene field)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " " + c.field);
        // The lines gather over the whole test, so each case starts with an empty list to be able
        // to count its own.
        errors.clear();
        SceneObject& holder = CreateObject("holder");
        Careless& careless = holder.AddComponent<Careless>();
        careless.where = c.where;
        careless.useItem = c.item;
        careless.useOwn = c.own;
        if (c.destroyedTarget) {
            SceneObject& gone = CreateObject("gone");
            // The reference is set first and its target destroyed afterwards, so this case differs
            // from one where the field was never set. Both must end in the same error.
            careless.target = &gone;
            Destroy(gone);
        }
        Ticker& ticker = CreateObject("ticker").AddComponent<Ticker>();
        // Ten frames are about 0.167 s, enough for the 0.05 s timer and routine to come due.
        Step(10, 1.0f / 60);
        // An ASSERT, because the next line reads `errors[0]`.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], std::string("object \"holder\", component \"Careless\", ") + c.field +
                                 ": not set, or its target was destroyed; the component stops");
        EXPECT_TRUE(careless.stopped());
        EXPECT_TRUE(careless.enabled()) << "stopped, not switched off";
        // The count is taken after the stop. Ten more frames must leave it as it is, whichever
        // hook, timer or routine made the use.
        int hooks = careless.hooks;
        EXPECT_GE(hooks, 1);
        Step(10, 1.0f / 60);
        EXPECT_EQ(careless.hooks, hooks) << "a stopped component got hooks";
        EXPECT_EQ(errors.size(), 1u);
        // Ten frames before and ten after the check, with no tick lost in the frame where the
        // other component stopped.
        EXPECT_EQ(ticker.ticks, 20) << "the other components tick on";
        // The next case makes objects with the same names, so these are destroyed and a step is
        // run before it begins.
        Destroy(holder);
        Destroy(ticker.object());
        Step();
    }
}

// A timed removal takes away an object a countdown switches off: the countdown stops when
// it next reaches for it, and the level goes on.
TEST_F(MissingReferenceTest, ACountdownWhoseObjectWasRemovedStopsAndTheLevelGoesOn) {
    // `E5` is the only field of the countdown that points at `L/b`, the object the remover takes
    // away. The other `L` references share `L/a`, which stays, so the error can name just one
    // field.
    LoadText(R"({"objects": [
      {"name": "Canvas", "components": [{"type": "Canvas"}],
       "children": [{"name": "Timer", "components": [{"type": "Text"}]}]},
      {"name": "Countdown", "components": [
        {"type": "CountDown13", "timeLeft": 1, "text": "Canvas/Timer", "Ball": "Up",
         "BallS": "L/a", "RI": "L/a", "HD": "L/a", "LF": "L/a", "RH": "L/a", "CT": "L/a",
         "CM": "L/a", "RT": "L/a", "CamB": "L/a", "CamM": "L/a", "CB": "L/a", "PS": "L/a",
         "PS2": "L/a", "E1": "L/a", "E2": "L/a", "E3": "L/a", "E4": "L/a", "E5": "L/b",
         "E6": "L/a"}]},
      {"name": "Remover", "components": [{"type": "DGOOT3", "item": "L/b"}]},
      {"name": "Up", "active": false},
      {"name": "L", "children": [{"name": "a"}, {"name": "b"}]}]})");
    // A complaint from the loader would otherwise be counted as the countdown's error below.
    ASSERT_TRUE(errors.empty()) << errors.front();
    // The raw pointer stays good for the whole test because only `L/b` is removed, not the
    // countdown's object.
    Component* countdown = Find("Countdown")->components()[0].get();
    SceneObject* a = Find("L/a");
    // 240 frames make 4 s, which leaves a second after the removal for the countdown to reach
    // `E5`.
    Step(60 * 4, 1.0f / 60);  // the removal falls due at 3 s
    EXPECT_EQ(Find("L/b"), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "object \"Countdown\", component \"CountDown13\", field \"E5\": not set, or its "
              "target was destroyed; the component stops");
    EXPECT_TRUE(countdown->stopped());
    EXPECT_FALSE(a->activeSelf()) << "switched off before the countdown stopped";
    EXPECT_NE(Find("Up"), nullptr) << "the countdown's Ball is switched on";
}

// Required references left unset are reported when the scene loads, one line each, and the
// scene still plays.
TEST_F(MissingReferenceTest, TheLoaderNamesEveryRequiredReferenceLeftUnset) {
    // A field left out and a field given as null both count as unset. `Sound` is given, so it must
    // not be reported.
    Scene* s = LoadText(R"({"objects": [
      {"name": "Switch", "components": [{"type": "EBFPS", "Sound": "Switch"}]},
      {"name": "Remover", "components": [{"type": "DGOOT", "item": null}]},
      {"name": "Car", "components": [{"type": "InputModeSwitch"}]}]})",
                        "unset");
    ASSERT_NE(s, nullptr);
    // The second argument of LoadText names the scene file, and each line from the loader begins
    // with that file's path.
    const std::string file = (tempDir / "unset.json").string();
    const std::string why = ": not set (the component stops when it needs it)";
    // Comparing the whole list also fixes the order: objects as they stand in the scene, with
    // `textO` before `S2` within one component.
    EXPECT_EQ(errors,
              (std::vector<std::string>{
                  file + ": object \"Switch\", component \"EBFPS\", field \"textO\"" + why,
                  file + ": object \"Switch\", component \"EBFPS\", field \"S2\"" + why,
                  file + ": object \"Remover\", component \"DGOOT\", field \"item\"" + why,
                  file + ": object \"Car\", component \"InputModeSwitch\", field \"car\"" + why,
              }));
    // Drops the loader's lines so that what follows counts only errors raised while the scene
    // plays.
    errors.clear();
    Step(3);
    // EBFPS uses textO at its start: it stops; the others skip what is missing.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("component \"EBFPS\", field \"textO\""), std::string::npos)
        << errors[0];
}

}  // namespace
