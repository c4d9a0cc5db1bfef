// A snapshot of the full studio (every package installed, the overlays shown
// after a command), against the frame budget at 60 frames a second and
// against re-serialising the same document with nlohmann::json, measured in
// the same run. Prints the ratios.

#include <bench/BenchStudio.h>
#include <bench/BenchTimes.h>
#include <engine/snapshot/SceneSnapshot.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using benchsupport::MakeStudio;

void BM_StudioSnapshot(benchmark::State& state) {
  auto studio = MakeStudio();
  if (!studio) return state.SkipWithError("the studio did not load");
  auto& snapshot = studio->engine().System<engine::SceneSnapshot>();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = snapshot.Write();
    bytes = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_SameDocumentThroughNlohmann(benchmark::State& state) {
  auto studio = MakeStudio();
  if (!studio) return state.SkipWithError("the studio did not load");
  auto doc = nlohmann::json::parse(*studio->engine().System<engine::SceneSnapshot>().Write());
  for (auto _ : state) benchmark::DoNotOptimize(doc.dump());
}

}  // namespace

BENCHMARK(BM_StudioSnapshot);
BENCHMARK(BM_SameDocumentThroughNlohmann);

int main(int argc, char** argv) {
  std::map<std::string, double> times = benchsupport::RunBenchmarks(&argc, argv);
  double snapshot = times["BM_StudioSnapshot"];
  if (snapshot > 0) {
    std::printf("studio snapshot: %.3f ms, %.1f%% of a 60 fps frame\n", snapshot * 1e3, snapshot * 60 * 100);
    if (double peer = times["BM_SameDocumentThroughNlohmann"]; peer > 0)
      std::printf("studio snapshot relative to dumping the same document with nlohmann::json: %.2fx\n",
                  snapshot / peer);
  }
  return 0;
}
