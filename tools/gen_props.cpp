// Writes the props kit (models and prefabs) into a content folder: gen_props CONTENT.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/props_kit.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_props CONTENT\n");
        return 2;
    }
    for (const levelgen::GeneratedFile& f : levelgen::PropsKitFiles()) {
        fs::path out = fs::path(argv[1]) / f.path;
        // Each file brings its own subfolder, so the parent is made per file; a failure here
        // surfaces in the stream test below.
        std::error_code ec;
        fs::create_directories(out.parent_path(), ec);
        std::ofstream file(out, std::ios::binary);
        file << f.text;
        // Closing before the test matters: the last buffered bytes go out here, and a failure in
        // that sets the state that the test reads.
        file.close();
        if (!file) {
            std::fprintf(stderr, "gen_props: cannot write %s\n", out.string().c_str());
            return 1;
        }
        std::printf("%s\n", out.string().c_str());
    }
    return 0;
}
