// Writes the game's generated sounds: gen_audio <directory> (the build's "audio" target
// runs it on content/audio).
#include <cstdio>

#include "tools/audio_synth.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_audio <directory>\n");
        return 2;
    }
    return audiogen::WriteAll(argv[1]) ? 0 : 1;
}
