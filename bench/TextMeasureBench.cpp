// Measuring a subtitle-sized text: shaped on the CJK font (a new text each
// time, and the same text again as in a frame-by-frame layout), against the
// fixed metrics in the same run. Prints the ratios.

#include <bench/BenchTimes.h>
#include <engine/compose/EngineSetup.h>
#include <engine/core/Engine.h>
#include <engine/ui/TextMeasure.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

const std::string kLine = "欢迎来到虚拟演播室，今天的节目是 Virtual Studio Live 2026";

std::unique_ptr<engine::Engine> MakeEngine(bool font) {
  engine::EngineOptions o;
  o.logger = std::make_shared<platform::Logger>();  // no sinks: quiet
  auto e = engine::MakeEngine(o);
  if (!font) e->System<engine::TextMeasure>().SetFont({"", false});
  return e;
}

void BM_ShapedNewText(benchmark::State& state) {
  auto e = MakeEngine(true);
  auto& m = e->System<engine::TextMeasure>();
  if (m.fontFile().empty()) state.SkipWithError("no CJK font is installed");
  long n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(m.Measure(kLine + std::to_string(n++), 30));
}

void BM_ShapedSameText(benchmark::State& state) {
  auto e = MakeEngine(true);
  auto& m = e->System<engine::TextMeasure>();
  if (m.fontFile().empty()) state.SkipWithError("no CJK font is installed");
  for (auto _ : state) benchmark::DoNotOptimize(m.Measure(kLine, 30));
}

void BM_FixedMetrics(benchmark::State& state) {
  auto e = MakeEngine(false);
  auto& m = e->System<engine::TextMeasure>();
  for (auto _ : state) benchmark::DoNotOptimize(m.Measure(kLine, 30));
}

}  // namespace

BENCHMARK(BM_ShapedNewText);
BENCHMARK(BM_ShapedSameText);
BENCHMARK(BM_FixedMetrics);

int main(int argc, char** argv) {
  std::map<std::string, double> times = benchsupport::RunBenchmarks(&argc, argv);
  double fixed = times["BM_FixedMetrics"];
  if (fixed > 0) {
    for (const char* name : {"BM_ShapedNewText", "BM_ShapedSameText"})
      if (times[name] > 0) std::printf("%s relative to the fixed metrics: %.1fx\n", name + 3, times[name] / fixed);
  }
  return 0;
}
