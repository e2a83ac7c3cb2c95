// Writes the vehicle models into a folder (content/models).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/model_synth.h"

// The first model that fails ends the run with 1; models already written stay.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_models FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // With an error_code the call does not throw. A folder that could not be made shows up at the
    // first file instead.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const modelgen::Recipe& r : modelgen::Recipes()) {
        const std::filesystem::path path = folder / r.file;
        std::ofstream out(path, std::ios::binary);
        out << modelgen::ToObj(r.make(), r.title);
        // Flushing forces the buffered text out, so a failed open or a failed write is noticed
        // before the path is printed as done.
        if (!out.flush()) {
            std::fprintf(stderr, "gen_models: %s cannot be written\n", path.string().c_str());
            return 1;
        }
        std::printf("%s\n", path.string().c_str());
    }
    return 0;
}
