// The user interface per frame: pointer handling and drawing of a menu of N buttons, each
// with a caption, under one canvas with an event system. Compare N = 64 and 256 to see how
// the cost grows with the number of widgets.
#include <benchmark/benchmark.h>

#include "engine/ui.h"
#include "platform/core/engine.h"

namespace {

void BuildMenu(int buttons) {
    engine::SceneObject& canvas = engine::CreateObject("Canvas");
    canvas.AddComponent<engine::Canvas>();
    engine::CreateObject("EventSystem").AddComponent<engine::EventSystem>();
    for (int i = 0; i < buttons; ++i) {
        engine::SceneObject& b = engine::CreateObject("Button", &canvas.transform());
        auto& layout = b.AddComponent<engine::RectLayout>();
        layout.position = {static_cast<float>(i % 16) * 70 - 560, static_cast<float>(i / 16) * 40};
        layout.size = {64, 32};
        b.AddComponent<engine::Button>();
        engine::SceneObject& caption = engine::CreateObject("Caption", &b.transform());
        caption.AddComponent<engine::Text>().text = "Level " + std::to_string(i);
    }
}

void BM_UiHandleInput(benchmark::State& state) {
    engine::Engine eng({});
    BuildMenu(static_cast<int>(state.range(0)));
    eng.input().PointerMove({640, 360});
    eng.Frame(1.0f / 60);
    for (auto _ : state)
        eng.ui().HandleInput();
}
BENCHMARK(BM_UiHandleInput)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_UiDraw(benchmark::State& state) {
    engine::Engine eng({});
    BuildMenu(static_cast<int>(state.range(0)));
    eng.Frame(1.0f / 60);
    for (auto _ : state) {
        eng.ui().Draw();
        benchmark::DoNotOptimize(eng.ui().drawList().commands().data());
    }
}
BENCHMARK(BM_UiDraw)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
