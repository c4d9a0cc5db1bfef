/*
 * Drives the engine one frame at a time through a harness and checks when things run: the steps
 * within a frame, delayed and repeating calls, routines, and components created while others
 * start. Small probe components count or record their calls, and each test adds them to objects,
 * runs a number of frames and then reads their fields. With frames of 0.1 s, a due time translates
 * directly into a frame number. Game time follows the time scale while real time does not, and
 * several tests depend on that difference.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>

using namespace engine;

namespace {

// Recorder writes through this without a null check, so a test must point it at a live vector
// before the first frame runs.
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
    // The period equals the frame length, so one call falls due in each frame.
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
      // Waits before it records, so a loop begun in Start leaves its first entry one frame later.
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

// Probe for the clocks: fired counts scheduled calls, and waited turns true once a routine has
// slept one second of game time.
class Clocked : public Component {
  VSTUDIO_COMPONENT(Clocked)
 public:
  static void Bind(Handlers<Clocked>& h) { h.Add("Fire", &Clocked::Fire); }
  void Fire() { ++fired; }
  // The wait is counted from the first frame, not from AddComponent, because Start runs there.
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
  // Declared before the harness, so it is destroyed after the engine whose components write to it.
  std::vector<std::string> trace;
  gTrace = &trace;
  testsupport::EngineHarness h;
  h.engine().CreateObject("rec")->AddComponent<Recorder>();
  h.driver().Frame();  // Start, Update, first invocation, LateUpdate, end of frame
  // Drops the first frame, which holds Start and has no NextFrame entry yet. The second frame
  // shows the steady order.
  trace.clear();
  h.driver().Frame();
  EXPECT_EQ(trace, (std::vector<std::string>{"Update", "NextFrame", "Invoke", "LateUpdate", "EndOfFrame"}));
  gTrace = nullptr;
}

TEST(Frame, TimeScaleZeroHaltsInvocationsAndGameTimeWaits) {
  testsupport::EngineHarness h;  // 0.1 s frames
  auto* c = h.engine().CreateObject("clock")->AddComponent<Clocked>();
  // Scheduled before any frame, at time 0, so the calls are due at 0.5 s and 1.0 s of game time.
  c->InvokeRepeating("Fire", 0.5f, 0.5f);
  h.driver().Frames(3);  // 0.3 s
  h.engine().SetTimeScale(0);
  h.driver().Frames(50);  // five real seconds, no game time
  EXPECT_EQ(c->fired, 0);
  EXPECT_FALSE(c->waited);
  EXPECT_DOUBLE_EQ(h.engine().time().deltaTime, 0.0);
  // Real time kept running: 3 + 50 frames of 0.1 s make 5.3 s.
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
  // Scheduled between two frames and due at once, so the next frame's pass picks it up.
  c->Invoke("Fire", 0);
  h.driver().Frame();
  EXPECT_EQ(c->fired, 1);
}

TEST(Frame, RealtimeInvocationRunsWhileTheClockIsStopped) {
  testsupport::EngineHarness h;
  auto* c = h.engine().CreateObject("clock")->AddComponent<Clocked>();
  h.engine().SetTimeScale(0);
  c->InvokeRealtime("Fire", 1.0f);
  // Nine frames reach 0.9 s of real time, short of the 1.0 s delay; the tenth reaches it.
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
  // Deactivated before the first frame, so all three calls at 0.1, 0.2 and 0.3 s happen on an
  // inactive object.
  o->SetActive(false);
  h.driver().Frames(3);
  EXPECT_EQ(c->fired, 3);
  EXPECT_TRUE(c->IsInvoking("Fire"));
  // Without a name this cancels every call of the component.
  c->CancelInvoke();
  EXPECT_FALSE(c->IsInvoking("Fire"));
  h.driver().Frames(3);
  EXPECT_EQ(c->fired, 3);
}

TEST(Frame, InvokingAMissingHandlerLogsAndDoesNotCrash) {
  testsupport::EngineHarness h;
  auto* c = h.engine().CreateObject("clock")->AddComponent<Clocked>();
  // A name is looked up when the call falls due, so scheduling an unknown one is accepted and the
  // message appears in the log later.
  c->Invoke("Nope", 0.1f);
  h.driver().Frames(2);
  EXPECT_TRUE(h.log().Contains("Trying to Invoke method: Clocked.Nope couldn't be called."));
}

TEST(Frame, LogLinesCarryTheFrameAndRuntimeClockTheyWereWrittenIn) {
  testsupport::EngineHarness h;
  auto* c = h.engine().CreateObject("clock")->AddComponent<Clocked>();
  c->Invoke("Nope", 0.25f);
  // The call due at 0.25 s runs in frame 3, at 0.3 s. The fourth frame makes sure the line keeps
  // the values from when it was written, not the current ones.
  h.driver().Frames(4);
  const auto lines = h.log().Lines();
  auto it = std::find_if(lines.begin(), lines.end(),
                         [](const platform::LogLine& l) { return l.text.find("Clocked.Nope") != std::string::npos; });
  ASSERT_NE(it, lines.end());
  EXPECT_EQ(it->frame, 3);
  EXPECT_NEAR(it->clock, 0.3, 1e-9);
}

namespace {

// Records each call twice: its id in a list shared between markers, to show their relative order,
// and the frame number in its own list. order must be set before the first call, as Mark does not
// check it.
class Marker : public Component {
  VSTUDIO_COMPONENT(Marker)
 public:
  static void Bind(Handlers<Marker>& h) { h.Add("Mark", &Marker::Mark); }
  void Mark() {
    order->push_back(id);
    frames.push_back(engine().time().frameCount);
  }
  int id = 0;
  std::vector<int>* order = nullptr;
  std::vector<long> frames;
};

class Counter : public Component {
  VSTUDIO_COMPONENT(Counter)
 public:
  void Start() override { startFrame = engine().time().frameCount; }
  void Update() override { ++updates; }
  long startFrame = 0;
  int updates = 0;
};

// Creates one component on its own object and one on a new object, both from within Start, to
// cover the two places a late component can appear.
class Spawner : public Component {
  VSTUDIO_COMPONENT(Spawner)
 public:
  void Start() override {
    sameObject = gameObject().AddComponent<Counter>();
    otherObject = engine().CreateObject("spawned")->AddComponent<Counter>();
  }
  Counter* sameObject = nullptr;
  Counter* otherObject = nullptr;
};

class Idle : public Component {
  VSTUDIO_COMPONENT(Idle)
 public:
  // Sets ran before and after the wait, so entering the body at all leaves a mark.
  Routine Body() {
    ran = true;
    co_await NextFrame();
    ran = true;
  }
  bool ran = false;
};

}  // namespace

TEST(Frame, InvocationsDueInOneFrameRunByDueTimeThenInSchedulingOrder) {
  testsupport::EngineHarness h;  // 0.1 s frames
  std::vector<int> order;
  GameObject* o = h.engine().CreateObject("marks");
  auto add = [&](int id) {
    auto* m = o->AddComponent<Marker>();
    m->id = id;
    m->order = &order;
    return m;
  };
  // Many equal due times, more than a small sort would keep in place by
  // chance; the last one scheduled is due a little earlier in the same frame.
  std::vector<int> repeating;
  for (int id = 1; id <= 24; ++id) {
    add(id)->InvokeRepeating("Mark", 0.5f, 0.5f);
    repeating.push_back(id);
  }
  // Scheduled last but due at 0.45 s, it shares frame 5 with the calls due at 0.5 s and has to
  // come before them.
  add(0)->Invoke("Mark", 0.45f);
  h.driver().Frames(4);
  EXPECT_TRUE(order.empty());
  h.driver().Frame();
  std::vector<int> expected{0};
  expected.insert(expected.end(), repeating.begin(), repeating.end());
  EXPECT_EQ(order, expected);
  // Frame 10, at 1.0 s, brings the second round of the 24 repeating calls. Marker 0 was a single
  // call and does not return.
  h.driver().Frames(5);
  expected.insert(expected.end(), repeating.begin(), repeating.end());
  EXPECT_EQ(order, expected);
}

TEST(Frame, ARepeatingInvocationKeepsItsPeriodFromTheDueTimeNotFromTheLateFrame) {
  testsupport::EngineHarness h;  // 0.1 s frames: due at 0.25, 0.5, 0.75 ... each runs in the first frame past it
  std::vector<int> order;
  auto* m = h.engine().CreateObject("beat")->AddComponent<Marker>();
  m->order = &order;
  m->InvokeRepeating("Mark", 0.25f, 0.25f);
  h.driver().Frames(20);
  // Counting the period from the late frame would move the second call: 0.3 + 0.25 = 0.55 s, which
  // is frame 6 instead of 5.
  EXPECT_EQ(m->frames, (std::vector<long>{3, 5, 8, 10, 13, 15, 18, 20}));
}

TEST(Frame, AComponentCreatedDuringStartStartsInTheSamePass) {
  testsupport::EngineHarness h;
  auto* s = h.engine().CreateObject("spawner")->AddComponent<Spawner>();
  h.driver().Frame();
  for (Counter* c : {s->sameObject, s->otherObject}) {
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->startFrame, 1);
    EXPECT_EQ(c->updates, 1);  // started before the update step of that frame
  }
}

TEST(Frame, ARoutineCannotStartOnAnInactiveObject) {
  for (bool parentInactive : {false, true}) {
    SCOPED_TRACE(parentInactive ? "inactive parent" : "inactive itself");
    testsupport::EngineHarness h;
    GameObject* parent = h.engine().CreateObject("parent");
    GameObject* o = h.engine().CreateObject("idle", &parent->transform());
    auto* idle = o->AddComponent<Idle>();
    (parentInactive ? parent : o)->SetActive(false);
    // Building the routine does not run its body; StartRoutine refuses it and returns 0 as the id.
    EXPECT_EQ(idle->StartRoutine(idle->Body()), 0u);
    EXPECT_TRUE(h.log().Contains("Routine of Idle on 'idle' couldn't be started because the object is inactive."))
        << h.log().Joined();
    (parentInactive ? parent : o)->SetActive(true);
    // Activating the object again must not revive the refused routine, so two more frames run
    // before the checks.
    h.driver().Frames(2);
    EXPECT_FALSE(idle->ran);
    EXPECT_EQ(h.engine().RoutineCount(), 0u);
  }
}
