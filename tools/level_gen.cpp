#include "tools/level_gen.h"

#include "tools/level_track.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

namespace levelgen {
namespace fs = std::filesystem;

Descriptions ReadDescriptions(const fs::path& folder) {
    Descriptions all;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".json") continue;
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        try {
            all[e.path().stem().string()] = Json::parse(text.str(), nullptr, true, true);
        } catch (const Json::exception& ex) {
            throw DescriptionError(e.path().string() + ": " + ex.what());
        }
    }
    return all;
}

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

std::vector<GeneratedFile> Generate(const std::string& name, const Descriptions& all) {
    auto it = all.find(name);
    if (it == all.end()) throw DescriptionError("no description of \"" + name + "\"");
    const Json& d = it->second;
    std::string kind = d.value("kind", "");
    Json scene;
    std::vector<GeneratedFile> files;
    if (kind == "level")
        scene = LevelScene(name, d, &files);
    else if (kind == "menu")
        scene = MenuScene(name, d, all);
    else if (kind == "result")
        scene = ResultScene(name, d);
    else
        throw DescriptionError(name + ": \"kind\" is \"" + kind +
                               "\", not one of menu, result, level");
    files.insert(files.begin(), {"scenes/" + name + ".json", SceneText(scene)});
    return files;
}

}  // namespace levelgen
