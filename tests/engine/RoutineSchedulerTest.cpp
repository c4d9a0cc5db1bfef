/*
 * Pins when the engine's coroutine scheduler resumes a waiting routine and when it ends one. Probe
 * components start routines whose bodies record what they did, the harness steps frames by hand,
 * and the tests compare the recorded order or frame numbers. The first driven frame counts as 1,
 * so the expected numbers depend on how many frames ran before a routine was started. The tests on
 * ending look at the routine count and at a flag set when a coroutine frame is destroyed.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Writes the frame's steps and what its routines do into one trace.
class Steps : public Component {
  VSTUDIO_COMPONENT(Steps)
 public:
  static void Bind(Handlers<Steps>& h) { h.Add("Mark", &Steps::Mark); }
  void Update() override {
    trace.push_back("Update");
    // The hook is emptied before it is called, so it runs once and may install another for the
    // next frame without having it wiped afterwards.
    if (onUpdate) std::exchange(onUpdate, nullptr)(*this);
  }
  void LateUpdate() override {
    trace.push_back("LateUpdate");
    if (onLate) std::exchange(onLate, nullptr)(*this);
  }
  void OnGUI() override { trace.push_back("OnGUI"); }
  void Mark() {
    trace.push_back("Invoke");
    if (onInvoke) std::exchange(onInvoke, nullptr)(*this);
  }

  // Waits once, then notes its name and the frame it resumed in.
  Routine Once(WaitAwaiter wait, std::string name) {
    // The awaiter comes in by value and so is kept in the coroutine frame; a reference to the
    // caller's temporary would dangle once the body is suspended.
    co_await std::move(wait);
    trace.push_back(name);
    resumedIn.push_back(engine().time().frameCount);
  }
  Routine EndOfFrameThen(WaitAwaiter wait) {
    co_await EndOfFrame();
    trace.push_back("EndOfFrame");
    co_await std::move(wait);
    resumedIn.push_back(engine().time().frameCount);
  }

  std::vector<std::string> trace;
  std::vector<long> resumedIn;
  std::function<void(Steps&)> onUpdate, onLate, onInvoke;
};

// Notes when the routine's frame is destroyed.
struct FrameGuard {
  explicit FrameGuard(bool* flag) : destroyed(flag) {}
  ~FrameGuard() { *destroyed = true; }
  bool* destroyed;
};

class Holder : public Component {
  VSTUDIO_COMPONENT(Holder)
 public:
  Routine Forever(bool* destroyed) {
    // The guard is a local of the coroutine frame. As the loop below has no exit, its destructor
    // runs only when the suspended frame is destroyed.
    FrameGuard guard(destroyed);
    for (;;) co_await NextFrame();
  }
  Routine StopsItself() {
    // This first wait lets the caller store the id from StartRoutine in self; without it the body
    // could read self while it is still 0.
    co_await NextFrame();
    StopRoutine(self);
    stepsAfterStop = 1;  // a stop from the body takes effect at the next wait
    co_await NextFrame();
    stepsAfterStop = 2;
  }
  Routine Throws() {
    co_await NextFrame();
    throw std::runtime_error("the body gave up");
  }
  RoutineId self = 0;
  int stepsAfterStop = 0;
};

}  // namespace

TEST(RoutineScheduler, RoutinesResumeAtTheirStepsOfTheFrame) {
  testsupport::EngineHarness h;  // 0.1 s frames
  auto* s = h.engine().CreateObject("steps")->AddComponent<Steps>();
  h.driver().Frame();
  s->trace.clear();
  // Started at 0.1 s; the timed waits are due at 0.2 s, in the next frame.
  s->StartRoutine(s->Once(NextFrame(), "NextFrame"));
  s->StartRoutine(s->Once(WaitSeconds(0.1), "GameSeconds"));
  s->StartRoutine(s->Once(WaitRealSeconds(0.1), "RealSeconds"));
  s->StartRoutine(s->Once(WaitUntil([] { return true; }), "Condition"));
  s->StartRoutine(s->Once(EndOfFrame(), "EndOfFrame"));
  // The invocation falls due together with the two timed waits, yet must come after the four
  // routines resumed in that step and before LateUpdate.
  s->Invoke("Mark", 0.1f);
  h.driver().Frame();
  EXPECT_EQ(s->trace, (std::vector<std::string>{"Update", "NextFrame", "GameSeconds", "RealSeconds", "Condition",
                                                "Invoke", "LateUpdate", "OnGUI", "EndOfFrame"}));
  EXPECT_EQ(h.engine().RoutineCount(), 0u);
}

TEST(RoutineScheduler, TheStepARoutineWaitsInDecidesWhetherItResumesInTheSameFrame) {
  struct Case {
    const char* name;
    // A factory and not an awaiter, since the awaiter is moved into the routine and the table is
    // const.
    std::function<WaitAwaiter()> wait;
    std::function<void(Steps&, std::function<void(Steps&)>)> from;  // where the routine starts
    long resumesIn;                                                 // frame, the start being in frame 2
  };
  // These helpers only store the start function; the routine begins when frame 2 reaches the step.
  // From Update, the end of frame still lies ahead and gives 2. The other waits give 3 although
  // their step also comes after Update, so a routine may not count on being resumed by them in the
  // frame it started in.
  auto inUpdate = [](Steps& s, std::function<void(Steps&)> f) { s.onUpdate = std::move(f); };
  auto inInvoke = [](Steps& s, std::function<void(Steps&)> f) {
    s.onInvoke = std::move(f);
    s.Invoke("Mark", 0);
  };
  auto inLate = [](Steps& s, std::function<void(Steps&)> f) { s.onLate = std::move(f); };
  const Case cases[] = {
      {"end of frame, from Update", [] { return EndOfFrame(); }, inUpdate, 2},
      {"end of frame, from an invocation", [] { return EndOfFrame(); }, inInvoke, 2},
      {"end of frame, from LateUpdate", [] { return EndOfFrame(); }, inLate, 2},
      {"next frame, from Update", [] { return NextFrame(); }, inUpdate, 3},
      {"next frame, from LateUpdate", [] { return NextFrame(); }, inLate, 3},
      {"condition, from Update", [] { return WaitUntil([] { return true; }); }, inUpdate, 3},
      {"no time, from Update", [] { return WaitSeconds(0); }, inUpdate, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::EngineHarness h;
    auto* s = h.engine().CreateObject("steps")->AddComponent<Steps>();
    h.driver().Frame();
    c.from(*s, [&c](Steps& self) { self.StartRoutine(self.Once(c.wait(), "resumed")); });
    // Runs frames 2, 3 and 4, so a resume that comes one frame late shows up as 4 and not as a
    // missing entry.
    h.driver().Frames(3);
    EXPECT_EQ(s->resumedIn, std::vector<long>{c.resumesIn});
  }
}

TEST(RoutineScheduler, ARoutineWaitingForTheEndOfFrameFromItsEndOfFrameStepResumesAFrameLater) {
  testsupport::EngineHarness h;
  auto* s = h.engine().CreateObject("steps")->AddComponent<Steps>();
  h.driver().Frame();
  // Both bodies pass their first wait at the end of frame 2. A second end-of-frame wait made there
  // must not be served in the same pass, or the first entry would be 2.
  s->StartRoutine(s->EndOfFrameThen(EndOfFrame()));
  s->StartRoutine(s->EndOfFrameThen(NextFrame()));
  h.driver().Frames(3);
  EXPECT_EQ(s->resumedIn, (std::vector<long>{3, 3}));  // the first end of frame was in frame 2
}

TEST(RoutineScheduler, TimeScaleZeroHoldsGameTimeWaitsButNotRealTimeOnes) {
  testsupport::EngineHarness h;  // 0.1 s frames
  auto* s = h.engine().CreateObject("steps")->AddComponent<Steps>();
  h.engine().SetTimeScale(0);
  s->StartRoutine(s->Once(WaitSeconds(0.3), "game"));
  s->StartRoutine(s->Once(WaitRealSeconds(0.3), "real"));
  // Frames of 0.1 s reach 0.3 s of real time in frame 3, while game time stands still for all 20.
  // With the scale back at 1, three more frames supply the 0.3 s of game time, so the other
  // routine resumes in frame 23.
  h.driver().Frames(20);
  EXPECT_EQ(s->resumedIn, std::vector<long>{3});
  h.engine().SetTimeScale(1);
  h.driver().Frames(3);
  EXPECT_EQ(s->resumedIn, (std::vector<long>{3, 23}));
}

TEST(RoutineScheduler, EndingARoutineDestroysItsFrame) {
  struct Case {
    const char* name;
    std::function<void(testsupport::EngineHarness&, Holder&, RoutineId)> end;
  };
  const Case cases[] = {
      {"stopped by id", [](testsupport::EngineHarness&, Holder& c, RoutineId id) { c.StopRoutine(id); }},
      {"all of the component's stopped",
       [](testsupport::EngineHarness&, Holder& c, RoutineId) { c.StopAllRoutines(); }},
      {"its object deactivated",
       [](testsupport::EngineHarness&, Holder& c, RoutineId) { c.gameObject().SetActive(false); }},
      {"its component destroyed", [](testsupport::EngineHarness& h, Holder& c, RoutineId) { h.engine().Destroy(&c); }},
      {"its object destroyed",
       [](testsupport::EngineHarness& h, Holder& c, RoutineId) { h.engine().Destroy(&c.gameObject()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::EngineHarness h;
    auto* holder = h.engine().CreateObject("holder")->AddComponent<Holder>();
    bool destroyed = false;
    RoutineId id = holder->StartRoutine(holder->Forever(&destroyed));
    ASSERT_NE(id, 0u);
    // Two frames take the body round its loop, so the ending meets a routine that has already been
    // resumed and waits again, not one just started.
    h.driver().Frames(2);
    ASSERT_FALSE(destroyed);
    ASSERT_EQ(h.engine().RoutineCount(), 1u);
    c.end(h, *holder, id);
    // A frame is run before the checks, so they hold for endings that act at once and for those
    // put off to a later point of the frame.
    h.driver().Frame();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(h.engine().RoutineCount(), 0u);
  }
}

TEST(RoutineScheduler, AStopFromInsideTheBodyEndsTheRoutineAtItsNextWait) {
  testsupport::EngineHarness h;
  auto* holder = h.engine().CreateObject("holder")->AddComponent<Holder>();
  holder->self = holder->StartRoutine(holder->StopsItself());
  // Frame 1 resumes the body, which stops itself, sets 1 and reaches its second wait. The spare
  // frames would set 2 if the routine had survived.
  h.driver().Frames(3);
  EXPECT_EQ(holder->stepsAfterStop, 1);
  EXPECT_EQ(h.engine().RoutineCount(), 0u);
}

TEST(RoutineScheduler, AThrowingBodyIsLoggedAndEndsOnlyItsRoutine) {
  testsupport::EngineHarness h;
  auto* holder = h.engine().CreateObject("holder")->AddComponent<Holder>();
  bool destroyed = false;
  holder->StartRoutine(holder->Throws());
  holder->StartRoutine(holder->Forever(&destroyed));
  // Throws fails when it is resumed. Its neighbour on the same component must stay suspended,
  // which the count of 1 and the untouched flag show.
  h.driver().Frames(2);
  EXPECT_TRUE(h.log().Contains("Routine of Holder on 'holder' failed: the body gave up")) << h.log().Joined();
  EXPECT_EQ(h.engine().RoutineCount(), 1u);
  EXPECT_FALSE(destroyed);
}
