// Per-frame dispatch: what one Tick costs when 10,000 small components tick every frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/scene.h"
#include "engine/time.h"
#include "platform/core/engine.h"

namespace {

struct Counter final : engine::Component {
    float total = 0;
    void Tick() override { total += engine::Time::deltaTime(); }
};

// Four alike types, so that a list of them in turns has no two of a type side by side.
template <int kKind>
struct Kind final : engine::Component {
    float total = 0;
    void Tick() override { total += engine::Time::deltaTime() * (kKind + 1); }
};

// Starts the scene, then times one frame's ticks of its n components.
void TimeTicks(benchmark::State& state, engine::Engine& eng, int n) {
    eng.Frame(1.0f / 60);  // starts
    for (auto _ : state)
        eng.world().RunTicks();
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["ns_per_tick"] =
        benchmark::Counter(static_cast<double>(state.iterations() * n),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TickDispatch(benchmark::State& state) {
    engine::Engine eng({});
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i)
        engine::CreateObject("c").AddComponent<Counter>();
    TimeTicks(state, eng, n);
}
BENCHMARK(BM_TickDispatch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same number of ticks over components of four types in turns, as a level's mixed
// objects are: each tick is dispatched on its own.
void BM_TickDispatchMixed(benchmark::State& state) {
    engine::Engine eng({});
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        engine::SceneObject& o = engine::CreateObject("c");
        switch (i % 4) {
            case 0:
                o.AddComponent<Kind<0>>();
                break;
            case 1:
                o.AddComponent<Kind<1>>();
                break;
            case 2:
                o.AddComponent<Kind<2>>();
                break;
            default:
                o.AddComponent<Kind<3>>();
                break;
        }
    }
    TimeTicks(state, eng, n);
}
BENCHMARK(BM_TickDispatchMixed)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The floor: the same work as a bare virtual call over a vector, with no engine around it.
void BM_BareVirtualCalls(benchmark::State& state) {
    struct Base {
        virtual ~Base() = default;
        virtual void Tick(float dt) = 0;
    };
    struct Impl final : Base {
        float total = 0;
        void Tick(float dt) override { total += dt; }
    };
    const int n = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<Base>> items;
    for (int i = 0; i < n; ++i)
        items.push_back(std::make_unique<Impl>());
    for (auto _ : state) {
        for (auto& b : items)
            b->Tick(1.0f / 60);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_tick"] =
        benchmark::Counter(static_cast<double>(state.iterations() * n),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareVirtualCalls)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A whole frame with the same components (input, fixed steps, scheduler, destruction).
void BM_WholeFrame(benchmark::State& state) {
    engine::Engine eng({});
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i)
        engine::CreateObject("c").AddComponent<Counter>();
    for (auto _ : state)
        eng.Frame(1.0f / 60);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_WholeFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
