// Reading the game's font: the first frame that shows text waits for it, so it bounds how
// soon a level's first frame is drawn.
//
// BM_FontLoad: Font::Load of content/fonts/DejaVuSans.ttf (a fresh Font each time, the file
// in the page cache after the first run).
#include <benchmark/benchmark.h>

#include "platform/core/font.h"

namespace {

void BM_FontLoad(benchmark::State& state) {
    const std::string file = THROTTLE_CONTENT_DIR "/fonts/DejaVuSans.ttf";
    for (auto _ : state) {
        engine::Font font;
        bool loaded = font.Load(file);
        benchmark::DoNotOptimize(loaded);
        if (!loaded) state.SkipWithError("the font cannot be read");
    }
}
BENCHMARK(BM_FontLoad)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
