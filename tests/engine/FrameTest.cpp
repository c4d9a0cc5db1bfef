#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>

using namespace engine;

namespace {

std::vector<std::string>* gTrace = nullptr;

class Recorder : public Component {
  VSTUDIO_COMPONENT(Recorder)
 public:
  static void Bind(Handlers<Recorder>& h) {
    h.Add("Due", &Recorder::Due);
    h.Add("Tick", &Recorder::TickOnce);
  }
  void Start() override {
    gTrace->push_back("Start");
    StartRoutine(NextFrameLoop());
    StartRoutine(EndOfFrameLoop());
    InvokeRepeating("Due", 0, 0.1f);
  }
  void Update() override { gTrace->push_back("Update"); }
  void LateUpdate() override { gTrace->push_back("LateUpdate"); }
  void Due() { gTrace->push_back("Invoke"); }
  void TickOnce() { ++ticks; }
  int ticks = 0;

 private:
  Routine NextFrameLoop() {
    for (;;) {
      co_await NextFrame();
      gTrace->push_back("NextFrame");
    }
  }
  Routine EndOfFrameLoop() {
    for (;;) {
      co_await EndOfFrame();
      gTrace->push_back("EndOfFrame");
    }
  }
};

class Clocked : public Component {
  VSTUDIO_COMPONENT(Clocked)
 public:
  static void Bind(Handlers<Clocked>& h) { h.Add("Fire", &Clocked::Fire); }
  void Fire() { ++fired; }
  void Start() override { StartRoutine(Wait()); }
  int fired = 0;
  bool waited = false;

 private:
  Routine Wait() {
    co_await WaitSeconds(1.0);
    waited = true;
  }
};

}  // namespace

TEST(Frame, StepsRunInTheEngineOrder) {
  std::vector<std::string> trace;
  gTrace = &trace;
  testsupport::EngineHarness h;
  h.engine().CreateObject("rec")->AddComponent<Recorder>();
  h.driver().Frame();  // Start, Update, first invocation, LateUpdate, end of frame
  trace.clear();
  h.driver().Frame();
  EXPECT_EQ(trace, (std::vector<std::string>{"Update", "NextFrame", "Invoke", "LateUpdate", "EndOfFrame"}));
  gTrace = nullptr;
}

TEST(Frame, TimeScaleZeroHaltsInvocationsAndGameTimeWaits) {
  testsupport::EngineHarness h;  // 0.1 s frames
  auto* c = h.engine().CreateObject("clock")->AddComponent<Clocked>();
  c->InvokeRepeating("Fire", 0.5f, 0.5f);
  h.driver().Frames(3);  // 0.3 s
  h.engine().SetTimeScale(0);
  h.driver().Frames(50);  // five real seconds, no game time
  EXPECT_EQ(c->fired, 0);
  EXPECT_FALSE(c->waited);
  EXPECT_DOUBLE_EQ(h.engine().time().deltaTime, 0.0);
  EXPECT_NEAR(h.engine().time().realtimeSinceStartup, 5.3, 1e-9);
  h.engine().SetTimeScale(1);
  h.driver().Frames(2);  // 0.5 s of game time
  EXPECT_EQ(c->fired, 1);
  h.driver().Frames(5);  // 1.0 s
  EXPECT_EQ(c->fired, 2);
  EXPECT_FALSE(c->waited);  // started at 0.1 s, so due at 1.1 s
  h.driver().Frame();
  EXPECT_TRUE(c->waited);
}

TEST(Frame, DelayZeroInvocationRunsInTheSameFrameWhenScheduledBeforeThePass) {
  testsupport::EngineHarness h;
  auto* c = h.engine().CreateObject("clock")->AddComponent<Clocked>();
  h.driver().Frame();
  c->Invoke("Fire", 0);
  h.driver().Frame();
  EXPECT_EQ(c->fired, 1);
}

TEST(Frame, RealtimeInvocationRunsWhileTheClockIsStopped) {
  testsupport::EngineHarness h;
  auto* c = h.engine().CreateObject("clock")->AddComponent<Clocked>();
  h.engine().SetTimeScale(0);
  c->InvokeRealtime("Fire", 1.0f);
  h.driver().Frames(9);
  EXPECT_EQ(c->fired, 0);
  h.driver().Frame();
  EXPECT_EQ(c->fired, 1);
}

TEST(Frame, InvocationsKeepRunningWhileInactiveAndEndWithTheComponent) {
  testsupport::EngineHarness h;
  GameObject* o = h.engine().CreateObject("clock");
  auto* c = o->AddComponent<Clocked>();
  c->InvokeRepeating("Fire", 0.1f, 0.1f);
  o->SetActive(false);
  h.driver().Frames(3);
  EXPECT_EQ(c->fired, 3);
  EXPECT_TRUE(c->IsInvoking("Fire"));
  c->CancelInvoke();
  EXPECT_FALSE(c->IsInvoking("Fire"));
  h.driver().Frames(3);
  EXPECT_EQ(c->fired, 3);
}

TEST(Frame, InvokingAMissingHandlerLogsAndDoesNotCrash) {
  testsupport::EngineHarness h;
  auto* c = h.engine().CreateObject("clock")->AddComponent<Clocked>();
  c->Invoke("Nope", 0.1f);
  h.driver().Frames(2);
  EXPECT_TRUE(h.log().Contains("Trying to Invoke method: Clocked.Nope couldn't be called."));
}
