// Timed removal in a level: each DGOOT-family prop asks for its item's removal every frame,
// also while the game is paused, and the engine keeps one pending destroy per item (the
// earliest asked for) in a due-ordered queue.
//
// BM_TimedRemovalFrame: a frame of a level with N long-delay props (DGOOT21, 129 s) right
// after the start and after `seconds` of play.
// BM_ResumeAfterPause: N short-delay props (DGOOT3, 3 s); 1 s of play, a pause of
// `seconds`, then play resumes and every removal falls due within the same frame. The time
// is the slowest frame of the 2.5 s after the resume; `budget` is that frame's share of a
// 60 Hz frame (1 means the whole 16.7 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "engine/scenes.h"
#include "engine/time.h"
#include "level/TimedRemoval.h"
#include "platform/core/engine.h"

namespace {

constexpr float kFrame = 1.0f / 60;

void BM_TimedRemovalFrame(benchmark::State& state) {
    engine::Engine eng({});
    for (int64_t i = 0; i < state.range(0); ++i) {
        engine::SceneObject& item = engine::CreateObject("Item");
        engine::CreateObject("Remover").AddComponent<DGOOT21>().item = &item;
    }
    for (int64_t frame = 0; frame < state.range(1) * 60; ++frame)
        eng.Frame(kFrame);
    for (auto _ : state)
        eng.Frame(kFrame);
    state.counters["pending"] = static_cast<double>(eng.scheduler().pendingCount());
}
// (props, seconds of play before measuring)
BENCHMARK(BM_TimedRemovalFrame)
    ->Args({10, 0})
    ->Args({10, 60})
    ->Args({10, 120})
    ->Iterations(60)  // one second of frames, so the measuring adds few requests
    ->Unit(benchmark::kMicrosecond);

void BM_ResumeAfterPause(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    double pending = 0, worst = 0, left = 0;
    for (auto _ : state) {
        auto eng = std::make_unique<engine::Engine>(engine::EngineConfig{});
        for (int64_t i = 0; i < state.range(0); ++i) {
            engine::SceneObject& item = engine::CreateObject("Item");
            engine::CreateObject("Remover").AddComponent<DGOOT3>().item = &item;
        }
        for (int frame = 0; frame < 60; ++frame)
            eng->Frame(kFrame);
        engine::Time::SetTimeScale(0);
        for (int64_t frame = 0; frame < state.range(1) * 60; ++frame)
            eng->Frame(kFrame);
        pending = static_cast<double>(eng->scheduler().pendingCount());
        engine::Time::SetTimeScale(1);
        double slowest = 0;
        for (int frame = 0; frame < 150; ++frame) {
            Clock::time_point start = Clock::now();
            eng->Frame(kFrame);
            slowest =
                std::max(slowest, std::chrono::duration<double>(Clock::now() - start).count());
        }
        state.SetIterationTime(slowest);
        worst = std::max(worst, slowest);
        left = static_cast<double>(engine::SceneManager::activeScene().rootObjects().size()) -
               static_cast<double>(state.range(0));
    }
    state.counters["pending"] = pending;  // timers waiting when the pause ends
    state.counters["left"] = left;        // items not removed (0)
    state.counters["budget"] = worst / kFrame;
}
// (props, seconds of pause)
BENCHMARK(BM_ResumeAfterPause)
    ->Args({10, 60})
    ->Args({10, 600})
    ->Args({100, 600})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
