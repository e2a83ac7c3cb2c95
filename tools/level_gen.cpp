/*
 * Turns a folder of JSON descriptions into the text of scene and animation files. The descriptions
 * are first read into one map keyed by file name, and Generate then picks a builder by the "kind"
 * of the named entry. It needs the whole map, not just one entry, because a level's successor
 * comes from the order of tiles in its menu. Results are returned as relative paths with their
 * text, so writing them to disk is left to the caller. Bad input is reported by throwing
 * DescriptionError.
 */
#include "tools/level_gen.h"

#include "tools/level_track.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <utility>

namespace levelgen {
namespace fs = std::filesystem;

// Keys each description by its file name without the extension, so a.json becomes "a". Subfolders
// are not searched.
Descriptions ReadDescriptions(const fs::path& folder) {
    Descriptions all;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".json") continue;
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        try {
            // The last two arguments make the parser throw on bad JSON and accept comments in the
            // descriptions.
            all[e.path().stem().string()] = Json::parse(text.str(), nullptr, true, true);
        } catch (const Json::exception& ex) {
            // Rethrown with the path in front, since the parser's own message does not say which
            // file failed.
            throw DescriptionError(e.path().string() + ": " + ex.what());
        }
    }
    return all;
}

// Gives an empty string for a scene that has no button in the table; "Example5" gives "3".
std::string LevelButtonFor(const std::string& scene) {
    static const std::pair<const char*, const char*> kButtons[] = {
        {"1", "Example"},
        {"2", "Example2"},
        {"3", "Example5"},
        {"4", "Example7"},
        {"5", "Example8"},
        {"6", "Example9"},
        {"7", "Example11"},
        {"8", "Example12"},
        {"9", "Example13"},
        {"10", "Example14"},
        {"11", "Example15"},
        {"12", "Example16"},
        {"13", "Example17"},
        {"14", "Example18"},
        {"15", "Example19"},
        {"16", "Example20"},
        {"14Bike", "Example14Bike"},
        {"15Bike", "Example15Bike"},
        {"17Bike", "Example17Bike"},
        {"20Bike", "Example20Bike"},
        {"21Bike", "Example21Bike"},
        {"16FR", "Example16FR"},
        {"16FR2", "Example16FR2"},
        {"LF14", "Example40"},
        {"LF15", "Example41"},
        {"LF16FREE", "Example42"},
        {"LF17FREE", "Example43"},
        {"Button1", "ExampleM"},
        {"MCFR1", "ExampleMCFR1"},
        {"MRFR1", "ExampleMRFR1"},
        {"MTUFR1", "ExampleMTUFR1"},
    };
    for (auto& [s, button] : kButtons)
        if (scene == s) return button;
    return "";
}

// Follows the tile order of the level's menu and wraps at the end: with tiles A, B, C, A leads to
// B and C back to A. The result is empty when the menu is not found or does not list the level.
std::string NextLevel(const std::string& level, const Descriptions& all) {
    auto menu = all.find(all.count(level) ? all.at(level).value("menu", "levelMenuB") : "");
    if (menu == all.end()) return "";
    std::vector<std::string> levels;
    for (const Json& t : menu->second.value("tiles", Json::array()))
        if (t.contains("level")) levels.push_back(t["level"]);
    auto at = std::find(levels.begin(), levels.end(), level);
    if (at == levels.end()) return "";
    return ++at == levels.end() ? levels.front() : *at;
}

std::vector<GeneratedFile> Generate(const std::string& name, const Descriptions& all,
                                    const fs::path& content) {
    auto it = all.find(name);
    if (it == all.end()) throw DescriptionError("no description of \"" + name + "\"");
    const Json& d = it->second;
    std::string kind = d.value("kind", "");
    Json scene;
    std::vector<GeneratedFile> files;
    if (kind == "vehicleAnimation") {
        std::string prefab = d.value("prefab", "");
        std::ifstream in(content / prefab);
        // An empty content path is refused because the prefab would otherwise be looked up
        // relative to the working directory.
        if (content.empty() || !in)
            throw DescriptionError(name + ": cannot read the prefab \"" + prefab + "\"");
        Json animation = VehicleAnimation(d, Json::parse(in));
        // An animation is a single file without a scene, so it returns before the scene handling
        // below.
        return {{d.value("animation", "animations/" + name + ".json"), SceneText(animation)}};
    }
    if (kind == "level") {
        // Works on a copy, since the descriptions are const; the computed successor replaces any
        // "nextLevel" already in the description.
        Json level = d;
        level["nextLevel"] = NextLevel(name, all);
        scene = LevelScene(name, level, &files);
    } else if (kind == "menu")
        scene = MenuScene(name, d, all);
    else if (kind == "result")
        scene = ResultScene(name, d);
    else
        throw DescriptionError(name + ": \"kind\" is \"" + kind +
                               "\", not one of menu, result, level");
    // LevelScene may have added files of its own to the list, so the scene is inserted at the
    // front to stay first.
    files.insert(files.begin(), {"scenes/" + name + ".json", SceneText(scene)});
    return files;
}

// Builds the win and lose clips for one vehicle. The tyre names and rest positions come from the
// children of the prefab's first object, so the tracks match that prefab.
Json VehicleAnimation(const Json& d, const Json& prefab) {
    constexpr double kWin = 1.2, kHop = 0.6;  // seconds, metres
    std::vector<std::pair<std::string, Vec3>> tyres;
    for (const Json& child : prefab.at("objects").at(0).value("children", Json::array())) {
        std::string n = child.value("name", "");
        if (n.rfind("Tire ", 0) != 0) continue;
        Json p = child.value("position", Json::array({0, 0, 0}));
        tyres.push_back({n, {p[0].get<double>(), p[1].get<double>(), p[2].get<double>()}});
    }
    if (tyres.empty()) throw DescriptionError("the prefab has no \"Tire ...\" objects");
    // A triangular hop: up to 0.6 m at 0.4 s, back to the ground at 0.8 s and zero from then on.
    // At 0.2 s and at 0.6 s the height is 0.3 m.
    auto hop = [&](double t) {
        return t < 0.4 ? kHop * t / 0.4 : t < 0.8 ? kHop * (0.8 - t) / 0.4 : 0;
    };
    Json win = Json::array();
    Json bodyPos = Json::array(), bodyRot = Json::array();
    for (double t : {0.0, 0.4, 0.8})
        bodyPos.push_back(Json::array({t, Arr({0, hop(t), 0})}));
    bodyRot.push_back(Json::array({0, Arr({0, 0, 0})}));
    bodyRot.push_back(Json::array({kWin, Arr({0, 360, 0})}));
    win.push_back({{"path", "Body"}, {"property", "position"}, {"keys", bodyPos}});
    win.push_back({{"path", "Body"}, {"property", "rotation"}, {"keys", bodyRot}});
    // The tyres turn about the car's middle with the body, a key a tenth of a second.
    for (auto& [tyre, at] : tyres) {
        // Body and tyres have separate tracks, so each tyre has to be carried round the circle by
        // its own position keys, using the same hop and turn as the body or they would drift
        // apart.
        Json pos = Json::array(), rot = Json::array();
        for (int k = 0; k <= 12; ++k) {
            double t = kWin * k / 12, a = 360.0 * k / 12 * std::numbers::pi / 180;
            // Rotates the rest position about the vertical axis. At k = 3 (0.3 s, 90 degrees) a
            // tyre at x = 1, z = 0 arrives at x = 0, z = -1, raised by 0.45 m.
            Vec3 p{at.x * std::cos(a) + at.z * std::sin(a), at.y + hop(t),
                   -at.x * std::sin(a) + at.z * std::cos(a)};
            pos.push_back(Json::array({Round(t), Arr(p)}));
            rot.push_back(Json::array({Round(t), Arr({0, 360.0 * k / 12, 0})}));
        }
        win.push_back({{"path", tyre}, {"property", "position"}, {"keys", pos}});
        win.push_back({{"path", tyre}, {"property", "rotation"}, {"keys", rot}});
    }
    // A squash of the body alone: wider and flatter at 0.15 s, then back to its normal scale at
    // 0.6 s, so the clip ends as it began.
    Json lose = Json::array({{{"path", "Body"},
                              {"property", "scale"},
                              {"keys", Json::array({Json::array({0, Arr({1, 1, 1})}),
                                                    Json::array({0.15, Arr({1.15, 0.8, 1.15})}),
                                                    Json::array({0.6, Arr({1, 1, 1})})})}}});
    // "Drive" has no tracks and therefore animates nothing; it serves as the default state. The
    // state names below must match these clip names.
    Json clips = {{"Drive", {{"length", 1}, {"loop", true}, {"tracks", Json::array()}}},
                  {"LOSE00", {{"length", 0.6}, {"tracks", lose}}},
                  {"WIN00", {{"length", kWin}, {"tracks", win}}}};
    Json states = Json::array({{{"name", "Drive"}}, {{"name", "LOSE00"}}, {{"name", "WIN00"}}});
    return {
        {"comment", d.value("comment", "")},
        {"clips", clips},
        {"layers", Json::array({{{"name", "Base"}, {"default", "Drive"}, {"states", states}}})}};
}

}  // namespace levelgen
