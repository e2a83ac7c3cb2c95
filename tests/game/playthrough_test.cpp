// The game's own content played through the headless runner: every scene loads cleanly,
// the game opens on the splash and a player gets from there through a level and back out
// of the game, every level is reached from the first screen through the menus, every
// scripted playthrough of tests/drives reaches its level's end, a fall into the lake of
// level 1 comes back at the last checkpoint, the pickup levels are finished by car and
// by motorbike, on keys and on the on-screen controls, the Motorbikes trails are ridden on
// the motorbike and won by a cautious rider too, and a won level's vehicle stands at its
// finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "app/runner.h"
#include "engine/reflect.h"
#include "game/RegisterTypes.h"
#include "level/PlayerManager.h"
#include "level/respawn.h"
#include "navigation/LevelRecord.h"
#include "tests/engine/run_fixture.h"
#include "tests/game/camera_view.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kContent = THROTTLE_CONTENT_DIR;
const fs::path kDrives = fs::path(THROTTLE_TEST_SCENES).parent_path() / "drives";

json ReadJson(const fs::path& p) {
    std::ifstream in(p);
    return json::parse(in);
}

std::vector<std::string> BuildList() {
    std::vector<std::string> names;
    json build = ReadJson(kContent / "build.json");
    for (const json& file : build["scenes"])
        names.push_back(fs::path(file.get<std::string>()).stem().string());
    return names;
}

int BuildIndex(const std::string& name) {
    return testing_support::BuildIndex(kContent, name);
}

json SceneFile(const std::string& name) {
    return ReadJson(kContent / "scenes" / (name + ".json"));
}

// The paths of the objects with a component of `type` in a scene file.
// With `activeOnly`, objects switched off in the file (a canvas a switch shows later) and
// everything under them are left out.
void Collect(const json& objects, const std::string& prefix, const std::string& type,
             std::vector<std::string>& out, bool activeOnly = false) {
    for (const json& o : objects) {
        if (activeOnly && !o.value("active", true)) continue;
        std::string path = prefix + o["name"].get<std::string>();
        for (const json& c : o.value("components", json::array()))
            if (c["type"] == type) out.push_back(path);
        Collect(o.value("children", json::array()), path + "/", type, out, activeOnly);
    }
}

// A level is a scene whose player carries a LevelRecord.
bool IsLevel(const std::string& name) {
    std::vector<std::string> found;
    json scene = SceneFile(name);
    Collect(scene["objects"], "", "LevelRecord", found);
    return !found.empty();
}

// Everything that lives for the run of the program, back to its start as in a new game.
void ResetClassWide() {
    respawn::levelMenuMo = 0;
    PlayerManager::health = PlayerManager_C3::health = PlayerManager666Mo::health = 100;
    LevelRecord::level = LevelRecord::menu = LevelRecord::title = LevelRecord::next = "";
    LevelRecord::seconds = 0;
    LevelRecord::won = LevelRecord::landing = false;
}

// The LevelRecord of a level's scene file: its "levelMenu" and "nextLevel".
json RecordOf(const std::string& level) {
    std::function<json(const json&)> find = [&](const json& objects) -> json {
        for (const json& o : objects) {
            for (const json& c : o.value("components", json::array()))
                if (c["type"] == "LevelRecord") return c;
            if (json r = find(o.value("children", json::array())); !r.is_null()) return r;
        }
        return nullptr;
    };
    return find(SceneFile(level)["objects"]);
}

// Where a won level leaves the player, after the scene changes that follow its end: the
// scene open then and the widget selected in it.
struct Landing {
    std::string scene, selected;
};

Landing LandingOf(const json& dump, const std::string& mark, bool& marked) {
    Landing l;
    l.scene = dump["scenes"][0]["name"];
    marked = false;
    std::function<void(const json&)> walk = [&](const json& objects) {
        for (const json& o : objects) {
            if (o["path"] == mark) marked = o["activeSelf"];
            for (const json& c : o["components"])
                if (c["type"] == "EventSystem" && c["selected"].is_string())
                    l.selected = c["selected"];
            walk(o.value("children", json::array()));
        }
    };
    walk(dump["objects"]);
    return l;
}

// Where a win of `level` must land: the level's own menu with the next level's tile
// picked and marked, or the win screen reached (`ended`) with its Next picked.
void ExpectLandingAfterWin(const json& dump, const std::string& level, const std::string& ended,
                           const std::string& what) {
    json record = RecordOf(level);
    ASSERT_FALSE(record.is_null()) << level;
    const std::string menu = record.value("levelMenu", "levelMenuB");
    const std::string next = record.value("nextLevel", "");
    EXPECT_FALSE(next.empty()) << level << " names the level after it";
    const std::string tile = "Canvas/Levels/Level " + next;
    bool marked = false;
    Landing l = LandingOf(dump, tile + "/Next", marked);
    if (ended == "Win" || ended == "WinTT") {
        EXPECT_EQ(l.scene, ended) << what;
        EXPECT_EQ(l.selected, "Canvas/Next") << what;
        return;
    }
    EXPECT_EQ(l.scene, menu) << what << ": the level's own menu";
    EXPECT_EQ(l.selected, tile) << what << ": the next level picked";
    EXPECT_TRUE(marked) << what << ": and marked";
}

class PlaythroughTest : public testing_support::RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        options.contentDir = THROTTLE_CONTENT_DIR;
        ResetClassWide();
    }
    std::vector<std::string> ErrorLines() const {
        std::vector<std::string> out;
        for (auto& e : Trace())
            if (e["event"] == "log" && e["level"] == "error") out.push_back(e["text"]);
        return out;
    }
};

TEST_F(PlaythroughTest, EverySceneOfTheBuildListLoadsWithoutErrors) {
    std::vector<std::string> names = BuildList();
    ASSERT_GE(names.size(), 4u);
    for (size_t i = 0; i < names.size(); ++i) {
        options.scene = std::to_string(i);
        options.frames = 30;
        ASSERT_EQ(throttle::RunHeadless(options), 0) << names[i];
        for (const std::string& e : ErrorLines())
            ADD_FAILURE() << names[i] << ": " << e;
    }
}

class JourneyTest : public PlaythroughTest {
  protected:
    // Plays a drive of tests/drives from the start scene; the scenes loaded, in order, as
    // "name" or "name (additive)". Fails on an error line or when the game does not quit.
    std::vector<std::string> Play(const char* drive) {
        options.input = fs::path(THROTTLE_TEST_SCENES).parent_path() / "drives" / drive;
        options.frames = 900;
        EXPECT_EQ(throttle::RunHeadless(options), 0);
        std::vector<std::string> loads;
        bool quit = false;
        for (auto& e : Trace()) {
            if (e["event"] == "scene_loaded")
                loads.push_back(e["scene"].get<std::string>() +
                                (e["mode"] == "additive" ? " (additive)" : ""));
            if (e["event"] == "quit") quit = true;
            if (e["event"] == "log") {
                EXPECT_NE(e["level"], "error") << e["text"];
            }
        }
        EXPECT_TRUE(quit) << drive;
        return loads;
    }
};

TEST_F(JourneyTest, FromTheSplashThroughLevelOneBackToTheMenuAndOut) {
    std::vector<std::string> loads = Play("splash-level-back-quit.jsonl");
    EXPECT_EQ(loads, (std::vector<std::string>{"Splash", "levelMenu", "LoadScreen", "levelMenuB",
                                               "LoadScreen", "1", "LoadScreen", "levelMenuB",
                                               "LoadScreen", "levelMenu"}));
    // The splash waited its four seconds of game time.
    for (auto& e : Trace())
        if (e["event"] == "scene_loaded" && e["scene"] == "levelMenu") {
            EXPECT_NEAR(e["time"].get<double>(), 4.0, 0.05);
            break;
        }
}

TEST_F(JourneyTest, ATapSkipsTheSplashAndEveryExtraLeadsBackToTheMenu) {
    std::vector<std::string> loads = Play("splash-extras-quit.jsonl");
    EXPECT_EQ(loads, (std::vector<std::string>{"Splash", "levelMenu", "Showroom", "LoadScreen",
                                               "levelMenu", "Map", "levelMenu", "Paddock",
                                               "4 (additive)", "LoadScreen", "levelMenu"}))
        << "one back key press in the paddock with level 4 in goes to the paddock's menu";
}

TEST_F(JourneyTest, TheMenusAndExtrasWorkAfterLeavingAPausedLevel) {
    std::vector<std::string> loads = Play("paused-level-back.jsonl");
    EXPECT_EQ(loads,
              (std::vector<std::string>{"Splash", "levelMenu", "LoadScreen", "levelMenuB",
                                        "LoadScreen", "1", "LoadScreen", "levelMenuB", "LoadScreen",
                                        "levelMenu", "Showroom", "levelMenu"}));
    // Game time stood still from the pause on, through the menu and the showroom.
    double pausedAt = -1, lastLoad = -1;
    for (auto& e : Trace()) {
        if (e["event"] == "log" && e["text"] == "Pause status set to True") pausedAt = e["time"];
        if (e["event"] == "scene_loaded") lastLoad = e["time"];
    }
    ASSERT_GT(pausedAt, 0);
    EXPECT_NEAR(lastLoad, pausedAt, 1e-9);
}

// ----- the scene graph: where each scene's buttons, back key and waits lead

// How a player leaves a scene.
enum class Way { Button, BackKey, Wait };

struct Exit {
    std::string to;  // a build-list scene, or "(quit)"
    Way way;
    std::string what;  // the button's path, "escape" or "wait"
};

class SceneGraphTest : public PlaythroughTest {
  protected:
    // Where one run of `scene` with `input` (a line of scripted input, or none) over
    // `frames` frames goes: the single loads it asks for before the next scene comes (the
    // loading screen's own load left out, since the level it stands for is asked for too),
    // and "(quit)" when the game quits.
    std::vector<std::string> Targets(const std::string& scene, const std::string& input,
                                     int64_t frames) {
        ResetClassWide();
        options.scene = std::to_string(BuildIndex(scene));
        options.frames = frames;
        options.input = Write("input.jsonl", input);
        EXPECT_EQ(throttle::RunHeadless(options), 0) << scene << ": " << input;
        for (const std::string& e : ErrorLines())
            ADD_FAILURE() << scene << ", " << input << ": " << e;
        std::vector<std::string> out;
        int loads = 0;
        std::vector<std::string> names = BuildList();
        for (auto& e : Trace()) {
            if (e["event"] == "scene_loaded" && e["mode"] == "single" && ++loads > 1) break;
            if (e["event"] == "quit") out.push_back("(quit)");
            if (e["event"] != "scene_load_request" || e["mode"] != "single") continue;
            std::string to = e.contains("scene") ? e["scene"].get<std::string>()
                                                 : names.at(e["buildIndex"].get<size_t>());
            EXPECT_GE(BuildIndex(to), 0) << scene << ", " << input << " asks for " << to;
            if (to != "LoadScreen") out.push_back(to);
        }
        return out;
    }

    // Every way out of `scene`: a click on each button shown when it opens, the back key,
    // and six seconds of waiting (the splash moves on by itself). Where the scene puts up an
    // advertisement, the player closes it first (its close button takes taps after two
    // seconds), so the clicks reach the scene's own buttons.
    std::vector<Exit> Exits(const std::string& scene) {
        std::vector<Exit> out;
        json file = SceneFile(scene);
        std::vector<std::string> buttons, ads;
        Collect(file["objects"], "", "Button", buttons, true);
        Collect(file["objects"], "", "MyA1", ads);
        const int64_t at = ads.empty() ? 3 : 150;
        const std::string first =
            ads.empty() ? "" : "{\"frame\": 140, \"click\": \"AdsSdk/HouseAd/Close\"}\n";
        auto add = [&](Way way, const std::string& what, const std::string& line, int64_t frames) {
            for (const std::string& to : Targets(scene, first + line, frames))
                if (to != scene) out.push_back({to, way, what});
        };
        auto frame = [](int64_t n) { return "{\"frame\": " + std::to_string(n) + ", "; };
        for (const std::string& b : buttons)
            add(Way::Button, b, frame(at) + "\"click\": \"" + b + "\"}\n", at + 5);
        add(Way::BackKey, "escape", frame(at) + "\"press\": \"escape\"}\n", at + 5);
        add(Way::Wait, "wait", "", 360);
        return out;
    }

    // The scenes `from` leads to along exits of the given ways, `from` included; only the
    // exits of scenes for which `expand` holds are followed.
    static std::set<std::string> Reach(const std::map<std::string, std::vector<Exit>>& graph,
                                       const std::string& from, const std::set<Way>& ways,
                                       const std::function<bool(const std::string&)>& expand) {
        std::set<std::string> seen{from};
        std::vector<std::string> open{from};
        while (!open.empty()) {
            std::string s = open.back();
            open.pop_back();
            if (!expand(s) || !graph.contains(s)) continue;
            for (const Exit& x : graph.at(s))
                if (ways.contains(x.way) && seen.insert(x.to).second) open.push_back(x.to);
        }
        return seen;
    }
};

// From the first screen ("start" of the build list) a player gets to every level through
// the menus alone: the splash's wait or tap, the menus' buttons and their back keys. And
// from every scene of the build list a player gets back to the top menu by buttons and the
// back key (a result screen, a level, a menu, an extra), and the top menu quits the game.
TEST_F(SceneGraphTest, TheMenusReachEveryLevelAndEverySceneLeadsBackToTheTopMenu) {
    std::string start = ReadJson(kContent / "build.json")["start"];
    std::vector<std::string> names = BuildList();
    std::map<std::string, std::vector<Exit>> graph;
    std::set<std::string> levels;
    for (const std::string& n : names) {
        if (n == "LoadScreen") continue;  // it moves on to what it was asked for
        graph[n] = Exits(n);
        if (IsLevel(n)) levels.insert(n);
    }
    ASSERT_GE(levels.size(), 32u);

    // The splash moves on to the top menu by itself.
    std::set<std::string> top;
    for (const Exit& x : graph.at(start))
        if (x.way == Way::Wait) top.insert(x.to);
    ASSERT_EQ(top.size(), 1u) << "the first screen moves on to one menu";
    const std::string menu = *top.begin();
    EXPECT_FALSE(IsLevel(menu));

    std::set<std::string> byMenus =
        Reach(graph, start, {Way::Button, Way::BackKey, Way::Wait},
              [&](const std::string& s) { return !levels.contains(s); });
    for (const std::string& level : levels)
        EXPECT_TRUE(byMenus.contains(level)) << "no menu leads to level " << level;

    auto anything = [](const std::string&) { return true; };
    EXPECT_TRUE(Reach(graph, menu, {Way::BackKey}, anything).contains("(quit)"))
        << "the back key of " << menu << " does not quit";
    for (const auto& [scene, exits] : graph) {
        if (scene == start || scene == menu) continue;
        std::set<std::string> back = Reach(graph, scene, {Way::Button, Way::BackKey}, anything);
        EXPECT_TRUE(back.contains(menu)) << scene << " has no way back to " << menu;
        bool backKey = std::any_of(exits.begin(), exits.end(),
                                   [](const Exit& x) { return x.way == Way::BackKey; });
        EXPECT_TRUE(backKey) << "the back key does nothing in " << scene;
    }
}

// ----- the level HUD

// A widget's rectangle on the screen: x, y, width, height in pixels.
struct ScreenRect {
    std::string path;
    double x, y, w, h;
    bool Overlaps(const ScreenRect& o) const {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};

// The panels a level's HUD shows at its start (the backed boxes straight under "HUD") and
// its pause button stand apart, on a desktop window and on a phone's screen.
TEST_F(PlaythroughTest, TheHudPanelsAndThePauseButtonStandApartOnEveryLevel) {
    int checked = 0;
    for (const std::string& level : BuildList()) {
        if (!IsLevel(level)) continue;
        for (auto [w, h] : {std::pair{1280, 720}, std::pair{2400, 1080}}) {
            ResetClassWide();
            options.scene = std::to_string(BuildIndex(level));
            options.frames = 3;
            options.width = w, options.height = h;
            ASSERT_EQ(throttle::RunHeadless(options), 0) << level;
            std::vector<ScreenRect> shown;
            std::function<void(const json&)> walk = [&](const json& objects) {
                for (const json& o : objects) {
                    std::string path = o["path"];
                    bool panel = path.starts_with("HUD/") && path.find('/', 4) == std::string::npos;
                    bool pause = path.ends_with("Pause Button");
                    for (const json& c : o["components"])
                        if ((panel || pause) && c["type"] == "Image" && c.value("shown", false))
                            shown.push_back(
                                {path, c["rect"][0], c["rect"][1], c["rect"][2], c["rect"][3]});
                    walk(o.value("children", json::array()));
                }
            };
            walk(Dump()["objects"]);
            for (size_t i = 0; i < shown.size(); ++i)
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE(shown[i].Overlaps(shown[j]))
                        << level << " at " << w << "x" << h << ": " << shown[i].path << " and "
                        << shown[j].path;
            checked += shown.size() > 1;
        }
    }
    EXPECT_GT(checked, 0) << "no level showed a panel beside its pause button";
}

// ----- the scripted playthroughs

struct Drive {
    std::string input, start, level, by, ends;
    double dt;
    int64_t frames;
};

void PrintTo(const Drive& d, std::ostream* os) {
    *os << d.input;
}

std::vector<Drive> Drives() {
    std::vector<Drive> out;
    json manifest = ReadJson(kDrives / "drives.json");
    for (const json& d : manifest["drives"])
        out.push_back(
            {d["input"], d["start"], d["level"], d["by"], d["ends"], d["dt"], d["frames"]});
    return out;
}

class DriveTest : public PlaythroughTest, public ::testing::WithParamInterface<Drive> {};

// The drive replays open-loop to the end its level is built around: the goal's build
// index, a result scene, or the next scene of a pickup level; and the follow camera keeps
// the vehicle in view from behind on the way.
TEST_P(DriveTest, ReachesTheLevelsEnd) {
    const Drive& d = GetParam();
    options.input = kDrives / d.input;
    options.scene = std::to_string(BuildIndex(d.start));
    options.dt = d.dt;
    // A second more: the landing after the level's end.
    options.frames = d.frames + std::llround(1 / d.dt);
    testing_support::CameraWatch watch(d.level, static_cast<float>(d.dt));
    ASSERT_EQ(throttle::RunHeadless(options, &watch), 0);
    bool inLevel = false;
    std::string ended;
    for (auto& e : Trace()) {
        if (e["event"] == "scene_loaded") inLevel = e["scene"] == d.level;
        if (e["event"] == "scene_load_request" && inLevel && ended.empty())
            ended = e.contains("scene") ? e["scene"].get<std::string>()
                                        : "#" + std::to_string(e["buildIndex"].get<int>());
        if (e["event"] == "log") {
            EXPECT_NE(e["level"], "error") << e["text"];
        }
    }
    EXPECT_EQ(ended, d.ends) << d.input << " (" << d.by << ")";
    ExpectLandingAfterWin(Dump(), d.level, d.ends, d.input);

    // The vehicle is seen from behind all the way: the camera's forward stays within
    // kFromBehind of the vehicle's travel while it is at speed, through every bend, and the
    // camera never snaps round (it pulls in on a wall or swings with the car, never by
    // more than kTurnPerFrame in one frame, at 60 frames a second as at 120).
    constexpr float kFromBehind = 18, kTurnPerFrame = 1.5f;
    const testing_support::CameraView& view = watch.view();
    EXPECT_GT(view.framesAtSpeed, 100) << "the camera was watched";
    EXPECT_LT(view.worstAngle, kFromBehind) << "at frame " << view.worstAngleFrame;
    EXPECT_LT(view.worstTurn, kTurnPerFrame) << "at frame " << view.worstTurnFrame;
}

INSTANTIATE_TEST_SUITE_P(Drives, DriveTest, ::testing::ValuesIn(Drives()),
                         [](const ::testing::TestParamInfo<Drive>& info) {
                             std::string name =
                                 info.param.input.substr(0, info.param.input.find('.'));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Every level of the Motorbikes menu is ridden on the motorbike, with its on-screen
// controls, and has a drive by keys at 60 frames a second and one by touch at 120.
TEST_F(PlaythroughTest, TheMotorbikesMenusLevelsAreRiddenOnTheMotorbike) {
    const json menu = ReadJson(kContent.parent_path() / "tools" / "levels" / "levelMenuMo.json");
    std::vector<std::string> levels;
    for (const json& tile : menu["tiles"])
        if (tile.contains("level")) levels.push_back(tile["level"]);
    ASSERT_GE(levels.size(), 6u);
    const std::vector<Drive> drives = Drives();
    for (const std::string& level : levels) {
        options.scene = std::to_string(BuildIndex(level));
        options.frames = 3;
        ASSERT_EQ(throttle::RunHeadless(options), 0) << level;
        const json dump = Dump();
        EXPECT_TRUE(Object(dump, "Car").is_null()) << level;
        const json bike = Object(dump, "Bike");
        ASSERT_FALSE(bike.is_null()) << level;
        EXPECT_FALSE(ComponentOf(bike, "MotorbikeController").is_null()) << level;
        EXPECT_FALSE(ComponentOf(bike, "MotorbikeUserControl").is_null()) << level;
        EXPECT_FALSE(ComponentOf(Object(dump, "Touch"), "VirtualControls").is_null()) << level;
        EXPECT_TRUE(ErrorLines().empty()) << level;
        if (level == "PickupBike") continue;  // its drives are the pickup drives, below
        int keys = 0, touch = 0;
        for (const Drive& d : drives)
            if (d.level == level) {
                keys += d.by == "keys" && std::abs(d.dt - 1.0 / 60) < 1e-6;
                touch += d.by == "touch" && std::abs(d.dt - 1.0 / 120) < 1e-6;
            }
        EXPECT_EQ(keys, 1) << level;
        EXPECT_EQ(touch, 1) << level;
    }
}

TEST_F(PlaythroughTest, FromTheFirstScreenThroughTheCarMenuToLevelOne) {
    options.input = kDrives / "level1-goal.jsonl";
    options.scene = "0";  // the first screen: the drive begins there, past the splash
    options.frames = 200;
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    std::vector<std::string> loads, asked;
    for (auto& e : Trace()) {
        if (e["event"] == "scene_loaded") loads.push_back(e["scene"]);
        if (e["event"] == "loading_screen") asked.push_back(e["scene"]);
    }
    EXPECT_EQ(loads, (std::vector<std::string>{"levelMenu", "LoadScreen", "levelMenuB",
                                               "LoadScreen", "1"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"levelMenuB", "1"}));
}

// Each level names the level after it in the menu it is chosen from (the menu's first after
// its last), the hand-made levels as the generated ones; that is what Next and the menus pick.
TEST_F(PlaythroughTest, EveryLevelNamesTheLevelAfterItInItsMenu) {
    int menus = 0;
    std::set<std::string> named;
    for (const std::string& menu : BuildList()) {
        std::vector<std::string> landing, tiles;
        json scene = SceneFile(menu);
        Collect(scene["objects"], "", "MenuLanding", landing);
        if (landing.empty()) continue;
        ++menus;
        Collect(scene["objects"], "", "Button", tiles);
        std::vector<std::string> levels;
        const std::string prefix = "Canvas/Levels/Level ";
        for (const std::string& t : tiles)
            if (t.starts_with(prefix)) levels.push_back(t.substr(prefix.size()));
        for (size_t i = 0; i < levels.size(); ++i) {
            json record = RecordOf(levels[i]);
            ASSERT_FALSE(record.is_null()) << levels[i];
            EXPECT_EQ(record.value("levelMenu", "levelMenuB"), menu) << levels[i];
            EXPECT_EQ(record.value("nextLevel", ""), levels[(i + 1) % levels.size()])
                << levels[i] << " in " << menu;
            named.insert(levels[i]);
        }
    }
    EXPECT_GE(menus, 5) << "the top menu and the four level menus at least";
    for (const std::string& level : BuildList())
        if (IsLevel(level)) {
            EXPECT_TRUE(named.contains(level)) << level << " is in no menu";
        }
}

// Every second goal of a run leads to the top menu (build index 0): a won car level passes
// the player on from there to the car menu, level 2 picked after level 1.
TEST_F(PlaythroughTest, ASecondGoalLandsInTheLevelsOwnMenuToo) {
    respawn::levelMenuMo = 1;
    options.input = kDrives / "1-keys.jsonl";
    options.scene = std::to_string(BuildIndex("1"));
    options.frames = 1260 + 60;
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    std::vector<std::string> loads;
    for (auto& e : Trace())
        if (e["event"] == "scene_loaded") loads.push_back(e["scene"]);
    EXPECT_EQ(loads, (std::vector<std::string>{"1", "levelMenu", "levelMenuB"}));
    ExpectLandingAfterWin(Dump(), "1", "#0", "1-keys.jsonl, second goal");
    ExpectNoErrorLines();
}

TEST_F(PlaythroughTest, AFallIntoTheLakeReturnsTheCarToTheLastCheckpoint) {
    options.input = kDrives / "level1-death.jsonl";
    options.scene = std::to_string(BuildIndex("1"));
    options.frames = 600;
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    json dump = json::parse(Read(options.dump));
    EXPECT_EQ(dump["scenes"][0]["name"], "1");
    // The first checkpoint was taken, the others wait.
    EXPECT_TRUE(Object(dump, "Checkpoints/Checkpoint 1").is_null());
    EXPECT_FALSE(Object(dump, "Checkpoints/Checkpoint 2").is_null());
    json car = Object(dump, "Car");
    ASSERT_FALSE(car.is_null());
    std::vector<float> p = car["position"];
    EXPECT_NEAR(p[0], 0, 0.5);
    EXPECT_NEAR(p[2], 80, 2.0);  // checkpoint 1 stands 80 m down the road
    EXPECT_GT(p[1], -0.5);       // on the road, not in the water
    std::vector<float> v = ComponentOf(car, "Rigidbody")["velocity"];
    EXPECT_LT(std::hypot(v[0], v[1], v[2]), 2.0f);
    std::vector<float> respawnAt = ComponentOf(car, "respawn")["startPos"];
    EXPECT_NEAR(respawnAt[2], 80, 0.01);
}

// ---------------------------------------------------------------- pickup levels

struct PickupDrive {
    const char* file;  // in tests/drives, made by tools/drive_maker
    const char* level;
    double dt;
    const char* vehicle;
    int pickups;
    const char* next;  // the scene the last pickup loads
};

const PickupDrive kPickupDrives[] = {
    {"pickup-car-keys-60hz.jsonl", "PickupCar", 1.0 / 60, "Car", 28, "levelMenuMo"},
    {"pickup-car-touch-120hz.jsonl", "PickupCar", 1.0 / 120, "Car", 28, "levelMenuMo"},
    {"pickup-bike-keys-120hz.jsonl", "PickupBike", 1.0 / 120, "Bike", 10, "Win"},
    {"pickup-bike-touch-60hz.jsonl", "PickupBike", 1.0 / 60, "Bike", 10, "Win"},
};

class PickupPlaythroughTest : public PlaythroughTest,
                              public ::testing::WithParamInterface<PickupDrive> {};

TEST_P(PickupPlaythroughTest, TheDriveCollectsEveryPickupAndEndsOnTheNextScene) {
    const PickupDrive& d = GetParam();
    options.input = fs::path(THROTTLE_TEST_SCENES).parent_path() / "drives" / d.file;
    options.scene = d.level;
    options.dt = d.dt;
    options.frames = static_cast<int64_t>(60 / d.dt);
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    std::vector<std::string> loads;
    int64_t requested = 0;
    for (auto& e : Trace()) {
        if (e["event"] == "scene_loaded") loads.push_back(e["scene"]);
        if (e["event"] == "scene_load_request" && requested == 0) requested = e["frame"];
        if (e["event"] == "log") {
            EXPECT_NE(e["level"], "error") << e["text"];
        }
    }
    ASSERT_GE(loads.size(), 2u);
    EXPECT_EQ(loads[0], d.level);
    EXPECT_EQ(loads[1], d.next);
    ExpectLandingAfterWin(Dump(), d.level, d.next, d.file);
    ASSERT_GT(requested, 0);

    // The frame the last pickup was taken: every one gone, the count and the message up.
    options.frames = requested;
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    json dump = Dump();
    EXPECT_EQ(ComponentOf(Object(dump, "HUD/Count"), "Text")["fields"]["text"],
              "Count; " + std::to_string(d.pickups));
    EXPECT_EQ(ComponentOf(Object(dump, "HUD/Win"), "Text")["fields"]["text"], "--You Win--");
    for (int i = 1; i <= d.pickups; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Pickups/Pickup %02d", i);
        EXPECT_EQ(Object(dump, name)["activeSelf"], false) << name;
    }
    std::vector<float> q = Object(dump, d.vehicle)["rotation"];
    EXPECT_GT(1 - 2 * (q[0] * q[0] + q[2] * q[2]), 0.7f) << "on its wheels";

    // The win message has been up for a second and more when the scene changes.
    options.frames = requested - std::llround(1 / d.dt);
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    EXPECT_EQ(ComponentOf(Object(Dump(), "HUD/Win"), "Text")["fields"]["text"], "--You Win--");
}

INSTANTIATE_TEST_SUITE_P(Drives, PickupPlaythroughTest, ::testing::ValuesIn(kPickupDrives),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace

namespace {

// Every Motorbikes trail is won on the motorbike by a cautious rider, not only by its
// recorded drives that ride it as fast as the bends allow: drives made by tools/track_driver
// on the on-screen controls at 120 frames a second, never over 12 m/s (43 km/h, two fifths
// of the bike's top speed), taking the bends at 3 m/s² of sideways pull and, on Cliff Run,
// keeping 3 m left of the middle, clear of the rocks that roll off the right-hand cliff
// (tests/drives/cautious, the settings in each file's head). Each reaches the level's end
// with time (or health) to spare.
struct CautiousDrive {
    const char* level;
    const char* ends;  // what the level loads at its end (#1: the goal's build index)
    int64_t frames;    // enough to get there
};

void PrintTo(const CautiousDrive& d, std::ostream* os) {
    *os << d.level;
}

const CautiousDrive kCautiousDrives[] = {
    {"14Bike", "#1", 6280},  {"15Bike", "#1", 6330}, {"17Bike", "#1", 5080},
    {"20Bike", "Win", 5870}, {"21Bike", "#1", 4520},
};

class CautiousRiderTest : public PlaythroughTest,
                          public ::testing::WithParamInterface<CautiousDrive> {};

TEST_P(CautiousRiderTest, WinsTheTrailWithTimeToSpare) {
    const CautiousDrive& d = GetParam();
    options.input = kDrives / "cautious" / (std::string(d.level) + "-touch.jsonl");
    options.scene = std::to_string(BuildIndex(d.level));
    options.dt = 0.008333333;
    options.frames = d.frames;
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    ExpectNoErrorLines();
    std::string ended;
    int64_t at = 0;
    for (const json& e : Trace())
        if (e["event"] == "scene_load_request" && ended.empty()) {
            ended = e.contains("scene") ? e["scene"].get<std::string>()
                                        : "#" + std::to_string(e["buildIndex"].get<int>());
            at = e["frame"];
        }
    EXPECT_EQ(ended, d.ends);
    ASSERT_GT(at, 0);
    // The state just before the end: the clock and the health as the rider gets there.
    options.dumpFrame = at - 1;
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    const json dump = Dump();
    const json bike = Object(dump, "Bike");
    ASSERT_FALSE(bike.is_null()) << "ridden on the motorbike";
    if (const json clock = Object(dump, "Countdown"); !clock.is_null()) {
        float left = clock["components"][0]["timeLeft"];
        EXPECT_GT(left, 30) << "seconds left on the clock";
    }
    if (const json health = Object(dump, "Health"); !health.is_null()) {
        int hp = health["components"][0]["health"];
        EXPECT_GT(hp, 20) << "health left";
    }
}

INSTANTIATE_TEST_SUITE_P(Trails, CautiousRiderTest, ::testing::ValuesIn(kCautiousDrives),
                         [](const auto& info) { return std::string("Level") + info.param.level; });

}  // namespace

namespace {

// A won level ends with the vehicle standing at its finish: the drive's controls are taken
// at the finish and the vehicle brakes to a stop before the goal's scene change, instead of
// running on at full speed (into the lake, in level 1); the motorbike is still on its
// wheels, its rider holding it up.
struct FinishDrive {
    const char* input;  // a drive of tests/drives/drives.json, replayed at its frame time
    const char* vehicle;
};

void PrintTo(const FinishDrive& d, std::ostream* os) {
    *os << d.input;
}

class FinishStopTest : public PlaythroughTest, public ::testing::WithParamInterface<FinishDrive> {
  protected:
    struct Vehicle {
        float speed;  // m/s
        bool locked;  // its controls taken
        float up;     // the world's up along the vehicle's up axis
    };
    Vehicle After(int64_t frame) {
        options.dumpFrame = frame;
        EXPECT_EQ(throttle::RunHeadless(options), 0);
        json car = Object(Dump(), GetParam().vehicle);
        std::vector<float> v = ComponentOf(car, "Rigidbody")["velocity"];
        std::vector<float> q = car["rotation"];
        return {std::hypot(v[0], v[1], v[2]), ComponentOf(car, "ControlsLock")["locked"],
                1 - 2 * (q[0] * q[0] + q[2] * q[2])};
    }
};

TEST_P(FinishStopTest, TheVehicleBrakesToAStopAtTheFinish) {
    const std::vector<Drive> drives = Drives();
    auto d = std::find_if(drives.begin(), drives.end(),
                          [](const Drive& d) { return d.input == GetParam().input; });
    ASSERT_NE(d, drives.end());
    options.input = kDrives / d->input;
    options.scene = std::to_string(BuildIndex(d->level));
    options.dt = d->dt;
    options.frames = static_cast<int64_t>(60 / options.dt);
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    int64_t request = 0;
    for (auto& e : Trace())
        if (e["event"] == "scene_load_request" && request == 0) request = e["frame"];
    ASSERT_GT(request, 0) << "the drive reaches the goal";
    options.frames = request;
    const auto goal = static_cast<int64_t>(std::llround(respawn::kGoalDelaySeconds / options.dt));
    Vehicle before = After(request - goal - 2);
    EXPECT_GT(before.speed, 8) << "at speed into the finish";
    EXPECT_FALSE(before.locked);
    Vehicle after = After(request - 1);
    EXPECT_TRUE(after.locked);
    EXPECT_LT(after.speed, 1) << "standing when the menu comes";
    EXPECT_GT(after.up, 0.95f) << "on its wheels";
}

INSTANTIATE_TEST_SUITE_P(Drives, FinishStopTest,
                         ::testing::Values(FinishDrive{"1-keys.jsonl", "Car"},
                                           FinishDrive{"1-touch.jsonl", "Car"},
                                           FinishDrive{"14Bike-keys.jsonl", "Bike"},
                                           FinishDrive{"17Bike-touch.jsonl", "Bike"},
                                           FinishDrive{"21Bike-touch.jsonl", "Bike"}),
                         [](const auto& info) {
                             std::string name = info.param.input;
                             name = name.substr(0, name.find('.'));
                             std::erase(name, '-');
                             return "Level" + name;
                         });

}  // namespace
