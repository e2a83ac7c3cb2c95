// Closing scenes and destroying many objects: the cost per object should not grow with the
// scene (compare the 4,000- and 40,000-object runs: linear work is ten times the time).
#include <benchmark/benchmark.h>

#include "engine/scene.h"
#include "engine/time.h"
#include "platform/core/engine.h"

namespace {

struct Ticker final : engine::Component {
    float total = 0;
    void Tick() override { total += engine::Time::deltaTime(); }
};

// A live scene of `n` root objects, each with a ticking component (started or not).
engine::Scene& Fill(engine::Engine& eng, int n, bool started) {
    engine::World& world = eng.world();
    engine::Scene& scene = world.CreateScene("big", -1);
    for (int i = 0; i < n; ++i)
        world.CreateObject("o", scene, nullptr).AddComponent<Ticker>();
    if (started) eng.Frame(1.0f / 60);
    return scene;
}

void BM_CloseScene(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool started = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine::Engine eng({});
        engine::Scene& scene = Fill(eng, n, started);
        state.ResumeTiming();
        eng.world().CloseScene(scene);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CloseScene)
    ->ArgsProduct({{4000, 40000}, {0, 1}})
    ->ArgNames({"objects", "started"})
    ->Unit(benchmark::kMillisecond);

// One parent whose children are destroyed one by one in a frame.
void BM_DestroyChildren(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        engine::Engine eng({});
        engine::SceneObject& parent = engine::CreateObject("parent");
        std::vector<engine::SceneObject*> children;
        for (int i = 0; i < n; ++i)
            children.push_back(&engine::CreateObject("c", &parent.transform()));
        eng.Frame(1.0f / 60);
        state.ResumeTiming();
        for (engine::SceneObject* c : children)
            engine::Destroy(*c);
        eng.world().FlushDestroyed();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DestroyChildren)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
