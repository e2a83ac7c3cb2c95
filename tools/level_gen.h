// The level tool: scene files of the game made from compact descriptions (tools/levels/):
// menus, result screens and levels built from track pieces. The generated files in
// content/ are what ships; a test checks that they are what this code makes.
#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/scene_build.h"

namespace levelgen {

// A description that cannot be turned into a scene: says which and why.
struct DescriptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every description, by scene name, so menus can show the titles of the levels they list.
using Descriptions = std::map<std::string, Json>;

// Reads every *.json of a folder; the scene name is the file's stem.
Descriptions ReadDescriptions(const std::filesystem::path& folder);

// The files one description makes (a level also makes its animations). `content` is the
// game's content folder, read by descriptions made from a prefab.
std::vector<GeneratedFile> Generate(const std::string& name, const Descriptions& all,
                                    const std::filesystem::path& content = {});

// The level-button component that loads a scene ("3" is loaded by Example5), or "" when no
// button class names it.
std::string LevelButtonFor(const std::string& scene);

// The level after `level` in the menu it is chosen from (its "menu", "levelMenuB" by
// default; after the menu's last level, its first), or "" when no menu has it.
std::string NextLevel(const std::string& level, const Descriptions& all);

// ----- by kind (level_menus.cpp, level_track.cpp)
Json MenuScene(const std::string& name, const Json& d, const Descriptions& all);
Json ResultScene(const std::string& name, const Json& d);
// Hover and click sounds on every button of a scene's objects (a "Sounds" object with BSOKAY).
void AddButtonSounds(Json& objects);
// The animator of a player's car: its "Drive", "LOSE00" and "WIN00" states, the win moving
// the body and every visual tyre of the prefab together.
Json VehicleAnimation(const Json& d, const Json& prefab);

}  // namespace levelgen
