// What a frame and the engine's by-name services cost, each against its peer
// or limit in the same run:
// - one frame of the full studio at steady state, as a share of a 60 fps frame;
// - a message by name to a component handler, against a direct virtual call
//   of the same function;
// - Find by name and by path in scenes of 1,000 and 10,000 objects, and how
//   the cost grows between the two;
// - the frame that destroys 1,000 and 10,000 objects asked for together (tip
//   bubbles under one anchor, each with a child and components), and how the
//   cost grows between the two.

#include <bench/BenchStudio.h>
#include <bench/BenchTimes.h>

#include <engine/core/Engine.h>
#include <tests/support/EngineHarness.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class PingTarget {
 public:
  virtual ~PingTarget() = default;
  virtual void OnPing(const std::string& text) = 0;
};

class Ping : public engine::Component, public PingTarget {
  VSTUDIO_COMPONENT(Ping)
 public:
  static void Bind(engine::Handlers<Ping>& h) { h.Add("Ping", &Ping::OnPing); }
  // Out of line, as a handler of any size would be: the call itself is measured.
  [[gnu::noinline]] void OnPing(const std::string& text) override { received += text.size(); }
  std::size_t received = 0;
};

void BM_StudioFrame(benchmark::State& state) {
  auto studio = benchsupport::MakeStudio();
  if (!studio) return state.SkipWithError("the studio did not load");
  studio->driver().Frames(120);  // steady state: the overlays have settled
  for (auto _ : state) studio->driver().Frame();
}

void BM_MessageByName(benchmark::State& state) {
  testsupport::EngineHarness h;
  engine::GameObject* target = h.engine().CreateObject("target");
  target->AddComponent<Ping>();
  const engine::Arg arg = std::string("hello");
  for (auto _ : state) benchmark::DoNotOptimize(target->SendMessage("Ping", arg));
}

void BM_DirectVirtualCall(benchmark::State& state) {
  testsupport::EngineHarness h;
  PingTarget* target = h.engine().CreateObject("target")->AddComponent<Ping>();
  const std::string text = "hello";
  for (auto _ : state) {
    benchmark::DoNotOptimize(target);  // no devirtualising
    target->OnPing(text);
  }
}

// `objects` objects in groups of 100; the one looked for is made last.
struct Crowd {
  testsupport::EngineHarness h;
  std::string name, path;

  explicit Crowd(int objects) {
    const int groups = objects / 100;
    for (int g = 0; g < groups; ++g) {
      engine::GameObject* group = h.engine().CreateObject("group_" + std::to_string(g));
      for (int i = 0; i < 99; ++i)
        h.engine().CreateObject("item_" + std::to_string(g) + "_" + std::to_string(i), &group->transform());
    }
    name = "item_" + std::to_string(groups - 1) + "_98";
    path = "group_" + std::to_string(groups - 1) + "/" + name;
    h.driver().Frame();
  }
};

void BM_FindByName(benchmark::State& state) {
  Crowd crowd(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(crowd.h.engine().Find(crowd.name));
  if (!crowd.h.engine().Find(crowd.name)) state.SkipWithError("not found");
}

void BM_FindByPath(benchmark::State& state) {
  Crowd crowd(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(crowd.h.engine().Find(crowd.path));
  if (!crowd.h.engine().Find(crowd.path)) state.SkipWithError("not found");
}

// `count` bubbles under one anchor, each a picture with a text child, all
// due for destruction in the frame measured.
void BM_DestroyTogether(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto h = std::make_unique<testsupport::EngineHarness>();
    engine::Engine& e = h->engine();
    engine::GameObject* anchor = e.CreateObject("anchor", nullptr, true);
    for (int i = 0; i < count; ++i) {
      engine::GameObject* tip = e.CreateObject("tip", &anchor->transform(), true);
      tip->AddComponent<Ping>();
      e.CreateObject("text", &tip->transform(), true)->AddComponent<Ping>();
      e.Destroy(tip, 0.5);
    }
    h->driver().Seconds(0.4);
    state.ResumeTiming();
    h->driver().Seconds(0.2);
    state.PauseTiming();
    if (anchor->transform().childCount() != 0) state.SkipWithError("the bubbles are still there");
    h.reset();
    state.ResumeTiming();
  }
}

// The message against the virtual call, in alternating rounds: a few
// nanoseconds each, which drift by half between runs on a shared machine, but
// alike within a round. The median of the rounds' ratios, and of their times.
struct Paired {
  double ratio = 0, byNameNs = 0, virtualNs = 0;
};

Paired MessageAgainstVirtualCall() {
  testsupport::EngineHarness h;
  engine::GameObject* object = h.engine().CreateObject("target");
  Ping* ping = object->AddComponent<Ping>();
  PingTarget* direct = ping;
  const engine::Arg arg = std::string("hello");
  const std::string text = "hello";
  constexpr int kRounds = 21, kCalls = 200000;
  auto time = [&](auto&& call) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) call();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kCalls;
  };
  std::vector<double> ratios, byName, virtuals;
  for (int r = 0; r < kRounds; ++r) {
    byName.push_back(time([&] { benchmark::DoNotOptimize(object->SendMessage("Ping", arg)); }));
    virtuals.push_back(time([&] {
      benchmark::DoNotOptimize(direct);  // no devirtualising
      direct->OnPing(text);
    }));
    ratios.push_back(byName.back() / virtuals.back());
  }
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  return {median(ratios), median(byName), median(virtuals)};
}

}  // namespace

BENCHMARK(BM_StudioFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessageByName);
BENCHMARK(BM_DirectVirtualCall);
BENCHMARK(BM_FindByName)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindByPath)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DestroyTogether)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  std::map<std::string, double> t = benchsupport::RunBenchmarks(&argc, argv);
  const double frameShare = t["BM_StudioFrame"] * 60;
  const Paired paired = MessageAgainstVirtualCall();
  const double byName = paired.ratio;
  std::printf("studio frame: %.1f us, %.3f%% of a 60 fps frame\n", t["BM_StudioFrame"] * 1e6, frameShare * 100);
  std::printf(
      "message by name: %.1f ns, %.1f times a direct virtual call (%.1f ns), median of rounds that alternate them\n",
      paired.byNameNs, byName, paired.virtualNs);
  std::printf(
      "Find in 10,000 objects: by name %.1f us, by path %.1f us; from 1,000 to 10,000 objects the cost grows "
      "%.1f times by name, %.1f times by path\n",
      t["BM_FindByName/10000"] * 1e6, t["BM_FindByPath/10000"] * 1e6,
      t["BM_FindByName/10000"] / t["BM_FindByName/1000"], t["BM_FindByPath/10000"] / t["BM_FindByPath/1000"]);
  std::printf(
      "destroying objects asked for together: 10,000 in %.2f ms; from 1,000 to 10,000 the cost grows %.1f "
      "times (linear: about 10)\n",
      t["BM_DestroyTogether/10000/iterations:3"] * 1e3,
      t["BM_DestroyTogether/10000/iterations:3"] / t["BM_DestroyTogether/1000/iterations:3"]);
  std::printf("frame share %.3f%% (goal <= 0.5%%); message by name / virtual call %.1f (goal <= 10)\n",
              frameShare * 100, byName);
  return 0;
}
