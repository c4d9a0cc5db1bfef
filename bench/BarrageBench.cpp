// The studio's barrage in full-screen mode: whole frames with 0, 100, 500
// and 1000 lines moving, and a churn case with 500 on screen where lines
// finish and new ones arrive every frame. Prints each case's cost above the
// empty frame as a share of a 60 fps frame, and per line, so growth that is
// not linear in the lines shows.

#include <bench/BenchTimes.h>
#include <runtime/audience/Comment.h>
#include <runtime/common/PrefKeys.h>
#include <tests/support/StudioRuntime.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

struct Barrage {
  std::unique_ptr<testsupport::StudioRuntime> studio;
  runtime::Comment* comment = nullptr;
};

// The studio without polls, in full-screen mode, with `lines` lines on
// screen that move slowly enough to stay there for the whole run.
Barrage MakeBarrage(int lines) {
  Barrage b;
  b.studio = std::make_unique<testsupport::StudioRuntime>(1.0 / 60.0);
  b.studio->InstallAll();
  b.studio->prefs().SetString(runtime::kBarrage, "");
  if (!b.studio->EnterStudio()) return b;
  b.studio->driver().Frames(5);
  auto* o = b.studio->engine().Find("BarrageManage");
  b.comment = o ? o->GetComponent<runtime::Comment>() : nullptr;
  if (!b.comment) return b;
  b.comment->BarrageHalfButton();
  b.comment->moveSpeed = 1;
  for (int i = 0; i < lines; ++i) b.comment->SendMsg("弹幕评论" + std::to_string(i));
  b.studio->driver().Frames(70);  // the mode tip is gone
  return b;
}

void BM_BarrageFrame(benchmark::State& state) {
  Barrage b = MakeBarrage(static_cast<int>(state.range(0)));
  if (!b.comment) return state.SkipWithError("the studio did not load");
  for (auto _ : state) b.studio->driver().Frame();
  state.counters["lines"] = static_cast<double>(b.comment->msgTextList.size());
}

void BM_BarrageChurn(benchmark::State& state) {
  constexpr int kOnScreen = 500, kPerFrame = 5;
  Barrage b = MakeBarrage(kOnScreen);
  if (!b.comment) return state.SkipWithError("the studio did not load");
  int n = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPerFrame; ++i) {
      b.comment->RemoveMsgTextList(b.comment->msgTextList.front().get());  // as a finished run does
      b.comment->SendMsg("新弹幕" + std::to_string(n++));
    }
    b.studio->driver().Frame();
  }
  state.counters["lines"] = static_cast<double>(b.comment->msgTextList.size());
}

}  // namespace

BENCHMARK(BM_BarrageFrame)->Arg(0)->Arg(100)->Arg(500)->Arg(1000);
BENCHMARK(BM_BarrageChurn);

int main(int argc, char** argv) {
  std::map<std::string, double> times = benchsupport::RunBenchmarks(&argc, argv);
  const double frame = 1.0 / 60, empty = times["BM_BarrageFrame/0"];
  if (empty > 0) {
    std::printf("empty studio frame: %.1f us, %.2f%% of a 60 fps frame\n", empty * 1e6, empty / frame * 100);
    auto line = [&](const char* name, const std::string& key, int lines) {
      const double t = times[key];
      if (t <= 0) return;
      const double barrage = t - empty;
      std::printf("%s: frame %.1f us; barrage %.1f us = %.3f%% of a 60 fps frame, %.1f ns per line\n", name, t * 1e6,
                  barrage * 1e6, barrage / frame * 100, barrage / lines * 1e9);
    };
    line("100 lines", "BM_BarrageFrame/100", 100);
    line("500 lines", "BM_BarrageFrame/500", 500);
    line("1000 lines", "BM_BarrageFrame/1000", 1000);
    line("500 lines, 5 finishing and 5 arriving each frame", "BM_BarrageChurn", 500);
  }
  return 0;
}
