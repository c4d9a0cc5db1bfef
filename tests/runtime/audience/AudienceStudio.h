#pragma once
// The studio scene with its audience controls, against the backend simulator
// on loopback: one room with a token header, the viewer's launch preferences
// written before the studio is entered, and a wall clock that starts at a
// fixed local time and follows the runtime clock.

#include <tests/support/StudioRuntime.h>
#include <tests/support/TestClock.h>

#include <backend/Simulator.h>
#include <backend/StudioBackend.h>
#include <runtime/audience/Comment.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/RuntimeContext.h>

#include <engine/core/Engine.h>
#include <engine/ui/Ui.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace audiencetest {

inline constexpr char kRoom[] = "1001";
inline constexpr char kHeader[] = "X-Studio-Token";
inline constexpr char kToken[] = "tok-7Hq2-SECRET";

// 2024-05-20 10:00:00 local time.
inline std::chrono::system_clock::time_point BaseTime() { return testsupport::LocalTime(2024, 5, 20, 10); }

class AudienceStudio {
 public:
  // Preferences a launch writes; override before Enter().
  std::map<std::string, std::string> prefs = {{runtime::kTokenKey, kToken}, {runtime::kTokenLabel, kHeader},
                                              {runtime::kStudioId, kRoom},  {runtime::kUserId, "viewer-1"},
                                              {runtime::kComment, "1"},     {runtime::kBarrage, "1"},
                                              {runtime::kFabulous, "1"},    {runtime::kWechat, "1"},
                                              {runtime::kQQ, "1"},          {runtime::kPYQ, "1"}};
  std::string userName = "Viewer";

  explicit AudienceStudio(double frameSeconds = 0.05) : s(frameSeconds) {
    backend.SetRoom(backend::Room{kRoom, kHeader, kToken, nlohmann::json::object()});
    backend.Install(sim);
    backend.audience().SetClock([this] { return BaseTime() + std::chrono::seconds(backendSeconds.load()); });
    if (!sim.Start()) throw std::runtime_error("the backend simulator could not listen on 127.0.0.1");
    s.rt().context().config.backendUrl = sim.BaseUrl();
    s.rt().context().wallClock = [this] {
      return BaseTime() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                              std::chrono::duration<double>(s.engine().time().realtimeSinceStartup));
    };
    s.InstallAll();
  }
  ~AudienceStudio() { sim.Stop(); }

  void Enter() {
    for (const auto& [k, v] : prefs) s.prefs().SetString(k, v);
    s.rt().context().global.user_name = userName;
    if (!s.EnterStudio()) throw std::runtime_error("the studio scene did not load");
  }

  engine::Engine& e() { return s.engine(); }
  runtime::Comment* comment() {
    auto* o = e().Find("BarrageManage");
    return o ? o->GetComponent<runtime::Comment>() : nullptr;
  }
  template <class T>
  T* Get(const char* path) {
    auto* o = e().Find(path);
    return o ? o->GetComponent<T>() : nullptr;
  }
  bool Active(const char* path) { return e().Find(path) != nullptr; }

  // Requests the simulator saw on a path, in arrival order.
  std::vector<backend::Request> RequestsTo(const std::string& path) const {
    std::vector<backend::Request> out;
    for (auto& r : sim.Requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  // Frames (letting transfers progress) until `done`; fails the test if never.
  bool Until(const std::function<bool()>& done, int maxFrames = 400) { return s.driver().UntilIo(done, maxFrames); }
  // Lets every request in flight end, then runs the frames in which the
  // routines waiting for them resume.
  void Settle(int frames = 2) {
    for (int i = 0; i < 3; ++i) {
      e().http().WaitAll(10000);
      s.driver().Frames(1);
    }
    s.driver().Frames(frames);
  }

  // Texts of the tip bubbles now shown, oldest first.
  std::vector<std::string> Tips() {
    std::vector<std::string> out;
    auto* anchor = e().Find("Canvas/BarrageManage/TipsAnchor");
    if (!anchor) return out;
    for (engine::Transform* tip : anchor->transform().children()) {
      if (tip->gameObject().IsDestroyed() || !tip->gameObject().activeSelf()) continue;
      if (tip->childCount() == 0) continue;
      if (auto* t = tip->GetChild(0)->gameObject().GetComponent<engine::Text>()) out.push_back(t->text());
    }
    return out;
  }
  // Texts of the barrage lines on screen, in spawn order.
  std::vector<std::string> LineTexts() {
    std::vector<std::string> out;
    for (auto& w : comment()->msgTextList)
      if (auto* o = w.get()) out.push_back(o->GetComponent<engine::Text>()->text());
    return out;
  }
  int LogCount(const std::string& text) {
    int n = 0;
    for (const auto& line : s.log().Lines())
      if (line.text.find(text) != std::string::npos) ++n;
    return n;
  }

  backend::StudioBackend backend;  // before the simulator, which must stop first
  backend::Simulator sim;
  std::atomic<int> backendSeconds{0};
  testsupport::StudioRuntime s;
};

}  // namespace audiencetest
