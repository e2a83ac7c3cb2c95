// The presentation model's per-frame cost in a level-sized scene: gathering the frame for
// the renderer (cameras, meshes, labels, the sun, the environment) and the main-camera
// look-ups billboards make every frame, among many components that draw nothing.
#include <benchmark/benchmark.h>

#include "engine/rendering.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_media.h"

namespace {

struct Idle final : engine::Component {};

// `others` components that draw nothing, 200 mesh renderers, 20 labels, 2 cameras.
void BuildLevel(int others) {
    for (int i = 0; i < others; ++i)
        engine::CreateObject("prop").AddComponent<Idle>();
    for (int i = 0; i < 200; ++i)
        engine::CreateObject("mesh").AddComponent<engine::MeshRenderer>();
    for (int i = 0; i < 20; ++i)
        engine::CreateObject("label").AddComponent<engine::TextMesh>();
    engine::CreateObject("side").AddComponent<engine::Camera>();
    engine::SceneObject& main = engine::CreateObject("main");
    main.SetTag("MainCamera");
    main.AddComponent<engine::Camera>();
    engine::CreateObject("sun").AddComponent<engine::Light>();
}

void BM_RenderModel(benchmark::State& state) {
    engine::HeadlessMedia media;
    engine::Engine eng({});
    engine::MediaSystem& model = media.Install(eng);
    BuildLevel(static_cast<int>(state.range(0)));
    for (auto _ : state)
        model.Render();
}
BENCHMARK(BM_RenderModel)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_MainCamera(benchmark::State& state) {
    engine::HeadlessMedia media;
    engine::Engine eng({});
    media.Install(eng);
    BuildLevel(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(engine::Camera::main());
}
BENCHMARK(BM_MainCamera)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
