// The whole demo drawn into a 1080p 30 fps mp4 (`vstudio demo --render`) on
// 4 cores, against the runtime length of the demo (goal: at most 0.5 of it),
// and the peak memory of the rendering runtime (goal: at most 200 MB) beside
// that of the same demo without frames, the peer measured in the same run.

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Run {
  double wallSeconds = 0;
  double runtimeSeconds = 0;  // the demo's own clock at its end
  long peakKiB = 0;
};

// `vstudio demo` with `extra` flags on the first 4 cores, its timeline into `out`.
Run Demo(const std::vector<std::string>& extra, const std::string& out) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    cpu_set_t allowed, four;
    CPU_ZERO(&four);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
      for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 4; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &four), ++taken;
    ::sched_setaffinity(0, sizeof four, &four);
    ::setenv("LP_NUM_THREADS", "4", 1);  // llvmpipe's rasterizer threads
    std::vector<std::string> words = {VSTUDIO_PROGRAM, "demo"};
    words.insert(words.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen("/dev/null", "w", stderr)) std::_Exit(127);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Run run;
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKiB = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the demo failed (%s); see %s\n", extra.empty() ? "no frames" : extra.back().c_str(),
                 out.c_str());
    std::exit(1);
  }
  std::ifstream timeline(out);
  for (std::string line; std::getline(timeline, line);)
    if (line.find("done: the script completed") != std::string::npos)
      run.runtimeSeconds = std::strtod(line.c_str(), nullptr);
  return run;
}

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() / ("vstudio-render-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const Run plain = Demo({}, (dir / "plain.txt").string());
  const std::string video = (dir / "demo.mp4").string();
  const Run rendered = Demo({"--render", video}, (dir / "rendered.txt").string());
  const auto bytes = std::filesystem::file_size(video);
  std::printf("demo of %.2f s runtime: without frames %.2f s, peak resident %.1f MiB\n", plain.runtimeSeconds,
              plain.wallSeconds, plain.peakKiB / 1024.0);
  std::printf("rendered to a 1920 x 1080 30 fps mp4 (%.1f MiB) on 4 cores: %.2f s, peak resident %.1f MiB\n",
              double(bytes) / (1 << 20), rendered.wallSeconds, rendered.peakKiB / 1024.0);
  std::printf(
      "render time / runtime length: %.3f (goal <= 0.5); peak resident %.1f MiB (goal <= 200), "
      "%.1f MiB over the demo without frames\n",
      rendered.wallSeconds / rendered.runtimeSeconds, rendered.peakKiB / 1024.0,
      (rendered.peakKiB - plain.peakKiB) / 1024.0);
  std::filesystem::remove_all(dir);
  return 0;
}
