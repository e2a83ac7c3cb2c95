// Writes the game's generated scenes: gen_levels DESCRIPTIONS CONTENT [NAME...]. Without
// names every description is generated.
#include <cstdio>
#include <fstream>

#include "tools/level_gen.h"

// Names after the second argument pick the descriptions to build. The exit code is 2 for too few
// arguments, 1 for an exception and 0 otherwise.
int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 3) {
        std::fprintf(stderr, "usage: gen_levels DESCRIPTIONS CONTENT [NAME...]\n");
        return 2;
    }
    // A bad description, an unknown name or a folder that cannot be made arrives below as an
    // exception. It ends the run, and files written before it stay on disk.
    try {
        levelgen::Descriptions all = levelgen::ReadDescriptions(argv[1]);
        std::vector<std::string> names;
        for (int i = 3; i < argc; ++i)
            names.push_back(argv[i]);
        // The descriptions sit in a std::map, so this order is sorted by name.
        if (names.empty())
            for (auto& [name, d] : all)
                names.push_back(name);
        for (const std::string& name : names) {
            for (const levelgen::GeneratedFile& f : levelgen::Generate(name, all, argv[2])) {
                fs::path out = fs::path(argv[2]) / f.path;
                fs::create_directories(out.parent_path());
                std::ofstream(out, std::ios::binary) << f.text;
                std::printf("%s\n", out.string().c_str());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen_levels: %s\n", e.what());
        return 1;
    }
    return 0;
}
