// Lifecycle calls under re-entrance: destruction, activation and component
// creation requested from inside the engine's own callbacks.
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>
#include <engine/core/SceneManager.h>

#include <functional>
#include <map>
#include <stdexcept>

using namespace engine;

namespace {

// Records its lifecycle calls as "name.Hook" and runs what a test scripts for
// each hook.
class Probe : public Component {
  VSTUDIO_COMPONENT(Probe)
 public:
  // Registering "Act" by name is what lets SendMessage("o", "Act") and InvokeRepeating("Act", ...)
  // reach this method; the lifecycle hooks are virtual overrides and need no entry.
  static void Bind(Handlers<Probe>& h) { h.Add("Act", &Probe::Act); }
  using Script = std::function<void(Probe&)>;

  void Awake() override { Run("Awake"); }
  void OnEnable() override { Run("OnEnable"); }
  void OnDisable() override { Run("OnDisable"); }
  void Start() override { Run("Start"); }
  void Update() override { Run("Update"); }
  void OnDestroy() override { Run("OnDestroy"); }
  void Act() { Run("Act"); }

  // Fills in the probe completely before handing it over, because on an active object Awake and
  // OnEnable run inside AddComponent and Run dereferences trace at once. The result is null when
  // the engine refuses the component, as it does for an object being destroyed.
  static Probe* Add(GameObject* o, std::string name, std::vector<std::string>& trace,
                    std::map<std::string, Script> scripts = {}) {
    auto p = std::make_unique<Probe>();
    p->name = std::move(name);
    p->trace = &trace;
    p->scripts = std::move(scripts);
    return static_cast<Probe*>(o->AddComponent(std::move(p)));
  }

  std::string name;
  // Borrowed from the test and not owned. It has to outlive the engine, since OnDestroy still
  // writes through it during the engine's teardown.
  std::vector<std::string>* trace = nullptr;
  // Keyed by hook name without the probe's name, for example "OnEnable" or "Act". A hook with no
  // entry is just recorded.
  std::map<std::string, Script> scripts;

 private:
  // Records the hook before running its script, so calls that the script provokes appear after the
  // hook that caused them.
  void Run(const std::string& hook) {
    // Update is left out of the trace so that the expected lists don't depend on how many frames a
    // test runs; a script under "Update" still runs.
    if (hook != "Update") trace->push_back(name + "." + hook);
    auto it = scripts.find(hook);
    if (it == scripts.end()) return;
    Script once = it->second;  // a script may replace the table
    // Nothing touches a member after this call, because the script may have destroyed the probe's
    // object.
    once(*this);
  }
};

// The calls of one probe, without its name: {"Awake", "OnEnable", ...}.
std::vector<std::string> CallsOf(const std::vector<std::string>& trace, const std::string& name) {
  std::vector<std::string> out;
  // The dot is part of the prefix, so asking for "c1" would not pick up calls of a "c10". With
  // name "a", "a.Awake" matches at position 0 and substr(2) leaves "Awake".
  for (const std::string& t : trace)
    if (t.rfind(name + ".", 0) == 0) out.push_back(t.substr(name.size() + 1));
  return out;
}

// OnEnable and OnDisable alternate, OnEnable first.
bool Paired(const std::vector<std::string>& calls) {
  // Tracks the state one call at a time and ignores the other hooks. An empty list passes, and so
  // does one that ends enabled; {"OnEnable", "OnEnable"} fails at its second entry.
  bool enabled = false;
  for (const std::string& c : calls) {
    if (c == "OnEnable" && enabled) return false;
    if (c == "OnDisable" && !enabled) return false;
    if (c == "OnEnable") enabled = true;
    if (c == "OnDisable") enabled = false;
  }
  return true;
}

// A routine whose wait condition destroys the object at once.
Routine DestroyWhileWaiting(Engine* e, GameObject* o) {
  // The condition returns false, so the wait can't end normally: the routine goes away only
  // because its object is destroyed while the engine is still evaluating the condition. The lambda
  // holds its own copies of both pointers and reads neither after the call.
  co_await WaitUntil([e, o] {
    e->DestroyImmediate(o);
    return false;
  });
}

}  // namespace

TEST(Lifecycle, ImmediateDestructionOfItsOwnObjectFromACallbackIsSafe) {
  // The hook of "a" destroys its own object at once; "b" sits next to it.
  struct Case {
    const char* hook;
    bool viaMessage;  // reached by a scene object message, not by the frame
  };
  const Case cases[] = {{"Awake", false}, {"OnEnable", false},  {"Start", false},    {"Update", false},
                        {"Act", true},    {"OnDisable", false}, {"WaitUntil", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hook);
    std::vector<std::string> trace;  // outlives the engine, whose end still calls the probes
    testsupport::EngineHarness h;
    GameObject* o = h.engine().CreateObject("o");
    Engine* e = &h.engine();
    Probe::Script destroy = [e](Probe& p) { e->DestroyImmediate(&p.gameObject()); };
    // OnDisable needs an object that is already enabled, so here the probes are added to an active
    // object and the hook fires from the SetActive(false) further down. The other cases start
    // inactive and are triggered by activation, a message or a frame.
    bool onDisable = std::string(c.hook) == "OnDisable";
    if (!onDisable) o->SetActive(false);  // so that both exist before the hook runs
    // "WaitUntil" is not a hook of the probe. It is reached through Start, which launches a
    // routine whose first wait destroys the object.
    if (std::string(c.hook) == "WaitUntil")
      Probe::Add(o, "a", trace,
                 {{"Start", [e](Probe& p) { p.StartRoutine(DestroyWhileWaiting(e, &p.gameObject())); }}});
    else
      Probe::Add(o, "a", trace, {{c.hook, destroy}});
    Probe::Add(o, "b", trace);
    // In the Awake and OnEnable cases the object is destroyed inside this call, so o must not be
    // used afterwards. The later SetActive(false) through o is limited to the OnDisable case,
    // where the object is still alive.
    o->SetActive(true);
    // Sent before the first frame. The status is still Delivered although the first receiver
    // destroys the object, and "b", next in line, must not receive the message.
    if (c.viaMessage) {
      EXPECT_EQ(h.engine().SendMessage("o", "Act"), MessageStatus::Delivered);
    }
    if (onDisable) o->SetActive(false);
    h.driver().Frames(2);

    EXPECT_EQ(h.engine().Find("o"), nullptr);
    EXPECT_EQ(h.engine().RoutineCount(), 0u);
    std::vector<std::string> b = CallsOf(trace, "b");
    // How far "b" got depends on the hook. If "a" destroys the object from Awake before "b" was
    // woken, "b" must get no OnDestroy; once "b" had its Awake, it must get exactly one.
    bool woke = !b.empty() && b.front() == "Awake";
    EXPECT_EQ(std::count(b.begin(), b.end(), "OnDestroy"), woke ? 1 : 0) << ::testing::PrintToString(trace);
    EXPECT_EQ(std::count(b.begin(), b.end(), "Act"), 0) << "delivery goes on to a destroyed component";
    EXPECT_TRUE(Paired(b)) << ::testing::PrintToString(trace);
    EXPECT_TRUE(Paired(CallsOf(trace, "a"))) << ::testing::PrintToString(trace);
  }
}

TEST(Lifecycle, DestructionReenteredFromTheTreeBeingDestroyed) {
  // A parent with a child, each with one probe; one of them destroys the
  // other (or the parent again) at once from its own hook.
  struct Case {
    const char* who;
    const char* hook;
    bool targetsChild;
  };
  const Case cases[] = {
      {"parent", "OnDestroy", true}, {"parent", "OnDisable", true},  {"child", "OnDestroy", false},
      {"child", "OnDisable", false}, {"parent", "OnDestroy", false},
  };
  // Runs the five cases twice, once with the outer destruction at once and once at the end of the
  // frame. The inner one, made from the hook, is immediate in both.
  for (bool deferred : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.who) + "." + c.hook +
                   (c.targetsChild ? " destroys the child" : " destroys the parent") +
                   (deferred ? ", deferred" : ", immediate"));
      std::vector<std::string> trace;
      testsupport::EngineHarness h;
      Engine* e = &h.engine();
      GameObject* parent = e->CreateObject("parent");
      GameObject* child = e->CreateObject("child", &parent->transform());
      // The script ignores the probe it is given and destroys this captured target. In the last
      // case that is the parent destroying itself again from its own OnDestroy.
      GameObject* target = c.targetsChild ? child : parent;
      Probe::Script destroy = [e, target](Probe&) { e->DestroyImmediate(target); };
      Probe::Add(parent, "parent", trace,
                 std::string(c.who) == "parent" ? std::map<std::string, Probe::Script>{{c.hook, destroy}}
                                                : std::map<std::string, Probe::Script>{});
      Probe::Add(child, "child", trace,
                 std::string(c.who) == "child" ? std::map<std::string, Probe::Script>{{c.hook, destroy}}
                                               : std::map<std::string, Probe::Script>{});
      // Gets Awake, OnEnable and Start out of the way, so that after the clear the trace holds
      // nothing but the teardown.
      h.driver().Frame();
      trace.clear();
      if (deferred)
        e->Destroy(parent);
      else
        e->DestroyImmediate(parent);
      // A deferred destruction happens within the first of these frames; the second would reveal a
      // repeated call or a leftover entry.
      h.driver().Frames(2);

      EXPECT_EQ(e->Find("parent"), nullptr);
      EXPECT_EQ(e->Find("child"), nullptr);
      // Each probe must see one OnDisable and one OnDestroy, in that order, whoever started the
      // inner destruction. The names are compared separately, so the order between parent and
      // child is not fixed here.
      for (const char* name : {"parent", "child"})
        EXPECT_EQ(CallsOf(trace, name), (std::vector<std::string>{"OnDisable", "OnDestroy"}))
            << name << ": " << ::testing::PrintToString(trace);
    }
}

TEST(Lifecycle, AddingAComponentToAnObjectBeingDestroyedIsRefused) {
  for (const char* hook : {"OnDisable", "OnDestroy"}) {
    SCOPED_TRACE(hook);
    std::vector<std::string> trace;  // outlives the engine, whose end still calls the probes
    testsupport::EngineHarness h;
    GameObject* o = h.engine().CreateObject("Doomed");
    // Needed because late starts out null: without this flag the test would also pass if the hook
    // had not run at all.
    bool tried = false;
    Component* late = nullptr;
    Probe::Add(o, "a", trace, {{hook, [&](Probe& p) {
                                  tried = true;
                                  late = Probe::Add(&p.gameObject(), "late", trace);
                                }}});
    h.driver().Frame();
    h.engine().Destroy(o);
    h.driver().Frames(3);
    EXPECT_TRUE(tried);
    EXPECT_EQ(late, nullptr);
    // Refusal means no hook of the rejected probe runs, not even Awake or OnDestroy.
    EXPECT_TRUE(CallsOf(trace, "late").empty()) << ::testing::PrintToString(trace);
    EXPECT_TRUE(h.log().Contains("Can't add Probe to 'Doomed': the object is being destroyed.")) << h.log().Joined();
  }
}

TEST(Lifecycle, EnableAndDisableStayPairedUnderReentrantActivation) {
  std::vector<std::string> trace;
  testsupport::EngineHarness h;
  Engine& e = h.engine();

  // A component added from OnEnable is enabled once.
  GameObject* adder = e.CreateObject("adder");
  adder->SetActive(false);
  Probe::Add(adder, "host", trace, {{"OnEnable", [&](Probe& p) {
                                       // This destroys the stored function, yet the next line
                                       // still reads the captured trace. That works because Run
                                       // executes a copy of the script.
                                       p.scripts.clear();
                                       Probe::Add(&p.gameObject(), "added", trace);
                                     }}});
  adder->SetActive(true);
  // The new probe could be enabled twice, by its own AddComponent and by the activation still
  // walking the object's components. One Awake and one OnEnable show that just one of them acts.
  EXPECT_EQ(CallsOf(trace, "added"), (std::vector<std::string>{"Awake", "OnEnable"}));

  // A sibling re-parented under the waking object is woken once.
  GameObject* root = e.CreateObject("root");
  root->SetActive(false);
  GameObject* first = e.CreateObject("first", &root->transform());
  GameObject* sibling = e.CreateObject("sibling", &root->transform());
  // Moves "sibling" while root's activation is under way. It could then be met both below "first"
  // and as a child of root, or be missed by both.
  Probe::Add(first, "first", trace, {{"Awake", [&](Probe& p) { sibling->transform().SetParent(&p.transform()); }}});
  Probe::Add(sibling, "sibling", trace);
  root->SetActive(true);
  EXPECT_EQ(CallsOf(trace, "sibling"), (std::vector<std::string>{"Awake", "OnEnable"}));

  // An object deactivated again from OnEnable leaves its other components
  // alone: on its first activation and on a later one.
  GameObject* flip = e.CreateObject("flip");
  flip->SetActive(false);
  // Works once: clearing the table first lets the next SetActive(true) go through undisturbed. The
  // test puts the script back when it wants a second interruption.
  Probe::Script deactivate = [](Probe& p) {
    p.scripts.clear();
    p.gameObject().SetActive(false);
  };
  Probe* flipper = Probe::Add(flip, "flipper", trace, {{"OnEnable", deactivate}});
  Probe* bystander = Probe::Add(flip, "bystander", trace);
  flip->SetActive(true);
  EXPECT_FALSE(flip->activeSelf());
  EXPECT_EQ(CallsOf(trace, "flipper"), (std::vector<std::string>{"Awake", "OnEnable", "OnDisable"}));
  // The activation was cancelled before it reached this probe, so it is not even woken. Its Awake
  // is still owed and comes with the next activation.
  EXPECT_EQ(CallsOf(trace, "bystander"), (std::vector<std::string>{}));
  flip->SetActive(true);
  EXPECT_EQ(CallsOf(trace, "bystander"), (std::vector<std::string>{"Awake", "OnEnable"}));
  flip->SetActive(false);
  // This time the bystander has already been woken. Its list must still end with the OnDisable of
  // the deactivation just before, with no further OnEnable from the interrupted activation.
  flipper->scripts = {{"OnEnable", deactivate}};
  flip->SetActive(true);
  EXPECT_FALSE(flip->activeInHierarchy());
  EXPECT_EQ(CallsOf(trace, "bystander"), (std::vector<std::string>{"Awake", "OnEnable", "OnDisable"}));
  EXPECT_EQ(CallsOf(trace, "flipper").back(), "OnDisable");
  EXPECT_FALSE(bystander->isActiveAndEnabled());

  // A component disabled inside its Awake is never enabled, so never disabled.
  GameObject* shy = e.CreateObject("shy");
  // "shy" is active, so Awake, and with it SetEnabled(false), runs inside Add, before OnEnable
  // would follow.
  Probe* quiet = Probe::Add(shy, "quiet", trace, {{"Awake", [](Probe& p) { p.SetEnabled(false); }}});
  h.driver().Frame();
  shy->SetActive(false);
  EXPECT_EQ(CallsOf(trace, "quiet"), (std::vector<std::string>{"Awake"}));
  // Activating the object does not enable a component that is itself disabled. OnEnable comes with
  // SetEnabled(true) on the next line, without a second Awake.
  shy->SetActive(true);
  quiet->SetEnabled(true);
  EXPECT_EQ(CallsOf(trace, "quiet"), (std::vector<std::string>{"Awake", "OnEnable"}));

  // Lets the outstanding Start and Update calls run before the pairing of all seven probes is
  // checked over their whole history.
  h.driver().Frame();
  for (const char* name : {"host", "added", "first", "sibling", "flipper", "bystander", "quiet"}) {
    std::vector<std::string> calls = CallsOf(trace, name);
    EXPECT_TRUE(Paired(calls)) << name << ": " << ::testing::PrintToString(calls);
  }
}

namespace {

// Has no std::exception base, so a handler for that type alone would let it through.
struct NotAnException {};

// Calls fail from the place that where names: directly from a hook, through a message, through a
// delayed call or inside a wait condition. Both fields are set after AddComponent, which is early
// enough because Start and Update, the hooks that read them, wait for the first frame.
class Thrower : public Component {
  VSTUDIO_COMPONENT(Thrower)
 public:
  static void Bind(Handlers<Thrower>& h) { h.Add("Fail", &Thrower::Fail); }
  std::string where;
  std::function<void()> fail;
  void Start() override {
    if (where == "Start") fail();
    if (where == "WaitUntil") StartRoutine(Waits());
    if (where == "Invoke") Invoke("Fail", 0);
  }
  void Update() override {
    if (where == "Update") fail();
    if (where == "Message") gameObject().SendMessage("Fail");
  }
  void Fail() { fail(); }

 private:
  // The assignment after the wait is evidence: where becomes "resumed" only if the routine carries
  // on past its condition. When fail throws, that must not happen.
  Routine Waits() {
    co_await WaitUntil([this] {
      fail();
      return true;
    });
    where = "resumed";
  }
};

}  // namespace

TEST(Lifecycle, AFailingCallIntoComponentCodeNeverStopsTheFrame) {
  struct Case {
    const char* where;
    std::function<void()> fail;
    const char* logged;
  };
  // A std::runtime_error must be logged with its own text. The struct, the integers and the string
  // literal carry no what(), so "unknown exception" is expected for them. Messages and delayed
  // calls are reported under the handler's name, not the hook's.
  const Case cases[] = {
      {"Start", [] { throw NotAnException{}; }, "Start of Thrower on 'thrower' failed: unknown exception"},
      {"Update", [] { throw 42; }, "Update of Thrower on 'thrower' failed: unknown exception"},
      {"Update", [] { throw std::runtime_error("bad frame"); }, "Update of Thrower on 'thrower' failed: bad frame"},
      {"Message", [] { throw "text"; }, "Handler Thrower.Fail on 'thrower' failed: unknown exception"},
      {"Invoke", [] { throw NotAnException{}; }, "Handler Thrower.Fail on 'thrower' failed: unknown exception"},
      {"WaitUntil", [] { throw std::runtime_error("no light"); },
       "Routine of Thrower on 'thrower' failed: its wait condition threw: no light"},
      {"WaitUntil", [] { throw 7; },
       "Routine of Thrower on 'thrower' failed: its wait condition threw: unknown exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.where) + ": " + c.logged);
    testsupport::EngineHarness h;
    h.engine().registry().Register<Thrower>();
    h.WriteScene("Next", R"({"name": "Next", "objects": [{"name": "arrived"}]})");
    auto* t = h.engine().CreateObject("thrower")->AddComponent<Thrower>();
    t->where = c.where;
    t->fail = c.fail;
    // Deferred destruction is carried out at the end of a frame, so the disappearance of "doomed"
    // shows that the frame went on past the failing call.
    h.engine().Destroy(h.engine().CreateObject("doomed"));
    // With "Update" and "Message" the call fails again in each of these frames, while "Start"
    // fails in the first one alone.
    EXPECT_NO_THROW(h.driver().Frames(3));
    EXPECT_EQ(h.engine().Find("doomed"), nullptr);
    EXPECT_TRUE(h.log().Contains(c.logged)) << h.log().Joined();
    EXPECT_EQ(h.engine().RoutineCount(), 0u);  // a failed wait ends its routine
    EXPECT_NE(t->where, "resumed");

    // Loading a scene takes further frames with the failing component still present, which shows
    // that the engine keeps working after the errors.
    auto op = h.engine().scenes().LoadSceneAsync("Next");
    bool switched = false;
    EXPECT_NO_THROW(switched = h.driver().Until([&] { return op->isDone(); }, 10));
    EXPECT_TRUE(switched);
    EXPECT_NE(h.engine().Find("arrived"), nullptr);
  }
}

namespace {

// Far longer than the test runs, so a drop in RoutineCount can only come from destroying the
// owner.
Routine WaitLong() { co_await WaitSeconds(100); }

std::vector<std::string> ChildNames(const Transform& t) {
  std::vector<std::string> out;
  for (const Transform* c : t.children()) out.push_back(c->gameObject().name());
  return out;
}

}  // namespace

TEST(Lifecycle, SiblingsDestroyedTogetherGoInTheOrderAskedAndTheRestKeepTheirPlaces) {
  std::vector<std::string> trace;
  testsupport::EngineHarness h;
  Engine* e = &h.engine();
  GameObject* parent = e->CreateObject("parent");
  std::vector<GameObject*> c;
  for (int i = 0; i < 8; ++i) c.push_back(e->CreateObject("c" + std::to_string(i), &parent->transform()));
  std::vector<std::string> seenByC6;
  int c7IndexSeenByC6 = -1;
  for (int i = 0; i < 8; ++i) {
    std::map<std::string, Probe::Script> scripts;
    if (i == 1) scripts["Start"] = [](Probe& p) { p.StartRoutine(WaitLong()); };
    // A pending repeating call, so that destroying c4 has something to cancel; InvocationCount
    // shows it.
    if (i == 4) scripts["Start"] = [](Probe& p) { p.InvokeRepeating("Act", 50, 1); };
    if (i == 6)
      scripts["OnDestroy"] = [&, e](Probe&) {
        // By now c2, c1 and c4 have left the list, while c6, still inside its own OnDestroy, is
        // listed. The survivors are c0, c3, c5, c6 and c7, so c7 must report index 4, with no gaps
        // counted.
        seenByC6 = ChildNames(parent->transform());
        c7IndexSeenByC6 = c[7]->transform().GetSiblingIndex();
        e->Destroy(c[0]);  // no delay: in this frame, after the others due
      };
    Probe::Add(c[static_cast<std::size_t>(i)], "c" + std::to_string(i), trace, std::move(scripts));
  }
  h.driver().Frame();
  ASSERT_EQ(e->RoutineCount(), 1u);
  ASSERT_EQ(e->InvocationCount(), 1u);
  trace.clear();
  e->Destroy(c[1], 0.5);
  e->Destroy(c[4], 0.5);
  e->Destroy(c[6], 0.5);
  e->Destroy(c[4], 0.5);  // asked twice: goes once
  e->Destroy(c[3], 1.0);
  e->Destroy(c[2], 0.5);
  e->DestroyImmediate(c[2]);  // gone, and freed, before its turn comes
  h.driver().Seconds(0.5);

  std::vector<std::string> destroyed;
  // ".OnDestroy" has 10 characters, so "c2.OnDestroy" is cut to "c2". The order of the trace is
  // kept.
  for (const std::string& t : trace)
    if (t.size() > 10 && t.compare(t.size() - 10, 10, ".OnDestroy") == 0)
      destroyed.push_back(t.substr(0, t.size() - 10));
  // c2 goes first because it was destroyed at once. Then c1, c4 and c6 follow in the order asked,
  // and c0 comes last because c6 requested it from its OnDestroy.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"c2", "c1", "c4", "c6", "c0"}));
  EXPECT_EQ(seenByC6, (std::vector<std::string>{"c0", "c3", "c5", "c6", "c7"}));
  EXPECT_EQ(c7IndexSeenByC6, 4);
  EXPECT_EQ(ChildNames(parent->transform()), (std::vector<std::string>{"c3", "c5", "c7"}));
  EXPECT_EQ(parent->transform().childCount(), 3);
  EXPECT_EQ(parent->transform().GetChild(2), &c[7]->transform());
  EXPECT_EQ(c[7]->transform().GetSiblingIndex(), 2);
  EXPECT_EQ(e->RoutineCount(), 0u);
  EXPECT_EQ(e->InvocationCount(), 0u);
  EXPECT_EQ(e->Find("parent/c5"), c[5]);

  // The places stay right for what comes after the holes.
  GameObject* late = e->CreateObject("late", &parent->transform());
  // Moving c7 to the front shifts c3 and c5 back by one. "late" was appended after them, so it
  // ends up at index 3.
  c[7]->transform().SetSiblingIndex(0);
  EXPECT_EQ(ChildNames(parent->transform()), (std::vector<std::string>{"c7", "c3", "c5", "late"}));
  EXPECT_EQ(late->transform().GetSiblingIndex(), 3);
  // Together with the earlier 0.5 s this passes the 1.0 s delay given to c3.
  h.driver().Seconds(0.6);
  EXPECT_EQ(ChildNames(parent->transform()), (std::vector<std::string>{"c7", "c5", "late"}));
  e->DestroyImmediate(c[5]);
  late->transform().SetParent(nullptr);
  EXPECT_EQ(ChildNames(parent->transform()), (std::vector<std::string>{"c7"}));
  // A detached object reports index 0 instead of keeping the 1 it had behind c7.
  EXPECT_EQ(late->transform().GetSiblingIndex(), 0);
}
