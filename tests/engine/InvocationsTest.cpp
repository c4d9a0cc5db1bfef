/*
 * Checks calls scheduled on a component, named either by member pointer or by a string. The
 * parameterised tests run the same steps once for each way through a table of small functions, so
 * both must agree on due times, cancelling, inactive objects, destruction and the time scale. The
 * remaining tests cover what depends on the handler table that a class fills in Bind: exceptions
 * under a handler's name, methods bound by a base class, and methods the table does not reach.
 * Frames last 0.1 s, so due times map to frame numbers.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace engine;

namespace {

class Beeper : public Component {
  VSTUDIO_COMPONENT(Beeper)
 public:
  static void Bind(Handlers<Beeper>& h) {
    h.Add("Beep", &Beeper::Beep);
    h.Add("Other", &Beeper::Other);
    h.Add("Fail", &Beeper::Fail);
  }
  void Beep() {
    ++beeps;
    frames.push_back(engine().time().frameCount);
  }
  void Other() { ++others; }
  // The text is looked for in the log, after the handler's name.
  void Fail() { throw std::runtime_error("no beep today"); }
  // Left out of Bind on purpose: it is the method that no name reaches.
  void Unbound() {}
  int beeps = 0, others = 0;
  std::vector<long> frames;
};

// The two ways of naming the handler: by member pointer (code) and by name
// (a name from outside).
struct Form {
  // Also becomes the suffix of the test names, so it has to be unique and made of characters
  // GoogleTest allows there.
  const char* name;
  void (*invoke)(Beeper&, float delay);
  void (*repeat)(Beeper&, float first, float period);
  void (*realtime)(Beeper&, float delay);
  void (*cancel)(Beeper&);
  bool (*invoking)(const Beeper&);
};

// The lambdas capture nothing, which is what lets them convert to plain function pointers.
const Form kForms[] = {
    {"MemberPointer", [](Beeper& b, float d) { b.Invoke(&Beeper::Beep, d); },
     [](Beeper& b, float f, float p) { b.InvokeRepeating(&Beeper::Beep, f, p); },
     [](Beeper& b, float d) { b.InvokeRealtime(&Beeper::Beep, d); }, [](Beeper& b) { b.CancelInvoke(&Beeper::Beep); },
     [](const Beeper& b) { return b.IsInvoking(&Beeper::Beep); }},
    {"Name", [](Beeper& b, float d) { b.Invoke("Beep", d); },
     [](Beeper& b, float f, float p) { b.InvokeRepeating("Beep", f, p); },
     [](Beeper& b, float d) { b.InvokeRealtime("Beep", d); }, [](Beeper& b) { b.CancelInvoke("Beep"); },
     [](const Beeper& b) { return b.IsInvoking("Beep"); }},
};

class InvocationsTest : public ::testing::TestWithParam<Form> {
 protected:
  // The members are initialised in this order, and each of the next two uses the one before it.
  // The harness is also destroyed last.
  testsupport::EngineHarness h;  // 0.1 s frames
  GameObject* object = h.engine().CreateObject("beeper");
  Beeper* b = object->AddComponent<Beeper>();
  const Form& form = GetParam();
};

}  // namespace

TEST_P(InvocationsTest, ADelayedCallRunsOnceInTheFirstFramePastItsDueTime) {
  form.invoke(*b, 0.25f);
  EXPECT_TRUE(form.invoking(*b));
  h.driver().Frames(6);
  // Due at 0.25 s, so it runs in frame 3 at 0.3 s. Three further frames show that it does not
  // repeat.
  EXPECT_EQ(b->frames, std::vector<long>{3});
  EXPECT_FALSE(form.invoking(*b));
  EXPECT_EQ(h.engine().InvocationCount(), 0u);
}

TEST_P(InvocationsTest, ARepeatingCallKeepsItsPeriodFromItsDueTimes) {
  form.repeat(*b, 0.2f, 0.3f);  // due at 0.2, 0.5, 0.8, 1.1
  h.driver().Frames(11);
  EXPECT_EQ(b->frames, (std::vector<long>{2, 5, 8, 11}));
  EXPECT_TRUE(form.invoking(*b));
}

TEST_P(InvocationsTest, ARepeatingCallWithoutAPeriodRunsOnceAFrame) {
  // With a period of zero the next call is due at once, yet it waits for the next frame instead of
  // looping within the same one.
  form.repeat(*b, 0.1f, 0);
  h.driver().Frames(4);
  EXPECT_EQ(b->frames, (std::vector<long>{1, 2, 3, 4}));
}

TEST_P(InvocationsTest, CancellingEndsOnlyThatHandlersCalls) {
  form.repeat(*b, 0.1f, 0.1f);
  b->InvokeRepeating(&Beeper::Other, 0.1f, 0.1f);
  h.driver().Frames(2);
  form.cancel(*b);
  EXPECT_FALSE(form.invoking(*b));
  EXPECT_TRUE(b->IsInvoking(&Beeper::Other));
  h.driver().Frames(2);
  // Two calls each before the cancel; only Other goes on through the last two frames, to 4.
  EXPECT_EQ(b->beeps, 2);
  EXPECT_EQ(b->others, 4);
}

TEST_P(InvocationsTest, AnInactiveObjectKeepsItsCalls) {
  form.repeat(*b, 0.1f, 0.1f);
  object->SetActive(false);
  h.driver().Frames(3);
  EXPECT_EQ(b->beeps, 3);
}

TEST_P(InvocationsTest, CallsEndWithTheirComponent) {
  form.repeat(*b, 0.1f, 0.1f);
  h.driver().Frame();
  // Takes effect during the next frame, not here, so the component is still alive for one more
  // call.
  h.engine().Destroy(b);
  h.driver().Frame();  // runs the call once more, then the component ends
  EXPECT_EQ(h.engine().InvocationCount(), 0u);
  // The component is freed by now, so the fixture drops its pointer.
  b = nullptr;
  h.driver().Frames(3);  // nothing calls into the freed component
}

TEST_P(InvocationsTest, TimeScaleZeroHaltsGameTimeCallsButNotRealTimeOnes) {
  h.engine().SetTimeScale(0);
  form.invoke(*b, 0.2f);
  form.realtime(*b, 0.3f);
  h.driver().Frames(10);
  // Only the real-time call ran, at 0.3 s. The game-time one is still waiting at 0 s after ten
  // frames.
  EXPECT_EQ(b->frames, std::vector<long>{3});
  h.engine().SetTimeScale(1);
  h.driver().Frames(2);
  // Frame numbers went on counting while the clock stood still. Game time reaches 0.2 s two frames
  // after the restart, in frame 12.
  EXPECT_EQ(b->frames, (std::vector<long>{3, 12}));
}

INSTANTIATE_TEST_SUITE_P(Forms, InvocationsTest, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Invocations, AThrowingHandlerIsLoggedUnderItsNameAndTheOthersStillRun) {
  for (bool byName : {false, true}) {
    SCOPED_TRACE(byName ? "by name" : "by member pointer");
    testsupport::EngineHarness h;
    auto* b = h.engine().CreateObject("beeper")->AddComponent<Beeper>();
    if (byName)
      b->Invoke("Fail", 0);
    else
      b->Invoke(&Beeper::Fail, 0);
    // Due in the same frame and scheduled after the failing call, so it runs only if the exception
    // is contained.
    b->Invoke(&Beeper::Beep, 0);
    h.driver().Frame();
    EXPECT_TRUE(h.log().Contains("Handler Beeper.Fail on 'beeper' failed: no beep today")) << h.log().Joined();
    EXPECT_EQ(b->beeps, 1);
  }
}

namespace {

// Handlers shared by the classes below it, bound by each of them.
class Controls : public Component {
 public:
  void Mute() { ++mutes; }
  void MuteLater() { Invoke(&Controls::Mute, 0); }  // from the base's own code
  int mutes = 0;

 protected:
  // Takes the table of the derived class, so each class below can add the shared handlers from its
  // own Bind.
  template <class T>
  static void BindControls(Handlers<T>& h) {
    h.Add("Mute", &Controls::Mute);
  }
};

class Player : public Controls {
  VSTUDIO_COMPONENT(Player)
 public:
  static void Bind(Handlers<Player>& h) {
    h.Add("Play", &Player::Play);
    BindControls(h);
  }
  void Play() { ++plays; }
  int plays = 0;
};

// Two handlers under one name: the later one is what the name reaches.
class Shadowed : public Component {
  VSTUDIO_COMPONENT(Shadowed)
 public:
  static void Bind(Handlers<Shadowed>& h) {
    h.Add("Go", &Shadowed::First);
    h.Add("Go", &Shadowed::Second);
  }
  void First() { calls.push_back("First"); }
  void Second() { calls.push_back("Second"); }
  std::vector<std::string> calls;
};

}  // namespace

TEST(Invocations, AMethodBoundByABaseClassIsFoundThroughEitherClass) {
  testsupport::EngineHarness h;
  auto* p = h.engine().CreateObject("player")->AddComponent<Player>();
  // Schedules Mute through a pointer to the base's method. The call below uses a pointer typed for
  // Player, and the two together give the expected count of 2.
  p->MuteLater();
  // As a method of the derived class, as a table of handlers would hold it.
  void (Player::*mute)() = &Player::Mute;
  p->Invoke(mute, 0);
  p->Invoke(&Player::Play, 0);
  // Asks with the base's pointer type, which must match the handler bound in Player's table.
  EXPECT_TRUE(p->IsInvoking(&Controls::Mute));
  h.driver().Frame();
  EXPECT_EQ(p->mutes, 2);
  EXPECT_EQ(p->plays, 1);
  EXPECT_FALSE(h.log().ContainsSubstring("Trying to Invoke")) << h.log().Joined();
}

TEST(Invocations, AMethodTheTableDoesNotReachIsLoggedWhenScheduledAndNeverRuns) {
  testsupport::EngineHarness h;
  auto* b = h.engine().CreateObject("beeper")->AddComponent<Beeper>();
  b->Invoke(&Beeper::Unbound, 0.1f);
  // Unlike an unknown name, an unreachable method is reported while scheduling: no frame has run
  // yet, and nothing is queued.
  EXPECT_TRUE(h.log().Contains(
      "Trying to Invoke a method of Beeper that its handler table does not reach; bind it in Beeper::Bind."))
      << h.log().Joined();
  EXPECT_EQ(h.engine().InvocationCount(), 0u);
  EXPECT_FALSE(b->IsInvoking(&Beeper::Unbound));

  auto* s = h.engine().CreateObject("shadowed")->AddComponent<Shadowed>();
  s->Invoke(&Shadowed::First, 0);  // its name calls Second
  s->Invoke(&Shadowed::Second, 0);
  s->Invoke("Go", 0);
  h.driver().Frame();
  // The call by pointer to Second and the call by name both run Second. The one for First was
  // refused, so there are two entries, not three.
  EXPECT_EQ(s->calls, (std::vector<std::string>{"Second", "Second"}));
  EXPECT_TRUE(h.log().Contains(
      "Trying to Invoke a method of Shadowed that its handler table does not reach; bind it in Shadowed::Bind."));
}
