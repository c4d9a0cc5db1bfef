#pragma once
// CPU time of the whole process, every thread's (llvmpipe's rasterizer and
// x264's workers included). On a shared machine the wall time of a frame
// depends on who else runs; the CPU it takes does not, and on N free cores
// the wall time is at least this divided by N.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <string>

namespace benchsupport {

inline double ProcessCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Adds the process CPU between construction and destruction to `total`.
class ProcessCpuSpan {
 public:
  explicit ProcessCpuSpan(double& total) : total_(total), start_(ProcessCpuSeconds()) {}
  ~ProcessCpuSpan() { total_ += ProcessCpuSeconds() - start_; }
  ProcessCpuSpan(const ProcessCpuSpan&) = delete;
  ProcessCpuSpan& operator=(const ProcessCpuSpan&) = delete;

 private:
  double& total_;
  double start_;
};

// The process CPU per iteration, in seconds, by the name a benchmark reports it under.
inline std::map<std::string, double>& ProcessCpuTimes() {
  static std::map<std::string, double> times;
  return times;
}

// Shown as the counter "cpu_ms" and kept in ProcessCpuTimes() under `name`.
inline void ReportProcessCpu(benchmark::State& state, const std::string& name, double seconds) {
  const double perIteration = seconds / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["cpu_ms"] = perIteration * 1e3;
  ProcessCpuTimes()[name] = perIteration;
}

}  // namespace benchsupport
