// The cave sample's work at growing sizes: generating and laying out a map
// (one object per cell), and destroying a container of that many objects.
// Time per cell should stay flat as the map grows.

#include <runtime/samples/CaveMap.h>

#include <engine/compose/EngineSetup.h>
#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>
#include <engine/core/Random.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<engine::Engine> MakeEngine() {
  engine::EngineOptions o;
  o.logger = std::make_shared<platform::Logger>();  // no sinks: quiet
  o.randomSeed = 1;
  return engine::MakeEngine(o);
}

void BM_FillAndSmooth(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  engine::Random random(1);
  for (auto _ : state) {
    runtime::TileGrid g(n, n);
    runtime::RandomFill(g, random);
    for (int pass = 0; pass < runtime::kSmoothingPasses; ++pass) g = runtime::SmoothPass(g, pass);
    benchmark::DoNotOptimize(g);
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}

void BM_DestroyAContainerOfTiles(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  auto e = MakeEngine();
  for (auto _ : state) {
    state.PauseTiming();
    engine::GameObject* container = e->CreateObject("Cave");
    for (int i = 0; i < cells; ++i) e->CreateObject("Tile", &container->transform());
    state.ResumeTiming();
    e->DestroyImmediate(container);
  }
  state.SetItemsProcessed(state.iterations() * cells);
}

}  // namespace

BENCHMARK(BM_FillAndSmooth)->Arg(30)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DestroyAContainerOfTiles)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
