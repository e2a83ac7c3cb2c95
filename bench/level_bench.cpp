// Timed removal in a level: each DGOOT-family prop asks for its item's removal every frame,
// and the engine keeps every request as a timer until it falls due. This measures a frame
// of a level with N long-delay props (DGOOT21, 129 s) right after the start and after
// `seconds` of play, when about 60 × seconds requests per prop are pending.
#include <benchmark/benchmark.h>

#include "level/TimedRemoval.h"
#include "platform/core/engine.h"

namespace {

void BM_TimedRemovalFrame(benchmark::State& state) {
    engine::Engine eng({});
    for (int64_t i = 0; i < state.range(0); ++i) {
        engine::SceneObject& item = engine::CreateObject("Item");
        engine::CreateObject("Remover").AddComponent<DGOOT21>().item = &item;
    }
    for (int64_t frame = 0; frame < state.range(1) * 60; ++frame)
        eng.Frame(1.0f / 60);
    for (auto _ : state)
        eng.Frame(1.0f / 60);
    state.counters["pending"] = static_cast<double>(eng.scheduler().pendingCount());
}
// (props, seconds of play before measuring)
BENCHMARK(BM_TimedRemovalFrame)
    ->Args({10, 0})
    ->Args({10, 60})
    ->Args({10, 120})
    ->Iterations(60)  // one second of frames, so the measuring adds few requests
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
