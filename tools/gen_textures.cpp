// Writes the game's surface pictures into a folder (content/textures).
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/texture_synth.h"

// Stops at the first picture that fails, with exit code 1, and prints the paths of those finished
// before it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_textures FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    // The error code is not read: it keeps the call from throwing, and a missing folder is left
    // for the PNG write to report through its message.
    std::filesystem::create_directories(folder, ec);
    for (const texgen::Recipe& r : texgen::Recipes()) {
        std::string error;
        const std::string path = (folder / r.file).string();
        if (!texgen::WritePng(path, r.make(), error)) {
            std::fprintf(stderr, "gen_textures: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
