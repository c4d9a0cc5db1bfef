#pragma once
// Runs the benchmarks registered in the program, printed as Google Benchmark
// prints them, and hands back each one's real time per iteration in seconds
// by its name ("BM_BarrageFrame/100"): the figures the last lines compare.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchsupport {

inline std::map<std::string, double> RunBenchmarks(int* argc, char** argv) {
  class Recorder : public benchmark::ConsoleReporter {
   public:
    explicit Recorder(std::map<std::string, double>& seconds) : seconds_(seconds) {}
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (auto& r : runs)
        seconds_[r.benchmark_name()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }

   private:
    std::map<std::string, double>& seconds_;
  };
  std::map<std::string, double> seconds;
  benchmark::Initialize(argc, argv);
  Recorder recorder(seconds);
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  return seconds;
}

}  // namespace benchsupport
