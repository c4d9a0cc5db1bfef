// The studio as `vstudio run` runs it against the backend simulator:
// start-up with cached packages (Model_url to UnityAndroidStart) against the
// floor the loading scene imposes (its 1 s wait plus the 100 frames of the
// scene switch at 60 fps), and the idle studio with its overlays shown:
// resident memory and the CPU share of one core.
//
//   bench_StudioBench [RUNS] [IDLE_SECONDS]      defaults: 5 runs, 5 s

#include <bench/BenchRoom.h>

#include <thread>

namespace {

using namespace benchsupport;

constexpr double kFps = 60;
constexpr double kFloorSeconds = 1.0 + 100 / kFps;

Child StartRuntime(const Room& s) {
  Child c = Spawn({s.program, "run", "--backend", s.backendUrl, "--data-dir", s.dir + "/data"}, true);
  ReadLines(c, 30, [](bool out, const std::string& line) {
    return out && line.find("UnityAndroidAwake") != std::string::npos;
  });
  return c;
}

// Seconds from the launch message to UnityAndroidStart.
double Launch(const Room& s, const Child& c) {
  const auto start = Clock::now();
  Send(c, ModelUrlLine(s.dir + "/device"));
  ReadLines(c, 60, [](bool out, const std::string& line) {
    if (!out && line.find("[error]") != std::string::npos) Die("the runtime reported: " + line);
    return out && line.find("UnityAndroidStart") != std::string::npos;
  });
  return Seconds(start, Clock::now());
}

void ShowOverlays(const Child& c) {
  const nlohmann::json items = {{"Items",
                                 {{{"code", "text_1"},
                                   {"text", "欢迎来到虚拟演播室。今天的节目开始了。"},
                                   {"textColor", "#FFD700"},
                                   {"font", "40"}},
                                  {{"code", "marquee_1"}, {"text", "直播预告：晚间新闻"}, {"font", "28"}},
                                  {{"code", "tv_1"}, {"text", "VSTUDIO TV"}}}}};
  Send(c, nlohmann::json{{"object", "U3dAppInteractive"}, {"method", "GetText"}, {"arg", items.dump()}}.dump() + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Flags meant for the other benchmarks (scripts/bench.sh passes them on) are not ours.
  const bool own = argc > 1 && argv[1][0] != '-';
  const int runs = own ? std::max(1, std::atoi(argv[1])) : 5;
  const double idleSeconds = own && argc > 2 ? std::max(1.0, std::atof(argv[2])) : 5.0;
  Room s;
  Prepare(s, 0);

  {  // The first launch installs the packages.
    Child c = StartRuntime(s);
    Launch(s, c);
    Quit(c);
  }
  std::vector<double> startups;
  double rssMiB = 0, pssMiB = 0, privateMiB = 0, cpuShare = 0;
  for (int i = 0; i < runs; ++i) {
    Child c = StartRuntime(s);
    startups.push_back(Launch(s, c));
    std::printf("run %d: launch to UnityAndroidStart %.3f s\n", i + 1, startups.back());
    if (i + 1 == runs) {
      ShowOverlays(c);
      std::this_thread::sleep_for(std::chrono::seconds(2));  // the overlays settle
      const double cpu0 = CpuSeconds(c.pid);
      const auto t0 = Clock::now();
      std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
      cpuShare = (CpuSeconds(c.pid) - cpu0) / Seconds(t0, Clock::now());
      rssMiB = RssKiB(c.pid) / 1024.0;
      pssMiB = PssKiB(c.pid) / 1024.0;
      privateMiB = PrivateKiB(c.pid) / 1024.0;
    }
    Quit(c);
  }
  const double startup = Median(startups);
  std::printf("start-up with cached packages: %.3f s against a floor of %.3f s\n", startup, kFloorSeconds);
  std::printf(
      "idle studio over %.0f s: resident %.1f MiB (proportional %.1f MiB, its own %.1f MiB; the rest are "
      "pages of shared libraries), %.2f%% of one core\n",
      idleSeconds, rssMiB, pssMiB, privateMiB, cpuShare * 100);
  std::printf("start-up / floor: %.3f (goal <= 1.03); idle resident %.1f MiB (goal <= 32), CPU %.2f%% (goal <= 1%%)\n",
              startup / kFloorSeconds, rssMiB, cpuShare * 100);
  return 0;
}
