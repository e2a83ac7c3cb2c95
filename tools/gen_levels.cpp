// Writes the game's generated scenes: gen_levels DESCRIPTIONS CONTENT [NAME...]. Without
// names every description is generated. `gen_levels --lengths DESCRIPTIONS` prints each
// level's name and the length of its road in metres instead (docs/levels/README.md).
#include <cstdio>
#include <cstring>
#include <fstream>

#include "tools/level_gen.h"
#include "tools/level_track.h"

namespace {

// The length is the distance stored on the last centre-line point, so a line without points prints
// 0. Descriptions of other kinds, such as menus, are skipped because they have no road to measure.
int PrintLengths(const char* folder) {
    for (const auto& [name, d] : levelgen::ReadDescriptions(folder)) {
        if (d.value("kind", "") != "level") continue;
        const std::vector<levelgen::LinePoint> line = levelgen::CentreLine(d);
        std::printf("%s\t%.0f\n", name.c_str(), line.empty() ? 0.0 : line.back().distance);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // The lengths mode needs exactly one folder after the flag; the flag on its own has too few
    // arguments and prints the usage.
    const bool lengths = argc == 3 && std::strcmp(argv[1], "--lengths") == 0;
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: gen_levels DESCRIPTIONS CONTENT [NAME...]\n"
                     "       gen_levels --lengths DESCRIPTIONS\n");
        return 2;
    }
    try {
        if (lengths) return PrintLengths(argv[2]);
        // The whole folder is read even when names are given, because generating one level also
        // looks at the menu that lists it.
        levelgen::Descriptions all = levelgen::ReadDescriptions(argv[1]);
        std::vector<std::string> names;
        for (int i = 3; i < argc; ++i)
            names.push_back(argv[i]);
        if (names.empty())
            for (auto& [name, d] : all)
                names.push_back(name);
        for (const std::string& name : names) {
            for (const levelgen::GeneratedFile& f : levelgen::Generate(name, all, argv[2])) {
                fs::path out = fs::path(argv[2]) / f.path;
                fs::create_directories(out.parent_path());
                // The temporary stream closes at the end of this statement, so the file is
                // complete before its path is printed. Binary mode keeps the line endings the same
                // on every platform.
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
