// The studio's barrage in full-screen mode: whole frames with 0, 100, 500
// and 1000 lines moving, and a churn case with 500 on screen where lines
// finish and new ones arrive every frame. Prints each case's cost above the
// empty frame as a share of a 60 fps frame, and per line, so growth that is
// not linear in the lines shows.
//
// Then a busy room: 10,000 comments a minute from the simulator's seeded
// audience, read by the live poll over loopback and shown with the packed
// layout, for a minute of runtime clock (3600 frames back to back). The
// simulator runs in a child process, so the memory figures are the
// runtime's own; between frames the bench waits for the transfers in flight
// (a phone's 16 ms between frames), outside the measured frame. Frames are
// timed by the frame thread's CPU time, which the other work on the machine
// does not inflate, as the test driver reads it around each tick (a second
// reading around the driver would add its own clock calls to every frame),
// and by wall time beside it.

#include <backend/Simulator.h>
#include <backend/StudioBackend.h>
#include <bench/BenchRoom.h>
#include <bench/BenchTimes.h>
#include <runtime/audience/Comment.h>
#include <runtime/common/PrefKeys.h>
#include <tests/support/StudioRuntime.h>
#include <tests/support/TestClock.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// ---- the busy room

constexpr char kRoom[] = "1001";
constexpr char kHeader[] = "Authorization";
constexpr char kToken[] = "bench-token";
constexpr double kPerMinute = 10000;
constexpr int kMinuteFrames = 3600;

// 40 openings by 40 endings: distinct enough that most lines of a window
// differ, as in a crowd; the repeats are the words a crowd types again.
backend::LiveAudience BusyAudience() {
  const char* const openings[] = {"主播", "镜头", "灯光",   "背景", "台标", "字幕", "音乐", "画面", "今天", "这期",
                                  "嘉宾", "舞台", "演播室", "新闻", "天气", "节目", "时钟", "屏幕", "声音", "动画",
                                  "老师", "同学", "弹幕",   "直播", "大家", "观众", "现场", "片头", "片尾", "特效",
                                  "机位", "话筒", "衣服",   "发型", "表情", "手势", "桌子", "椅子", "窗外", "角落"};
  const char* const endings[] = {"真不错", "好清晰", "太酷了", "很专业",   "有意思",   "看不清", "好漂亮",   "再来一次",
                                 "辛苦了", "好厉害", "学到了", "笑死我",   "支持",     "加油",   "点赞",     "好评",
                                 "来了",   "早上好", "晚上好", "怎么回事", "是真的吗", "好喜欢", "太快了",   "慢一点",
                                 "好可爱", "没听清", "讲得好", "说得对",   "有道理",   "不一样", "换一个",   "好亮",
                                 "好暗",   "有点卡", "很流畅", "好看",     "不错哦",   "厉害了", "第一次来", "常来"};
  backend::LiveAudience live{60 / kPerMinute, "观众", {}};
  for (const char* o : openings)
    for (const char* e : endings) live.texts.push_back(std::string(o) + e);
  live.seed = 28;
  live.repeats = {"666", "哈哈哈哈", "主播好", "好看", "来了", "打卡"};
  live.repeatShare = 0.3;
  return live;
}

// The simulator in a child process, its clock the runtime clock the bench
// publishes after each frame. Started first in main, before any thread.
struct BusyBackend {
  pid_t pid = -1;
  int stop = -1;  // closing it ends the child
  std::string url;
  std::atomic<long long>* clockMs = nullptr;  // shared with the child
};

BusyBackend* gBusy = nullptr;

[[noreturn]] void ServeBusyRoom(int urlOut, int stopIn, std::atomic<long long>* clockMs) {
  auto studio = std::make_unique<backend::StudioBackend>();
  studio->SetRoom(backend::Room{kRoom, kHeader, kToken, nlohmann::json::object()});
  auto sim = std::make_unique<backend::Simulator>();
  studio->Install(*sim);
  studio->audience().SetClock(
      [clockMs] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(clockMs->load())); });
  studio->audience().SetAudience(kRoom, BusyAudience());
  if (!sim->Start()) _exit(1);
  const std::string line = sim->BaseUrl() + "\n";
  if (write(urlOut, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
  close(urlOut);
  char c;
  while (read(stopIn, &c, 1) > 0) {}
  sim->Stop();
  _exit(0);
}

BusyBackend StartBusyBackend() {
  BusyBackend b;
  void* shared =
      mmap(nullptr, sizeof(std::atomic<long long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) benchsupport::Die("mmap failed");
  b.clockMs = new (shared) std::atomic<long long>(0);
  int url[2], stop[2];
  if (pipe(url) != 0 || pipe(stop) != 0) benchsupport::Die("pipe failed");
  b.pid = fork();
  if (b.pid < 0) benchsupport::Die("fork failed");
  if (b.pid == 0) {
    close(url[0]);
    close(stop[1]);
    ServeBusyRoom(url[1], stop[0], b.clockMs);
  }
  close(url[1]);
  close(stop[0]);
  b.stop = stop[1];
  char chunk[256];
  for (ssize_t n; (n = read(url[0], chunk, sizeof chunk)) > 0;) b.url.append(chunk, static_cast<std::size_t>(n));
  close(url[0]);
  if (b.url.empty()) benchsupport::Die("the busy room's simulator did not start");
  b.url.pop_back();
  return b;
}

void StopBusyBackend(BusyBackend& b) {
  if (b.pid <= 0) return;
  close(b.stop);
  waitpid(b.pid, nullptr, 0);
  b.pid = -1;
}

// Counts the log lines instead of keeping them: a busy minute logs tens of thousands.
class CountingSink : public platform::LogSink {
 public:
  void Write(const platform::LogLine& line) override {
    std::lock_guard lock(mutex_);
    if (line.text.rfind("收到的评论内容", 0) == 0) ++comments;
    if (line.level == platform::LogLevel::Error && errors.size() < 5) errors.push_back(line.text);
  }
  std::mutex mutex_;
  long comments = 0;
  std::vector<std::string> errors;
};

struct Held {
  long rssKiB = 0;
  double heapMiB = 0;
  std::size_t objects = 0, lines = 0, pool = 0, waiting = 0;
};

struct BusyFigures {
  std::vector<double> cpu, wall;  // per frame, seconds
  double quietMedian = 0;         // the same studio with no comments
  long comments = 0, shownTotal = 0;
  int dropped = 0;
  Held start, middle, end;
  double pagesPerWindow = 0;
  std::vector<std::string> errors;
};

BusyFigures gBusyFigures;

Held HeldNow(testsupport::StudioRuntime& studio, runtime::Comment& c) {
  Held h;
  h.rssKiB = benchsupport::RssKiB(getpid());
  h.heapMiB = static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
  studio.engine().ForEachObject([&](engine::GameObject&) { ++h.objects; });
  h.lines = c.msgTextList.size();
  h.pool = c.objectPool.size();
  h.waiting = c.waitingCount();
  return h;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void BM_BusyRoom(benchmark::State& state) {
  if (!gBusy) return state.SkipWithError("the busy room's simulator is not running");
  BusyFigures& f = gBusyFigures;
  {  // the quiet studio: the frame without any barrage
    Barrage quiet = MakeBarrage(0);
    if (!quiet.comment) return state.SkipWithError("the studio did not load");
    std::vector<double> cpu;
    for (int i = 0; i < 600; ++i) {
      quiet.studio->driver().ResetLongestFrame();
      quiet.studio->driver().Frame();
      cpu.push_back(quiet.studio->driver().longestFrameSeconds());
    }
    f.quietMedian = benchsupport::Median(cpu);
  }
  for (auto _ : state) {
    testsupport::StudioRuntime studio(1.0 / 60.0);
    auto sink = std::make_shared<CountingSink>();
    studio.rt().log().ClearSinks();
    studio.rt().log().AddSink(sink);
    runtime::RuntimeContext& ctx = studio.rt().context();
    ctx.config.backendUrl = gBusy->url;
    ctx.config.barrage = runtime::BarrageConfig{true, 8, 0};
    const auto base = testsupport::LocalTime(2024, 5, 20, 20);
    ctx.wallClock = [base, &e = studio.engine()] {
      return base + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::duration<double>(e.time().realtimeSinceStartup));
    };
    auto publish = [&] {
      gBusy->clockMs->store(
          std::chrono::duration_cast<std::chrono::milliseconds>(ctx.Now().time_since_epoch()).count());
    };
    publish();
    studio.InstallAll();
    for (const auto& [k, v] : std::map<std::string, std::string>{{runtime::kTokenKey, kToken},
                                                                 {runtime::kTokenLabel, kHeader},
                                                                 {runtime::kStudioId, kRoom},
                                                                 {runtime::kUserId, "bench-viewer"},
                                                                 {runtime::kComment, "1"},
                                                                 {runtime::kBarrage, "1"}})
      studio.prefs().SetString(k, v);
    if (!studio.EnterStudio()) return state.SkipWithError("the studio did not load");
    auto* o = studio.engine().Find("BarrageManage");
    runtime::Comment* c = o ? o->GetComponent<runtime::Comment>() : nullptr;
    if (!c) return state.SkipWithError("no Comment on BarrageManage");
    c->BarrageHalfButton();  // full screen: six lanes, pages of six
    f.start = HeldNow(studio, *c);
    f.cpu.clear();
    f.wall.clear();
    for (int i = 0; i < kMinuteFrames; ++i) {
      // The answers a phone would have had in the 16 ms since the last frame.
      studio.engine().http().WaitForActivity(20);
      const auto w0 = benchsupport::Clock::now();
      studio.driver().ResetLongestFrame();
      studio.driver().Frame();
      f.cpu.push_back(studio.driver().longestFrameSeconds());
      f.wall.push_back(benchsupport::Seconds(w0, benchsupport::Clock::now()));
      publish();
      if (i == kMinuteFrames / 2) f.middle = HeldNow(studio, *c);
    }
    f.end = HeldNow(studio, *c);
    f.comments = sink->comments;
    f.dropped = c->droppedCount();
    f.errors = sink->errors;
  }
}

}  // namespace

BENCHMARK(BM_BarrageFrame)->Arg(0)->Arg(100)->Arg(500)->Arg(1000);
BENCHMARK(BM_BarrageChurn);
BENCHMARK(BM_BusyRoom)->Iterations(1)->Unit(benchmark::kSecond);

namespace {

void PrintBusyRoom() {
  const BusyFigures& f = gBusyFigures;
  if (f.cpu.empty()) return;
  const double frame = 1.0 / 60;
  double total = 0;
  for (double t : f.cpu) total += t;
  std::printf(
      "busy room: %.0f comments a minute offered, %ld read by the live poll in %zu frames (%.0f s of runtime)\n",
      kPerMinute, f.comments, f.cpu.size(), static_cast<double>(f.cpu.size()) * frame);
  for (const auto& e : f.errors) std::printf("  logged: %s\n", e.c_str());
  auto share = [&](double t) { return t / frame * 100; };
  std::printf("  frame CPU: median %.1f us = %.3f%%, p99 %.1f us = %.3f%%, max %.1f us = %.2f%% of a 60 fps frame\n",
              Percentile(f.cpu, 0.5) * 1e6, share(Percentile(f.cpu, 0.5)), Percentile(f.cpu, 0.99) * 1e6,
              share(Percentile(f.cpu, 0.99)), Percentile(f.cpu, 1) * 1e6, share(Percentile(f.cpu, 1)));
  std::printf("  frame wall: median %.1f us = %.3f%%, p99 %.1f us = %.3f%%\n", Percentile(f.wall, 0.5) * 1e6,
              share(Percentile(f.wall, 0.5)), Percentile(f.wall, 0.99) * 1e6, share(Percentile(f.wall, 0.99)));
  std::printf("  quiet studio frame CPU (no barrage): median %.1f us\n", f.quietMedian * 1e6);
  if (f.comments > 0) {
    const double barrage = total - f.quietMedian * static_cast<double>(f.cpu.size());
    std::printf("  cost per comment: %.1f us of frame CPU above the quiet frame (%.1f us with the whole frame)\n",
                barrage / static_cast<double>(f.comments) * 1e6, total / static_cast<double>(f.comments) * 1e6);
  }
  std::printf("  comments dropped after waiting 8 s for a lane: %d\n", f.dropped);
  auto held = [](const char* when, const Held& h) {
    std::printf(
        "  held at %-6s: RSS %ld KiB, heap %.2f MiB, %zu objects, %zu lines on screen, %zu pooled, %zu waiting\n", when,
        h.rssKiB, h.heapMiB, h.objects, h.lines, h.pool, h.waiting);
  };
  held("start", f.start);
  held("30 s", f.middle);
  held("60 s", f.end);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread: the child is a plain copy of this process.
  BusyBackend busy = StartBusyBackend();
  gBusy = &busy;
  std::map<std::string, double> times = benchsupport::RunBenchmarks(&argc, argv);
  StopBusyBackend(busy);
  PrintBusyRoom();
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
