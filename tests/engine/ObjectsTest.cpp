/*
 * Exercises objects, components, messages and transforms through a small engine that the tests
 * step frame by frame. Component classes with counters and event lists record what the engine
 * calls, and the tests change activation, parents or lifetime between frames and compare the
 * records. Several checks depend on timing: activation acts at once, Start waits for a frame, and
 * destruction waits for the end of one.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>
#include <engine/core/Fields.h>

using namespace engine;

namespace {

class Life : public Component {
  VSTUDIO_COMPONENT(Life)
 public:
  static void Bind(Handlers<Life>& h) {
    h.Add("Say", &Life::Say);
    h.Add("Count", &Life::Count);
    h.Add("Size", &Life::Size);
    h.Add("Ping", &Life::Ping);
  }
  void Awake() override { events.push_back("Awake"); }
  void OnEnable() override { events.push_back("OnEnable"); }
  void OnDisable() override { events.push_back("OnDisable"); }
  void Start() override { events.push_back("Start"); }
  // Counted apart from events, so that the expected event lists don't grow with the number of
  // frames.
  void Update() override { ++updates; }
  void OnDestroy() override { events.push_back("OnDestroy"); }
  void Say(const std::string& s) { said.push_back(s); }
  void Count(int n) { counted += n; }
  void Size(float f) { size = f; }
  void Ping() { ++pings; }

  std::vector<std::string> events;
  std::vector<std::string> said;
  int updates = 0, counted = 0, pings = 0;
  float size = 0;
};

class Other : public Component {
  VSTUDIO_COMPONENT(Other)
 public:
  static void Bind(Handlers<Other>& h) { h.Add("Say", &Other::Say); }
  // Takes its string by value while Life::Say takes a const reference, so one message must serve
  // both signatures.
  void Say(std::string s) { heard = std::move(s); }
  std::string heard;
};

class Waiter : public Component {
  VSTUDIO_COMPONENT(Waiter)
 public:
  void Start() override { StartRoutine(Loop()); }
  int steps = 0;

 private:
  // Runs without end, so just the engine can stop it. The part before the first wait belongs to
  // the frame of Start, so steps lags one behind: three frames give 2.
  Routine Loop() {
    for (;;) {
      co_await NextFrame();
      ++steps;
    }
  }
};

// Update comes from a base class; the derived class declares LateUpdate and OnGUI.
class Ticker : public Component {
  VSTUDIO_COMPONENT(Ticker)
 public:
  void Update() override { ++updates; }
  int updates = 0;
};
// Declares no Update of its own, so the count in updates shows that the inherited override is
// found as well.
class LateTicker : public Ticker {
  VSTUDIO_COMPONENT(LateTicker)
 public:
  void LateUpdate() override { ++lates; }
  void OnGUI() override { ++guis; }
  int lates = 0, guis = 0;
};

}  // namespace

TEST(Objects, FrameHooksReachClassesThatHaveThemThroughABase) {
  testsupport::EngineHarness h;
  auto* late = h.engine().CreateObject("late")->AddComponent<LateTicker>();
  auto* plain = h.engine().CreateObject("plain")->AddComponent<Ticker>();
  h.driver().Frames(3);
  EXPECT_EQ(late->updates, 3);
  EXPECT_EQ(late->lates, 3);
  EXPECT_EQ(late->guis, 3);
  EXPECT_EQ(plain->updates, 3);
}

// Whether an object is active in its hierarchy follows every change above
// it at once: own flag, an ancestor's flag, a new parent, no parent.
TEST(Objects, ActiveInHierarchyFollowsEveryChangeAboveIt) {
  testsupport::EngineHarness h;
  Engine& e = h.engine();
  GameObject* top = e.CreateObject("top");
  GameObject* mid = e.CreateObject("mid", &top->transform());
  GameObject* leaf = e.CreateObject("leaf", &mid->transform());
  GameObject* loose = e.CreateObject("loose");
  EXPECT_TRUE(leaf->activeInHierarchy());

  top->SetActive(false);
  EXPECT_FALSE(leaf->activeInHierarchy());
  EXPECT_FALSE(mid->activeInHierarchy());
  loose->transform().SetParent(&leaf->transform());  // a root put below an inactive object
  EXPECT_FALSE(loose->activeInHierarchy());
  // The object's own flag was not touched while it sat below the inactive one, so leaving is
  // enough to make it active again.
  loose->transform().SetParent(nullptr);
  EXPECT_TRUE(loose->activeInHierarchy());
  leaf->transform().SetParent(&loose->transform());  // out from under the inactive top
  EXPECT_TRUE(leaf->activeInHierarchy());
  // Reactivating top no longer concerns leaf, which now hangs below loose and follows that
  // object's flag.
  top->SetActive(true);
  loose->SetActive(false);
  EXPECT_FALSE(leaf->activeInHierarchy());
  EXPECT_TRUE(mid->activeInHierarchy());
  loose->SetActive(true);
  EXPECT_TRUE(leaf->activeInHierarchy());
}

TEST(Objects, AwakeOfAnInactiveObjectWaitsForItsFirstActivation) {
  testsupport::EngineHarness h;
  GameObject* parent = h.engine().CreateObject("parent");
  GameObject* child = h.engine().CreateObject("child", &parent->transform());
  // Must come before AddComponent; on an active object Awake would run while the component is
  // being added.
  parent->SetActive(false);
  auto* life = child->AddComponent<Life>();
  h.driver().Frames(2);
  EXPECT_TRUE(life->events.empty());
  EXPECT_EQ(life->updates, 0);
  EXPECT_FALSE(child->activeInHierarchy());
  // The child's own flag stays set; the inactive parent alone holds it back.
  EXPECT_TRUE(child->activeSelf());

  parent->SetActive(true);
  EXPECT_EQ(life->events, (std::vector<std::string>{"Awake", "OnEnable"}));
  h.driver().Frame();
  EXPECT_EQ(life->events.back(), "Start");
  EXPECT_EQ(life->updates, 1);

  // A later round brings just OnDisable and OnEnable. Awake and Start are not repeated.
  parent->SetActive(false);
  parent->SetActive(true);
  EXPECT_EQ(life->events, (std::vector<std::string>{"Awake", "OnEnable", "Start", "OnDisable", "OnEnable"}));
}

TEST(Objects, DeactivationStopsRoutinesForGood) {
  testsupport::EngineHarness h;
  GameObject* o = h.engine().CreateObject("w");
  auto* w = o->AddComponent<Waiter>();
  h.driver().Frames(3);
  EXPECT_EQ(w->steps, 2);
  o->SetActive(false);
  // Start does not run a second time, so nothing launches the routine again: steps stays at 2 and
  // no routine is left.
  o->SetActive(true);
  h.driver().Frames(3);
  EXPECT_EQ(w->steps, 2);
  EXPECT_EQ(h.engine().RoutineCount(), 0u);
}

TEST(Objects, DisabledComponentSkipsUpdateOnly) {
  testsupport::EngineHarness h;
  auto* life = h.engine().CreateObject("o")->AddComponent<Life>();
  h.driver().Frame();
  life->SetEnabled(false);
  h.driver().Frames(2);
  // The one update comes from the frame before SetEnabled(false); the two frames after it add
  // none.
  EXPECT_EQ(life->updates, 1);
  EXPECT_EQ(life->events.back(), "OnDisable");
}

TEST(Messages, ReachEveryComponentWithTheHandler) {
  testsupport::EngineHarness h;
  GameObject* o = h.engine().CreateObject("SpeechText");
  auto* a = o->AddComponent<Life>();
  auto* b = o->AddComponent<Other>();
  EXPECT_EQ(h.engine().SendMessage("SpeechText", "Say", std::string("你好")), MessageStatus::Delivered);
  EXPECT_EQ(a->said, (std::vector<std::string>{"你好"}));
  EXPECT_EQ(b->heard, "你好");

  struct Case {
    const char* method;
    Arg arg;
  };
  // The integer 4 is accepted by the float handler and overwrites the earlier 2.5, and a handler
  // without a parameter ignores what is sent. Both Ping cases count, so pings ends at 2.
  for (const Case& c : {Case{"Count", 3}, Case{"Size", 2.5f}, Case{"Size", 4}, Case{"Ping", std::string("ignored")},
                        Case{"Ping", Arg{}}})
    EXPECT_EQ(h.engine().SendMessage("SpeechText", c.method, c.arg), MessageStatus::Delivered) << c.method;
  EXPECT_EQ(a->counted, 3);
  EXPECT_FLOAT_EQ(a->size, 4.0f);
  EXPECT_EQ(a->pings, 2);
}

TEST(Messages, LookupIsExactAmongActiveObjects) {
  testsupport::EngineHarness h;
  GameObject* canvas = h.engine().CreateObject("PlayCanvas");
  GameObject* chart = h.engine().CreateObject("ImageRotationChart", &canvas->transform());
  GameObject* rc = h.engine().CreateObject("RotationChart", &chart->transform());
  auto* life = rc->AddComponent<Life>();
  GameObject* hidden = h.engine().CreateObject("Hidden");
  hidden->AddComponent<Life>();
  hidden->SetActive(false);

  // A plain name is found at any depth, and a path may begin below a root. A leading slash ties
  // the path to a root, which is why the same path fails with one. Case and trailing spaces
  // matter.
  EXPECT_EQ(h.engine().Find("RotationChart"), rc);
  EXPECT_EQ(h.engine().Find("PlayCanvas/ImageRotationChart/RotationChart"), rc);
  EXPECT_EQ(h.engine().Find("ImageRotationChart/RotationChart"), rc);
  EXPECT_EQ(h.engine().Find("/ImageRotationChart/RotationChart"), nullptr);
  EXPECT_EQ(h.engine().Find("rotationchart"), nullptr);
  EXPECT_EQ(h.engine().Find("RotationChart "), nullptr);
  EXPECT_EQ(h.engine().Find("Hidden"), nullptr);
  EXPECT_EQ(h.engine().SendMessage("Hidden", "Ping"), MessageStatus::ObjectNotFound);

  // An inactive ancestor hides the object from lookup as well, though its own flag is still set.
  chart->SetActive(false);
  EXPECT_EQ(h.engine().Find("RotationChart"), nullptr);
  chart->SetActive(true);
  // The object is found but no component handles the name, so the status differs from
  // ObjectNotFound and a line is logged.
  EXPECT_EQ(h.engine().SendMessage("RotationChart", "Nope", std::string("x")), MessageStatus::NoReceiver);
  EXPECT_TRUE(h.log().ContainsSubstring("SendMessage Nope has no receiver!"));
  EXPECT_EQ(h.engine().SendMessage("RotationChart", "Count", std::string("3")), MessageStatus::BadArgument);
  EXPECT_EQ(life->counted, 0);
}

TEST(Objects, DestroyIsDeferredToTheEndOfTheFrameAndMayWait) {
  testsupport::EngineHarness h;  // 0.1 s frames
  GameObject* a = h.engine().CreateObject("a");
  GameObject* child = h.engine().CreateObject("child", &a->transform());
  child->AddComponent<Waiter>();
  h.engine().CreateObject("b")->tag();
  h.driver().Frame();
  h.engine().Destroy(a);
  // Destroy merely marks the object here; lookup still returns it until the coming frame ends. The
  // child and its routine go with it.
  EXPECT_EQ(h.engine().Find("a"), a);
  h.driver().Frame();
  EXPECT_EQ(h.engine().Find("a"), nullptr);
  EXPECT_EQ(h.engine().Find("child"), nullptr);
  EXPECT_EQ(h.engine().RoutineCount(), 0u);

  // At 0.1 s a frame, four frames make 0.4 s and "b" is still there; the fifth reaches the 0.5 s
  // delay.
  h.engine().Destroy(h.engine().Find("b"), 0.5);
  h.driver().Frames(4);
  EXPECT_NE(h.engine().Find("b"), nullptr);
  h.driver().Frame();
  EXPECT_EQ(h.engine().Find("b"), nullptr);
}

TEST(Objects, FindByTag) {
  testsupport::EngineHarness h;
  GameObject* cam = h.engine().CreateObject("Main Camera");
  cam->SetTag("MainCamera");
  GameObject* other = h.engine().CreateObject("Other");
  other->SetTag("MainCamera");
  // Two active objects carry the tag, and the one created first is returned. Once it is inactive,
  // the search passes on to the other.
  EXPECT_EQ(h.engine().FindWithTag("MainCamera"), cam);
  EXPECT_EQ(h.engine().FindGameObjectsWithTag("MainCamera").size(), 2u);
  cam->SetActive(false);
  EXPECT_EQ(h.engine().FindWithTag("MainCamera"), other);
}

TEST(Transforms, EulerAnglesFollowTheEngineConvention) {
  // z first, then x, then y.
  Quat q = EulerToQuat({30, 45, 60});
  Quat expected = glm::angleAxis(glm::radians(45.0f), Vec3(0, 1, 0)) *
                  glm::angleAxis(glm::radians(30.0f), Vec3(1, 0, 0)) *
                  glm::angleAxis(glm::radians(60.0f), Vec3(0, 0, 1));
  // A quaternion and its negative describe the same rotation, so the sign of the dot product is
  // dropped.
  EXPECT_NEAR(std::abs(glm::dot(q, expected)), 1.0f, 1e-5f);
  struct Case {
    Vec3 in, out;
  };
  // Angles come back in the range from 0 up to 360: -10 returns as 350, 370 as 10 and a full 360
  // as 0.
  for (const Case& c : {Case{{30, 45, 60}, {30, 45, 60}}, Case{{-10, -20, -30}, {350, 340, 330}},
                        Case{{0, 360, 0}, {0, 0, 0}}, Case{{10, 370, 0}, {10, 10, 0}}}) {
    Vec3 e = QuatToEuler(EulerToQuat(c.in));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(e[i], c.out[i], 1e-3f) << i;
  }
  Vec3 f = EulerToQuat({0, 90, 0}) * Vec3(0, 0, 1);
  EXPECT_NEAR(f.x, 1, 1e-5f);
  Vec3 down = EulerToQuat({90, 0, 0}) * Vec3(0, 0, 1);
  EXPECT_NEAR(down.y, -1, 1e-5f);
  // A zero direction has no heading, and the result is the identity rotation.
  EXPECT_NEAR(std::abs(glm::dot(LookRotation(Vec3(0)), Quat(1, 0, 0, 0))), 1.0f, 1e-6f);
}

TEST(Transforms, ReparentingKeepsTheWorldPlacementWhenAsked) {
  testsupport::EngineHarness h;
  GameObject* p = h.engine().CreateObject("p");
  p->transform().SetPosition({10, 0, 0});
  p->transform().SetEulerAngles({0, 90, 0});
  p->transform().SetLocalScale({2, 2, 2});
  GameObject* c = h.engine().CreateObject("c");
  c->transform().SetPosition({10, 0, 5});
  // With true, the world position and scale are kept and the local values are worked out anew. The
  // parent doubles its children, so a world scale of 1 has to survive that.
  c->transform().SetParent(&p->transform(), true);
  Vec3 w = c->transform().position();
  EXPECT_NEAR(w.x, 10, 1e-4f);
  EXPECT_NEAR(w.z, 5, 1e-4f);
  EXPECT_NEAR(c->transform().lossyScale().x, 1, 1e-5f);
  Vec3 l = c->transform().localPosition();
  EXPECT_NEAR(l.x, -2.5f, 1e-4f);  // 5 units along world z is -x in the turned, doubled parent

  GameObject* d = h.engine().CreateObject("d");
  d->transform().SetLocalPosition({1, 0, 0});
  // With false, the local position is kept instead. Local x 1 is doubled by the parent's scale and
  // turned onto world -z, which gives z = -2.
  d->transform().SetParent(&p->transform(), false);
  EXPECT_NEAR(d->transform().position().z, -2, 1e-4f);
  d->transform().Translate({0, 0, 1});  // own forward is world +x; the parent's scale does not apply
  EXPECT_NEAR(d->transform().position().x, 11, 1e-4f);
}

#include <engine/core/Weak.h>

TEST(Objects, WeakReferencesTurnNullOnDestructionNotDangling) {
  testsupport::EngineHarness h;
  GameObject* a = h.engine().CreateObject("a");
  auto* life = a->AddComponent<Life>();
  Weak<GameObject> ref(a);
  // A reference to a component must turn null too when its object is destroyed, although the
  // component itself was not named in the call.
  Weak<Life> comp(life);
  EXPECT_EQ(ref.get(), a);
  h.engine().Destroy(a);
  EXPECT_EQ(ref.get(), a);  // destruction takes effect at the end of the frame
  h.driver().Frame();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(comp);
  EXPECT_EQ(Weak<GameObject>().get(), nullptr);
}
