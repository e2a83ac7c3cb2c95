// Level countdowns: the label text and its rounding, the time-out switching, and each
// member's constants.
#include <fmt/format.h>

#include <fstream>

#include "engine/scenes.h"
#include "engine/time.h"
#include "engine/ui.h"

#include "level/CountDown.h"
#include "tests/level/level_fixture.h"

using testing_support::LevelTest;

namespace {

struct LabelCase {
    float timeLeft;
    const char* label;
};

TEST(TimeLeftText, RoundsHalvesToTheEvenNeighbourAndNeverWritesMinusZero) {
    const LabelCase cases[] = {
        {99.0f - 0.02f, "Time Left:99"},
        {98.5f, "Time Left:98"},
        {97.5f, "Time Left:98"},
        {98.51f, "Time Left:99"},
        {98.49f, "Time Left:98"},
        {2.5f, "Time Left:2"},
        {3.5f, "Time Left:4"},
        {2.49f, "Time Left:2"},
        {0.0f, "Time Left:0"},
        {0.5f, "Time Left:0"},
        {-0.3f, "Time Left:0"},
        {-0.5f, "Time Left:0"},
        {-2.5f, "Time Left:-2"},
        {-3.5f, "Time Left:-4"},
        {-2.0f, "Time Left:-2"},
        {320.0f, "Time Left:320"},
        {1234567.0f, "Time Left:1234567"},
    };
    for (const LabelCase& c : cases)
        EXPECT_EQ(TimeLeftText(c.timeLeft), c.label) << "timeLeft " << c.timeLeft;
}

}  // namespace

namespace {

// The object fields of a countdown type after `text`, as scene files name them.
std::vector<std::string> ObjectFields(const engine::TypeInfo& type) {
    std::vector<std::string> out;
    // Keeps the order of the type's own field list; Switches and RunOut both build their strings
    // from it, so the two can be compared.
    for (const auto& f : type.fields())
        if (f.typeName == "object") out.push_back(f.name);
    return out;
}

// A scene with one countdown of `type`: a label "Label" and one object per object field,
// named after the field; `Ball` starts off and every other one on.
std::string CountDownScene(const std::string& type, const std::string& extraFields = "") {
    const engine::TypeInfo* info = engine::Registry::Get().Find(type);
    EXPECT_NE(info, nullptr) << type;
    // extraFields is pasted in as raw JSON, so it must bring its own leading comma, as in ,
    // "timeLeft": 3.
    std::string fields = R"("text": "Label")" + extraFields;
    std::string objects = R"({"name": "Label", "components": [{"type": "Text"}]})";
    for (const std::string& name : ObjectFields(*info)) {
        // A field refers to its object by name: for Ball this adds "Ball": "Ball", and the next
        // line adds the object itself, in the opposite state to the one RunOut expects, so a
        // switch that does not happen shows up.
        fields += fmt::format(R"(, "{0}": "{0}")", name);
        objects += fmt::format(R"(, {{"name": "{}", "active": {}}})", name, name != "Ball");
    }
    return fmt::format(R"({{"objects": [{{"name": "Timer", "components": [
        {{"type": "{}", {}}}]}}, {}]}})",
                       type, fields, objects);
}

// Switches reads the live scene and RunOut spells the end state in the same format, so comparing
// the two strings tells whether the time-out has come. Equal means every object is in its end
// state; unequal only means that at least one is not.
class CountDownTest : public LevelTest {
  protected:
    std::string Label() { return Must("Label").GetComponent<engine::Text>()->text; }
    // "on" / "off" for each object field, in field order.
    std::string Switches(const std::string& type) {
        std::string out;
        for (const std::string& name : ObjectFields(*engine::Registry::Get().Find(type)))
            out += name + (Must(name).activeSelf() ? ":on " : ":off ");
        return out;
    }
    // What Switches shows once the time has run out: Ball on, every other field off.
    std::string RunOut(const std::string& type) {
        std::string out;
        for (const std::string& name : ObjectFields(*engine::Registry::Get().Find(type)))
            out += name + (name == "Ball" ? ":on " : ":off ");
        return out;
    }
};

struct Member {
    const char* type;
    float startTime;
    // True where the type has a timeLeft field that scene files may set; it then comes first,
    // before text.
    bool startTimeInScene;
    std::vector<std::string> objectFields;  // Ball, then the ones switched off
};

// Written out by hand instead of read from the registry, since the registry is what the tests
// compare it with. A type that gains, loses or reorders a field needs its row changed too.
const Member kMembers[] = {
    {"CountDown",
     100,
     false,
     {"Ball", "BallS", "RI", "BR", "HD", "LF", "RH", "CT", "RT", "CamB", "CamM", "CB", "PS"}},
    {"CountDown1",
     99,
     false,
     {"Ball", "BallS", "RI", "BR", "HD", "LF", "RH", "CT", "CM", "RT", "CamB", "CamM", "CB", "PS",
      "E1", "E2"}},
    {"CountDown10",
     99,
     false,
     {"Ball", "BallS", "RI", "BR", "HD", "LF", "RH", "CT", "CM", "RT", "CamB", "CamM", "CB", "PS",
      "RD", "RD2"}},
    {"CountDown11",
     320,
     false,
     {"Ball", "BallS", "RI", "BR", "LF", "RH", "CT", "CM", "RT", "CamB", "CamM"}},
    {"CountDown13", 159, true, {"Ball", "BallS", "RI", "HD",  "LF", "RH", "CT", "CM", "RT", "CamB",
                                "CamM", "CB",    "PS", "PS2", "E1", "E2", "E3", "E4", "E5", "E6"}},
    {"CountDown14",
     152,
     true,
     {"Ball", "BallS", "RI", "HD", "LF", "RH", "CT", "CM", "RT", "CamB", "CamM", "CB", "PS", "E1",
      "E2", "E3", "E4", "E5", "E6"}},
    {"CountDown15", 120, true, {"Ball", "BallS", "BR",   "HD",   "LF", "RH", "CT",
                                "CM",   "RT",    "CamB", "CamM", "CB", "E1", "E2",
                                "E3",   "E4",    "E5",   "E6",   "E7", "E8", "E9"}},
    {"CountDown19",
     100,
     false,
     {"Ball", "BallS", "RI", "HD", "LF", "RH", "CT", "CM", "RT", "CamB", "CamM", "CB", "PS", "E1",
      "E2", "E3", "E4", "E5", "E6"}},
    {"CountDown2E",
     180,
     false,
     {"Ball", "BallS", "RI", "BR", "HD", "LF", "RH", "CM", "RT", "CamB", "CamM", "CB", "PS"}},
    {"CountDown4",
     131,
     false,
     {"Ball", "BallS", "RI", "BR", "HD", "LF", "RH", "CM", "RT", "CamB", "CamM", "CB", "PS", "E1",
      "E2", "E3"}},
    {"CountDown4H",
     299,
     false,
     {"Ball", "BallS", "RI", "BR", "HD", "RH", "CT", "CM", "RT", "CamB", "CamM", "CB", "PS", "E1",
      "E2", "E3", "E4", "E5", "E6"}},
    {"CountDown4T",
     167,
     false,
     {"Ball", "BallS", "RI", "BR", "HD", "LF", "RH", "CT", "CM", "RT", "CamB", "CamM", "CB", "PS"}},
    {"CountDown9",
     109,
     false,
     {"Ball", "BallS", "RI", "BR", "HD", "RH", "CT", "CM", "RT", "CamB", "CamM", "CB", "PS", "CB2",
      "CB3", "E1", "E2", "E3"}},
};

TEST_F(CountDownTest, EveryMemberHasItsFieldsInOrder) {
    for (const Member& m : kMembers) {
        const engine::TypeInfo* info = engine::Registry::Get().Find(m.type);
        ASSERT_NE(info, nullptr) << m.type;
        std::vector<std::string> names;
        for (const auto& f : info->fields())
            names.push_back(f.name);
        std::vector<std::string> expected;
        if (m.startTimeInScene) expected.push_back("timeLeft");
        expected.push_back("text");
        expected.insert(expected.end(), m.objectFields.begin(), m.objectFields.end());
        EXPECT_EQ(names, expected) << m.type;
    }
}

// Each member counts down from its own start time and, once below zero, switches exactly
// its own objects: time scale 30 makes a 1/3 s frame 10 s of game time.
TEST_F(CountDownTest, EveryMemberRunsOutAfterItsStartTime) {
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.type);
        // No timeLeft is given, so the member's own start time counts, even for those whose scenes
        // may set one.
        LoadText(CountDownScene(m.type));
        engine::Time::SetTimeScale(30);
        double started = engine::Time::time();
        // A frame is taken only if it leaves time on the clock. From 99 s the frames run to 90 s
        // elapsed and stop there, because 90 + 10 is not below 99.
        while (engine::Time::time() - started + 10 < m.startTime) {
            Step(1, 1.0f / 3);
            ASSERT_NE(Switches(m.type), RunOut(m.type)) << "at " << engine::Time::time();
        }
        // One frame may land on zero, which has not run out yet: from 100 s, 90 s elapsed plus 10
        // leaves nothing. The second frame takes the time clearly below.
        Step(2, 1.0f / 3);
        EXPECT_EQ(Switches(m.type), RunOut(m.type));
        engine::Time::SetTimeScale(1);
    }
}

TEST_F(CountDownTest, TheFirstFrameShowsTheStartTimeLessThatFrame) {
    LoadText(CountDownScene("CountDown1"));
    Step(1, 0.02f);
    // 98.98 rounds to 99, so the label alone would look the same without the subtraction; the
    // field check below tells them apart.
    EXPECT_EQ(Label(), "Time Left:99");
    EXPECT_FLOAT_EQ(Must("Timer").GetComponent<CountDown1>()->timeLeft, 99.0f - 0.02f);
}

// timeLeft after the frame, the label and whether the time-out has come. Frames of 1/4 s
// and scene start times that are exact in binary give exact remaining times.
struct FrameCase {
    float start;
    float dt;  // at most 1/3 s: longer frames are cut to it
    const char* label;
    bool runOut;
};

TEST_F(CountDownTest, LabelAndTimeOutAroundZeroAndHalves) {
    // The time-out follows the time itself and not the rounded label: in the fourth row -0.05 -
    // 0.25 = -0.3 still reads 0 but has run out, while the third row reads 0 with exactly nothing
    // left and has not.
    const FrameCase cases[] = {
        {98.75f, 0.25f, "Time Left:98", false},  // 98.5
        {97.75f, 0.25f, "Time Left:98", false},  // 97.5
        {0.25f, 0.25f, "Time Left:0", false},    // exactly 0 has not run out
        {-0.05f, 0.25f, "Time Left:0", true},    // -0.3
        {-2.25f, 0.25f, "Time Left:-2", true},   // -2.5
    };
    for (const FrameCase& c : cases) {
        LoadText(CountDownScene("CountDown13", fmt::format(R"(, "timeLeft": {})", c.start)));
        Step(1, c.dt);
        EXPECT_EQ(Label(), c.label) << "start " << c.start;
        EXPECT_EQ(Switches("CountDown13") == RunOut("CountDown13"), c.runOut)
            << "start " << c.start;
    }
}

TEST_F(CountDownTest, ABigFrameRunsOutInThatFrame) {
    LoadText(CountDownScene("CountDown14", R"(, "timeLeft": 3)"));
    engine::Time::SetTimeScale(15);  // a 1/3 s frame is 5 s of game time
    Step(1, 1.0f / 3);
    // 3 - 5 = -2: the time is not held at zero, and label and switches both change in the frame
    // that crosses it.
    EXPECT_EQ(Label(), "Time Left:-2");
    EXPECT_EQ(Switches("CountDown14"), RunOut("CountDown14"));
}

TEST_F(CountDownTest, AfterTheTimeOutItKeepsCountingAndSwitchingEveryFrame) {
    LoadText(CountDownScene("CountDown13", R"(, "timeLeft": 0.25)"));
    // 0.25 - 5 * 0.25 = -1; the time-out already came in the second frame, at -0.25.
    Step(5, 0.25f);
    EXPECT_EQ(Label(), "Time Left:-1");
    // Undoing two switches by hand shows that they are applied again later; a one-time switch
    // would leave Ball off and E6 on.
    Must("Ball").SetActive(false);
    Must("E6").SetActive(true);
    Step(2, 0.25f);
    EXPECT_EQ(Label(), "Time Left:-2");  // -1.5 to the even neighbour
    EXPECT_EQ(Switches("CountDown13"), RunOut("CountDown13"));
}

TEST_F(CountDownTest, AtTimeScaleZeroTheTimeStandsButTheLabelIsRewritten) {
    LoadText(CountDownScene("CountDown13", R"(, "timeLeft": 0.25)"));
    engine::Time::SetTimeScale(0);
    for (int i = 0; i < 50; ++i) {
        // Blanked before each frame, so the label can only be right if that frame wrote it.
        Must("Label").GetComponent<engine::Text>()->text = "";
        Step(1, 0.25f);
        ASSERT_EQ(Label(), "Time Left:0");
    }
    // The label reads 0 because 0.25 rounds down, yet time is left and the time-out has not come.
    EXPECT_NE(Switches("CountDown13"), RunOut("CountDown13"));
    EXPECT_FLOAT_EQ(Must("Timer").GetComponent<CountDown13>()->timeLeft, 0.25f);
}

TEST_F(CountDownTest, ASceneStoresTheStartTimeOnlyWhereTheClassAllowsIt) {
    LoadText(CountDownScene("CountDown15", R"(, "timeLeft": 42)"));
    Step(1, 0.25f);
    // The type's own start time would have shown 120 here.
    EXPECT_EQ(Label(), "Time Left:42");  // 41.75
    EXPECT_EQ(engine::SceneManager::activeScene().name(), "test");
    // Cleared so that errors.front() below belongs to the rejected load.
    errors.clear();
    std::string fixed = CountDownScene("CountDown4T", R"(, "timeLeft": 42)");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // loader reads it.
    std::ofstream(tempDir / "fixed.json") << fixed;
    EXPECT_EQ(
        eng().loader().LoadFileNow(tempDir / "fixed.json", "fixed", -1, engine::LoadMode::Single),
        nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("timeLeft"), std::string::npos) << errors.front();
}

}  // namespace
