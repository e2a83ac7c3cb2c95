// The last level driven, as the result screens and menus see it: its clock, try again and
// back, and the label with its time.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/scenes.h"
#include "engine/settings.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "level/GhostRun.h"
#include "navigation/LevelRecord.h"
#include "tests/engine/fixture.h"

using namespace engine;

namespace {

// Follows the static LevelRecord fields from a driven level to the code that reads them later.
// While a level runs, its LevelRecord component fills in the level, menu, title and seconds;
// ResultButtons and ResultLabel use them once that scene is gone. Static fields also outlive a
// test, so the fixture clears them each time. An empty level means nothing was driven: the label
// hides, and with the menu empty too the buttons use their fallbacks.
const char* kLevel = R"({"objects": [
  {"name": "Car", "tag": "Player", "components": [
    {"type": "LevelRecord", "levelMenu": "menu", "levelTitle": "Test Track"}]},
  {"name": "Goal", "tag": "goal", "components": [{"type": "BoxCollider", "isTrigger": true}]}
]})";

// ResultLabel sits on its own object and names its Text by path; {title} and {time} are filled in
// from the record.
const char* kResult = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Result", "components": [{"type": "Text"}]}]},
  {"name": "Result Label", "components": [
    {"type": "ResultLabel", "label": "Canvas/Result", "text": "{title} in {time}!"}]}
]})";

class LevelRecordTest : public testing_support::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        LevelRecord::level = LevelRecord::menu = LevelRecord::title = LevelRecord::next = "";
        LevelRecord::seconds = 0;
        LevelRecord::won = LevelRecord::landing = false;
    }
    LevelRecord& Record() { return *Find("Car")->GetComponent<LevelRecord>(); }
    void ReachTheGoal() { Record().OnTriggerEnter(*Find("Goal")->GetComponent<BoxCollider>()); }
    std::string LoadingScreenScene() {
        for (auto& e : events)
            if (e["event"] == "loading_screen") return e["scene"];
        return "";
    }
    ResultButtons& Buttons() { return CreateObject("Buttons").AddComponent<ResultButtons>(); }
};

TEST_F(LevelRecordTest, TheClockCountsGameTimeAtEveryFrameRate) {
    for (int hz : {60, 120}) {
        // Loading again for the second rate must restart the clock, or it would stand near 2
        // seconds at 120 Hz.
        ASSERT_NE(LoadText(kLevel, "level"), nullptr);
        // 60 frames of 1/60 s and 120 of 1/120 s both make one second; the tolerance of 0.02 is a
        // little over one frame at 60 Hz.
        Step(hz, 1.0f / static_cast<float>(hz));  // one second
        EXPECT_NEAR(LevelRecord::seconds, 1.0f, 0.02f) << hz << " Hz";
        Time::SetTimeScale(0);
        Step(hz, 1.0f / static_cast<float>(hz));
        Time::SetTimeScale(1);
        EXPECT_NEAR(LevelRecord::seconds, 1.0f, 0.02f) << hz << " Hz, paused";
        EXPECT_EQ(LevelRecord::level, "level");
        EXPECT_EQ(LevelRecord::menu, "menu");
        EXPECT_EQ(LevelRecord::title, "Test Track");
    }
}

TEST_F(LevelRecordTest, TheGoalStopsTheClock) {
    ASSERT_NE(LoadText(kLevel, "level"), nullptr);
    Step(30);
    ReachTheGoal();
    float atTheGoal = LevelRecord::seconds;
    Step(120);  // the two seconds before the goal's scene change
    EXPECT_EQ(LevelRecord::seconds, atTheGoal);
}

TEST_F(LevelRecordTest, TryAgainAndBackLoadTheLastLevelAndItsMenu) {
    ASSERT_NE(LoadText(kLevel, "level"), nullptr);
    Step(2);
    // This replaces the level and its component, so Retry has just the static fields to go by.
    eng().loader().LoadNow(eng().loader().IndexOf("Game Over"), LoadMode::Single);
    Buttons().Retry();
    EXPECT_EQ(LoadingScreenScene(), "level");
    Step(5);
    EXPECT_EQ(SceneManager::activeScene().name(), "level");
    events.clear();
    Buttons().Back();
    EXPECT_EQ(LoadingScreenScene(), "menu");
}

TEST_F(LevelRecordTest, BeforeAnyLevelTheButtonsUseTheirFallbacks) {
    ResultButtons& buttons = Buttons();
    buttons.fallbackLevel = "1";
    buttons.Retry();
    EXPECT_EQ(LoadingScreenScene(), "1");
    events.clear();
    buttons.Back();
    // The test sets no fallback for the menu, so "levelMenu" is the component's own default.
    EXPECT_EQ(LoadingScreenScene(), "levelMenu");
}

TEST_F(LevelRecordTest, TheLabelShowsTheTitleAndTimeOrHidesBeforeAnyDrive) {
    LevelRecord::level = "level";
    LevelRecord::title = "Test Track";
    LevelRecord::seconds = 65.321f;
    ASSERT_NE(LoadText(kResult, "result"), nullptr);
    Step();
    EXPECT_EQ(Find("Canvas/Result")->GetComponent<Text>()->text, "Test Track in 1:05.32!");

    // The title and seconds stay set, so the empty level alone must hide the label.
    LevelRecord::level = "";
    ASSERT_NE(LoadText(kResult, "result"), nullptr);
    SceneObject* label = Find("Canvas/Result");
    ASSERT_NE(label, nullptr);
    Step();
    EXPECT_FALSE(label->activeSelf());
}

// A level menu's landing: two tiles, each with its hidden "Next" mark, the first selected
// when the menu starts.
const char* kMenu = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Levels", "children": [
      {"name": "Level level", "components": [{"type": "Button"}], "children": [
        {"name": "Next", "active": false}]},
      {"name": "Level after", "components": [{"type": "Button"}], "children": [
        {"name": "Next", "active": false}]}]}]},
  {"name": "EventSystem", "components": [
    {"type": "EventSystem", "firstSelected": "Canvas/Levels/Level level"}]},
  {"name": "Landing", "components": [{"type": "MenuLanding", "events": "EventSystem"}]}
]})";

struct LandingCase {
    const char* what;
    bool won, landing;
    const char* menuOpened;  // the scene name the menu is loaded as
    const char* picked;      // the tile selected then ("" when the menu is left at once)
    bool marked;             // the picked tile shows its "Next" mark
    const char* asked;       // the scene the landing asks for ("" for none)
};

const LandingCase kLandings[] = {
    {"a won level's own menu picks the next level", true, true, "menu", "Level after", true, ""},
    {"a drive left unfinished picks its level again", false, false, "menu", "Level level", false,
     ""},
    {"a won level's own menu, opened again later", true, false, "menu", "Level after", true, ""},
    {"another menu, straight after the win, passes on", true, true, "other", "", false, "menu"},
    {"another menu, opened later, stays", true, false, "other", "Level level", false, ""},
};

TEST_F(LevelRecordTest, AMenuAfterADrivePicksTheNextLevelOrPassesOnToTheLevelsOwn) {
    for (const LandingCase& c : kLandings) {
        LevelRecord::level = "level";
        LevelRecord::menu = "menu";
        LevelRecord::next = "after";
        LevelRecord::won = c.won;
        LevelRecord::landing = c.landing;
        events.clear();
        ASSERT_NE(LoadText(kMenu, c.menuOpened), nullptr) << c.what;
        Step();
        std::string asked;
        for (auto& e : events)
            if (e["event"] == "scene_load_request") asked = e.value("scene", "");
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_FALSE(LevelRecord::landing) << c.what << ": a landing happens once";
        if (*c.asked) Step();  // the load it asked for, before the next case's menu
        if (*c.picked) {
            SceneObject* events = Find("EventSystem");
            ASSERT_NE(events, nullptr) << c.what;
            SceneObject* selected = events->GetComponent<EventSystem>()->selected();
            ASSERT_NE(selected, nullptr) << c.what;
            EXPECT_EQ(selected->name(), c.picked) << c.what;
            Transform* mark = selected->transform().Find("Next");
            ASSERT_NE(mark, nullptr);
            EXPECT_EQ(mark->object().activeSelf(), c.marked) << c.what;
        }
    }
}

TEST_F(LevelRecordTest, NextLoadsTheLevelAfterTheLastOneOrItAgain) {
    LevelRecord::level = "level";
    LevelRecord::next = "after";
    Buttons().Next();
    EXPECT_EQ(LoadingScreenScene(), "after");
    events.clear();
    LevelRecord::next = "";
    Buttons().Next();
    EXPECT_EQ(LoadingScreenScene(), "level");
}

// The goal marks the level won, and the next level comes from the level's own record.
TEST_F(LevelRecordTest, TheGoalMarksTheLevelWonForItsMenu) {
    const std::string level = std::string(kLevel).replace(
        std::string(kLevel).find("\"levelTitle\""), 0, "\"nextLevel\": \"after\", ");
    ASSERT_NE(LoadText(level, "level"), nullptr);
    Step(2);
    EXPECT_EQ(LevelRecord::next, "after");
    EXPECT_FALSE(LevelRecord::won);
    ReachTheGoal();
    EXPECT_TRUE(LevelRecord::won);
    EXPECT_TRUE(LevelRecord::landing);
}

// The best finish becomes the level's ghost, beside the settings file; the next attempt
// reads it back, a slower finish keeps it and a faster one replaces it.
TEST_F(LevelRecordTest, TheBestFinishIsStoredAsTheLevelsGhost) {
    for (int hz : {60, 120}) {
        std::filesystem::remove(tempDir / "ghost-level.json");
        float dt = 1.0f / static_cast<float>(hz);
        ASSERT_NE(LoadText(kLevel, "level"), nullptr);
        EXPECT_FALSE(Record().ghost());
        Step(hz, dt);  // one second: 50 fixed steps
        ReachTheGoal();
        float first = LevelRecord::seconds;
        ASSERT_TRUE(std::filesystem::is_regular_file(tempDir / "ghost-level.json")) << hz;

        ASSERT_NE(LoadText(kLevel, "level"), nullptr);
        Step();
        ASSERT_TRUE(Record().ghost()) << hz;
        EXPECT_EQ(Record().ghost()->seconds, first);
        EXPECT_EQ(Record().ghost()->samples.size(), 50u) << hz << " Hz";
        EXPECT_EQ(Record().ghost()->build, GhostBuildVersion());
        Step(2 * hz, dt);  // slower: the ghost stays
        ReachTheGoal();

        ASSERT_NE(LoadText(kLevel, "level"), nullptr);
        Step();
        ASSERT_TRUE(Record().ghost());
        EXPECT_EQ(Record().ghost()->seconds, first) << "a slower finish replaced the ghost";
        Step(hz / 2, dt);  // faster: it replaces the ghost
        ReachTheGoal();
        ASSERT_NE(LoadText(kLevel, "level"), nullptr);
        Step();
        ASSERT_TRUE(Record().ghost());
        EXPECT_LT(Record().ghost()->seconds, first) << hz << " Hz";
        // Half a second and a frame, with what the clock had left over: 25 or 26 steps.
        EXPECT_NEAR(static_cast<double>(Record().ghost()->samples.size()), 25.5, 0.5) << hz;
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A stored ghost that cannot be used is one line and no ghost, and the next best finish
// replaces it.
TEST_F(LevelRecordTest, AnUnusableGhostIsOneLineAndNoGhost) {
    GhostRun run;
    run.build = GhostBuildVersion();
    run.content = GhostContentVersion("level");
    run.level = "level";
    run.seconds = 1;
    run.samples.resize(3);
    std::string good = SerializeGhost(run);
    std::string otherBuild = good;
    otherBuild.replace(otherBuild.find(run.build), run.build.size(), "0.0.0");
    struct Case {
        std::string bytes;
        bool info;  // an information line (another version), else an error line
    } cases[] = {
        {good.substr(0, good.size() - 10), false}, {"{\"format\": 7}", false}, {otherBuild, true}};
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(Settings::WriteFile("ghost-level.json", c.bytes, error)) << error;
        errors.clear();
        infos.clear();
        ASSERT_NE(LoadText(kLevel, "level"), nullptr);
        Step();
        EXPECT_FALSE(Record().ghost()) << c.bytes;
        auto& lines = c.info ? infos : errors;
        int ghostLines = 0;
        for (const auto& l : lines)
            ghostLines += l.find("ghost-level.json") != std::string::npos;
        EXPECT_EQ(ghostLines, 1) << c.bytes;
        EXPECT_EQ((c.info ? errors : infos).size(), 0u) << c.bytes;
        Step(60);
        ReachTheGoal();
        ASSERT_NE(LoadText(kLevel, "level"), nullptr);
        Step();
        EXPECT_TRUE(Record().ghost()) << "a finish did not replace " << c.bytes;
    }
}

TEST_F(LevelRecordTest, FilesBesideTheSettingsAreOnlyPlainNames) {
    for (const char* name : {"", ".", "..", "../settings.json", "a/b", "a\\b"}) {
        std::string error;
        EXPECT_FALSE(Settings::WriteFile(name, "x", error)) << name;
        EXPECT_EQ(error, "not a plain file name") << name;
        EXPECT_FALSE(Settings::ReadFile(name, 100, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    std::string error;
    EXPECT_FALSE(Settings::ReadFile("none.json", 100, error));
    EXPECT_EQ(error, "") << "a missing file is no error";
    std::filesystem::create_directory(tempDir / "dir.json");
    EXPECT_FALSE(Settings::ReadFile("dir.json", 100, error));
    EXPECT_EQ(error, "not a regular file");
    ASSERT_TRUE(Settings::WriteFile("big.json", std::string(101, 'x'), error)) << error;
    EXPECT_FALSE(Settings::ReadFile("big.json", 100, error));
    EXPECT_EQ(error, "larger than 100 bytes");
    EXPECT_EQ(Settings::ReadFile("big.json", 101, error), std::string(101, 'x'));
}

// A car on a flat ground with a wall across its way, a checkpoint, a lake behind it that puts
// the car back (respawn) and a goal: the recorded run is driven by the test through the
// wheels and the body.
const char* kTrack = R"({"objects": [
  {"name": "Ground", "position": [0, -0.5, 0], "components": [
    {"type": "BoxCollider", "size": [200, 1, 200]}]},
  {"name": "Wall", "position": [3, 1, 11], "rotation": [0, 30, 0], "components": [
    {"type": "BoxCollider", "size": [12, 2, 1]}]},
  {"name": "Checkpoint", "tag": "checkpoint", "position": [0, 1, 6], "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [40, 4, 1]}]},
  {"name": "Lake", "tag": "death", "position": [0, 0, -2], "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [40, 4, 1]}]},
  {"name": "Goal", "tag": "goal", "position": [0, 1, -90], "components": [
    {"type": "BoxCollider", "isTrigger": true}]},
  {"name": "Car", "position": [0, 0.7, 0], "rotation": [0, 3, 0], "components": [
    {"type": "Rigidbody", "mass": 1200, "automaticCenterOfMass": false,
     "centerOfMass": [0, 0.3, 0.1]},
    {"type": "BoxCollider", "size": [1.6, 0.6, 3.6], "center": [0, 0.5, 0]},
    {"type": "LevelRecord", "levelMenu": "menu"}, {"type": "respawn"},
    {"type": "Animator", "controller": "animations/vehicle.json"}],
   "children": [
    {"name": "Body", "components": [{"type": "MeshRenderer", "mesh": "box"}]},
    {"name": "FL", "position": [-0.8, 0.2, 1.3], "components": [{"type": "WheelCollider", "radius": 0.35}]},
    {"name": "FR", "position": [0.8, 0.2, 1.3], "components": [{"type": "WheelCollider", "radius": 0.35}]},
    {"name": "RL", "position": [-0.8, 0.2, -1.3], "components": [{"type": "WheelCollider", "radius": 0.35}]},
    {"name": "RR", "position": [0.8, 0.2, -1.3], "components": [{"type": "WheelCollider", "radius": 0.35}]}]}
]})";

class GhostReplayTest : public LevelRecordTest {
  protected:
    SceneObject& Car() { return *Find("Car"); }
    // One frame of the recorded drive: throttle and a weave through the wheels, a push on
    // the body and a cut of its speed at frame 50 (game code writing the velocity between
    // steps), then reverse into the lake; `throttle` scales the torque.
    void DriveFrame(int frame, float dt, float throttle = 1) {
        int f = static_cast<int>(static_cast<float>(frame) * dt * 60.0f);  // at 60 Hz
        auto wheels = Car().GetComponentsInChildren<WheelCollider>();
        for (size_t i = 0; i < wheels.size(); ++i) {
            wheels[i]->motorTorque = throttle * (f < 110 ? 420.0f : -500.0f);
            wheels[i]->steerAngle = i < 2 ? 14.0f * std::sin(static_cast<float>(f) * 0.05f) : 0;
            wheels[i]->brakeTorque = f > 340 ? 900.0f : 0;
            wheels[i]->sidewaysFriction.stiffness = 1 - 0.002f * static_cast<float>(f % 100);
        }
        auto* body = Car().GetComponent<Rigidbody>();
        body->AddForce({0, 0, 150}, ForceMode::Force);
        if (frame == static_cast<int>(50 / (dt * 60.0f)))
            body->SetVelocity(body->velocity() * 0.9f);
    }
    static std::string Pose(Vector3 p, Quaternion q) {
        return fmt::format("{} {} {} {} {} {} {}", p.x, p.y, p.z, q.x, q.y, q.z, q.w);
    }
    static std::string Pose(const SceneObject& o) {
        return Pose(o.transform().position(), o.transform().rotation());
    }
    static std::string Pose(const GhostSample& s) { return Pose(s.position, s.rotation); }
};

// The next attempt's ghost is the stored run replayed from its inputs in a world of its own:
// frame for frame exactly where the recorded car was (wall contact and respawn included), at
// 60 and 120 Hz and through a pause, while the player's car (slower this time, and standing
// where the ghost starts) neither pushes it nor is pushed.
TEST_F(GhostReplayTest, TheGhostDrivesTheRecordedRunInItsOwnWorld) {
    for (int hz : {60, 120}) {
        std::filesystem::remove(tempDir / "ghost-level.json");
        float dt = 1.0f / static_cast<float>(hz);
        int frames = 360 * hz / 60;  // six seconds
        ASSERT_NE(LoadText(kTrack, "level"), nullptr);
        std::vector<std::string> recorded;
        float maxZ = -1e9f, lastZ = 0;
        int respawns = 0;
        for (int f = 0; f < frames; ++f) {
            DriveFrame(f, dt);
            Step(1, dt);
            recorded.push_back(Pose(Car()));
            float z = Car().transform().position().z;
            respawns += z > lastZ + 3;  // put back from the lake
            lastZ = z;
            maxZ = std::max(maxZ, z);
        }
        EXPECT_GT(maxZ, 9.0f) << "the recorded car never reached the wall";
        EXPECT_GT(respawns, 0) << "the recorded car never fell into the lake";
        ReachTheGoal();
        ASSERT_TRUE(std::filesystem::is_regular_file(tempDir / "ghost-level.json")) << hz;
        ASSERT_EQ(Record().ghost(), std::nullopt);

        ASSERT_NE(LoadText(kTrack, "level"), nullptr);
        std::optional<GhostRun> stored = LoadGhost("level", GhostContentVersion("level"));
        ASSERT_TRUE(stored && !stored->inputs.empty()) << hz;
        const int pauseAt = frames / 3, pause = 20;
        std::string before;
        for (int f = 0, g = 0; f < frames + pause; ++f) {
            bool paused = f >= pauseAt && f < pauseAt + pause;
            Time::SetTimeScale(paused ? 0.0f : 1.0f);
            DriveFrame(g, dt, 0.5f);
            Step(1, dt);
            if (!paused) ++g;
            SceneObject* ghost = Find("Ghost Car");
            size_t steps = Record().steps();
            // (A 60 Hz first frame holds no fixed step; after its last step the ghost waits.)
            if (steps == 0 || steps >= stored->samples.size()) continue;
            ASSERT_NE(ghost, nullptr) << hz << " Hz, frame " << f;
            // After n steps the ghost stands where the stored car stood after as many.
            const GhostSample& at = stored->samples[steps];
            ASSERT_EQ(Pose(*ghost), Pose(at)) << hz << " Hz, frame " << f << ", step " << steps;
            if (paused) {
                EXPECT_EQ(Pose(*ghost), before) << "it moved in a pause, " << hz << " Hz";
            }
            before = Pose(*ghost);
        }
        Time::SetTimeScale(1);
        EXPECT_NE(Pose(Car()), recorded.back())
            << "the player's slower car ended where the ghost did";
        // The player took the checkpoint later than the ghost: the split says how much, red.
        Text* split = Record().splitLabel();
        ASSERT_NE(split, nullptr) << hz << " Hz";
        EXPECT_EQ(split->text.front(), '+') << split->text;
        EXPECT_GT(split->color.r, split->color.g) << split->text;
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A content folder of one level: its scene names a prefab, a model, a picture and a sound;
// the prefab names another picture.
class GhostContentTest : public testing_support::EngineTest {
  protected:
    GhostContentTest() {
        dir_ = std::filesystem::temp_directory_path() /
               ("throttle-ghost-content-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        for (auto [path, text] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"build.json", R"({"scenes": ["scenes/t.json"]})"},
                 {"input.json", R"({"axes": [], "buttons": []})"},
                 {"scenes/t.json", R"({"objects": [{"name": "Car", "prefab": "prefabs/p.json"},
                    {"name": "Rock", "components": [{"type": "MeshRenderer",
                      "model": "models/rock.obj", "texture": "textures/rock.png"}]},
                    {"name": "Horn", "components": [{"type": "AudioSource",
                      "clip": "audio/horn.wav"}]}]})"},
                 {"prefabs/p.json", R"({"name": "Car", "components": [{"type": "MeshRenderer",
                    "texture": "textures/paint.png"}]})"},
                 {"models/rock.obj", "v 0 0 0\n"},
                 {"textures/rock.png", "png"},
                 {"textures/paint.png", "png"},
                 {"audio/horn.wav", "wav"}}) {
            std::filesystem::create_directories((dir_ / path).parent_path());
            std::ofstream(dir_ / path) << text;
        }
    }
    ~GhostContentTest() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path ContentDir() const override { return dir_; }
    std::filesystem::path dir_;
};

// What a run depends on changes the content version, so an old ghost is not shown; a sound
// does not.
TEST_F(GhostContentTest, TheVersionCoversTheLevelsFilesAndTheConfiguration) {
    struct Case {
        const char* file;
        bool changes;
    } cases[] = {{"scenes/t.json", true},      {"prefabs/p.json", true},
                 {"models/rock.obj", true},    {"textures/rock.png", true},
                 {"textures/paint.png", true}, {"input.json", true},
                 {"audio/horn.wav", false}};
    for (const Case& c : cases) {
        std::string before = GhostContentVersion("t");
        bool json = std::string_view(c.file).ends_with(".json");
        std::ofstream(dir_ / c.file, std::ios::app) << (json ? " " : "x");
        // White space is no change to a JSON file: a value is.
        if (json) {
            EXPECT_EQ(GhostContentVersion("t"), before) << c.file;
            std::string text;
            {
                std::ifstream in(dir_ / c.file);
                text.assign(std::istreambuf_iterator<char>(in), {});
            }
            text.insert(text.find('{') + 1, "\"extra\": 1, ");
            std::ofstream(dir_ / c.file) << text;
        }
        EXPECT_EQ(GhostContentVersion("t") != before, c.changes) << c.file;
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Rounding to hundredths comes before the split into minutes: 59.999 becomes 60.00 and so 1:00.00,
// not 0:60.00. 65.321 is one minute and 5.321 seconds, shown as 1:05.32, and a negative time shows
// as zero.
TEST(FormatDriveTime, MinutesSecondsAndHundredths) {
    struct Case {
        float seconds;
        const char* shown;
    } cases[] = {
        {0, "0:00.00"},       {9.5f, "0:09.50"}, {65.321f, "1:05.32"},
        {59.999f, "1:00.00"}, {600, "10:00.00"}, {-3, "0:00.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDriveTime(c.seconds), c.shown) << c.seconds;
}

}  // namespace
