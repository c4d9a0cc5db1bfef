#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/SceneManager.h>
#include <engine/physics/MouseEvents.h>
#include <engine/physics/Physics.h>
#include <engine/render/Camera.h>

#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {

BoxCollider* Box(Engine& e, const char* name, Vec3 pos, Vec3 euler = {0, 0, 0}, Vec3 scale = {1, 1, 1}) {
  GameObject* o = e.CreateObject(name);
  o->transform().SetPosition(pos);
  o->transform().SetEulerAngles(euler);
  o->transform().SetLocalScale(scale);
  return o->AddComponent<BoxCollider>();
}

// An 800 x 600 screen seen by a main camera at the origin, looking along +z.
GameObject* MainCamera(Engine& e) {
  e.SetScreenSize(800, 600);
  GameObject* camObj = e.CreateObject("Main Camera");
  camObj->SetTag("MainCamera");
  camObj->AddComponent<Camera>();
  return camObj;
}

// The host's mouse line with a position, for the next frame.
void MouseAt(Engine& e, Vec2 p) {
  InputEvent m(std::in_place_type<MouseInput>);
  std::get<MouseInput>(m).hasPosition = true;
  std::get<MouseInput>(m).position = p;
  e.input().Queue(m);
}

void ExpectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class Hover : public Component {
  VSTUDIO_COMPONENT(Hover)
 public:
  static void Bind(Handlers<Hover>& h) {
    h.Add("OnMouseEnter", &Hover::OnMouseEnter);
    h.Add("OnMouseExit", &Hover::OnMouseExit);
  }
  void OnMouseEnter() {
    ++enters;
    if (journal) journal->push_back("enter " + gameObject().name());
  }
  void OnMouseExit() {
    ++exits;
    if (journal) journal->push_back("exit " + gameObject().name());
  }
  int enters = 0, exits = 0;
  std::vector<std::string>* journal = nullptr;  // shared by several, to see the order
};

}  // namespace

// Boxes turned and scaled unevenly, one at a time, each hit by one ray.
TEST(Physics, BoxHitsFollowRotationAndNonUniformScale) {
  const float h = std::sqrt(2.0f) / 2;
  struct Case {
    const char* name;
    Vec3 euler, scale, center, size;
    Ray ray;
    float distance;
    Vec3 normal;
  };
  const Case cases[] = {
      // Stretched 4 along its own x, turned so that x runs along the world z.
      {"stretched and turned, along z",
       {0, 90, 0},
       {4, 1, 1},
       {0, 0, 0},
       {1, 1, 1},
       Ray({0, 0, 0}, {0, 0, 1}),
       8,
       {0, 0, -1}},
      {"stretched and turned, from the side",
       {0, 90, 0},
       {4, 1, 1},
       {0, 0, 0},
       {1, 1, 1},
       Ray({-5, 0, 10}, {1, 0, 0}),
       4.5f,
       {-1, 0, 0}},
      {"turned 45 degrees, beside the corner",
       {0, 45, 0},
       {1, 1, 1},
       {0, 0, 0},
       {1, 1, 1},
       Ray({0.2f, 0, 0}, {0, 0, 1}),
       10.2f - h,
       {h, 0, -h}},
      {"turned 45 degrees, face first",
       {0, 45, 0},
       {1, 1, 1},
       {0, 0, 0},
       {1, 1, 1},
       Ray({-5, 0, 5}, {1, 0, 1}),
       std::sqrt(50.0f) - 0.5f,
       {-h, 0, -h}},
      {"centre and size in the object's own units",
       {0, 0, 0},
       {2, 3, 1},
       {1, 0, 0},
       {1, 2, 1},
       Ray({2, 10, 10}, {0, -1, 0}),
       7,
       {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::EngineHarness hs;
    BoxCollider* box = Box(hs.engine(), "Box", {0, 0, 10}, c.euler, c.scale);
    box->center = c.center;
    box->size = c.size;
    auto hit = Physics::Raycast(hs.engine(), c.ray);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider, box);
    EXPECT_NEAR(hit->distance, c.distance, 1e-4f);
    ExpectNear(hit->point, c.ray.GetPoint(c.distance));
    ExpectNear(hit->normal, c.normal);
    EXPECT_FALSE(Physics::Raycast(hs.engine(), c.ray, c.distance - 0.01f)) << "beyond the maximum distance";
  }
}

// A turned box under an unevenly scaled parent is sheared: its faces are no
// longer at right angles, and a face's normal is not its turned axis.
TEST(Physics, BoxUnderAnUnevenlyScaledParentIsSheared) {
  testsupport::EngineHarness hs;
  GameObject* parent = hs.engine().CreateObject("Flat");
  parent->transform().SetPosition({0, 0, 10});
  parent->transform().SetLocalScale({1, 0.2f, 1});
  BoxCollider* box = Box(hs.engine(), "Box", {0, 0, 10}, {0, 0, 30});
  box->transform().SetParent(&parent->transform(), false);
  box->transform().SetLocalPosition({0, 0, 0});
  box->transform().SetLocalEulerAngles({0, 0, 30});
  box->transform().SetLocalScale({1, 1, 1});
  const float s30 = 0.5f, c30 = std::sqrt(3.0f) / 2;
  auto hit = Physics::Raycast(hs.engine(), Ray({0.05f, 10, 10}, {0, -1, 0}));
  ASSERT_TRUE(hit);
  // The top face in the parent's space: dot(p, (-sin 30, cos 30)) = 0.5; the parent squeezes y by 0.2.
  float topY = 0.2f * (0.5f + 0.05f * s30) / c30;
  EXPECT_NEAR(hit->distance, 10 - topY, 1e-4f);
  ExpectNear(hit->normal, Normalize(Vec3(-s30, c30 / 0.2f, 0)));
}

TEST(Physics, NearestHitAmongTheCollidersThatTakePart) {
  testsupport::EngineHarness h;
  Engine& e = h.engine();
  const Ray ray({0, 0, 0}, {0, 0, 1});
  BoxCollider* far = Box(e, "Far", {0, 0, 20});
  BoxCollider* around = Box(e, "Around", {0, 0, 0}, {0, 0, 0}, {3, 3, 3});  // the ray starts inside it
  GameObject* ball = e.CreateObject("Ball");
  ball->transform().SetPosition({0, 0, 10});
  ball->transform().SetLocalScale({1, 3, 1});  // the sphere takes the largest axis
  auto* sphere = ball->AddComponent<SphereCollider>();
  BoxCollider* ignored = Box(e, "Ignored", {0, 0, 5});
  ignored->gameObject().SetLayer(LayerMask::NameToLayer("Ignore Raycast"));
  BoxCollider* disabled = Box(e, "Disabled", {0, 0, 4});
  disabled->SetEnabled(false);
  BoxCollider* hidden = Box(e, "Hidden", {0, 0, 3});
  GameObject* holder = e.CreateObject("Holder");
  hidden->transform().SetParent(&holder->transform());
  holder->SetActive(false);
  (void)around;

  auto hit = Physics::Raycast(e, ray);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, sphere);
  EXPECT_NEAR(hit->distance, 10 - 1.5f, 1e-4f);
  ExpectNear(hit->normal, {0, 0, -1});
  EXPECT_EQ(&hit->gameObject(), ball);

  EXPECT_EQ(Physics::Raycast(e, ray, INFINITY, Physics::kAllLayers)->collider, ignored);
  disabled->SetEnabled(true);
  EXPECT_EQ(Physics::Raycast(e, ray)->collider, disabled);
  holder->SetActive(true);
  EXPECT_EQ(Physics::Raycast(e, ray)->collider, hidden);

  // Masks by name: only the wall and the floor count.
  far->gameObject().SetLayer(LayerMask::NameToLayer("wall"));
  EXPECT_EQ(Physics::Raycast(e, ray, INFINITY, LayerMask::GetMask(e, {"wall", "floor"}))->collider, far);
  EXPECT_FALSE(Physics::Raycast(e, ray, 19, LayerMask::GetMask(e, {"wall"})));
  EXPECT_FALSE(Physics::Raycast(e, Ray({0, 0, 0}, {0, 0, -1}), INFINITY, Physics::kAllLayers))
      << "only the box it starts in lies behind";
  // A ray from inside a box still hits what lies beyond it.
  EXPECT_EQ(Physics::Raycast(e, Ray({0, 0, 20}, {0, 0, -1}))->collider, sphere);
}

// Colliders that come, go and come back between casts; twins at the same
// distance go by the object walk, whatever order they were enabled in.
TEST(Physics, CastsFollowCollidersAddedRemovedAndReEnabled) {
  testsupport::EngineHarness h;
  Engine& e = h.engine();
  const Ray ray({0, 0, 0}, {0, 0, 1});
  EXPECT_FALSE(Physics::AnyCollider(e));
  BoxCollider* first = Box(e, "First", {0, 0, 5});
  BoxCollider* twin = Box(e, "Twin", {0, 0, 5});
  EXPECT_TRUE(Physics::AnyCollider(e));
  EXPECT_EQ(Physics::Raycast(e, ray)->collider, first);
  first->SetEnabled(false);
  EXPECT_EQ(Physics::Raycast(e, ray)->collider, twin);
  first->SetEnabled(true);  // enabled after its twin, still first in the walk
  EXPECT_EQ(Physics::Raycast(e, ray)->collider, first);

  BoxCollider* nearer = Box(e, "Nearer", {0, 0, 2});
  EXPECT_EQ(Physics::Raycast(e, ray)->collider, nearer);
  e.Destroy(nearer);
  h.driver().Frame();
  EXPECT_EQ(Physics::Raycast(e, ray)->collider, first);
  e.Destroy(&first->gameObject());
  e.Destroy(&twin->gameObject());
  h.driver().Frame();
  EXPECT_FALSE(Physics::Raycast(e, ray));
  EXPECT_FALSE(Physics::AnyCollider(e));
}

TEST(Physics, NamedLayers) {
  testsupport::EngineHarness h;
  Engine& e = h.engine();
  struct Case {
    const char* name;
    int layer;
  };
  const Case known[] = {{"Default", 0}, {"Ignore Raycast", 2}, {"UI", 5}, {"wall", 11}, {"floor", 12}};
  for (const Case& c : known) {
    EXPECT_EQ(LayerMask::NameToLayer(c.name), c.layer) << c.name;
    EXPECT_EQ(LayerMask::LayerToName(c.layer), c.name);
  }
  EXPECT_EQ(LayerMask::NameToLayer("Wall"), -1);  // names are exact
  EXPECT_EQ(LayerMask::LayerToName(30), "");

  GameObject* o = e.CreateObject("Thing");
  EXPECT_TRUE(SetLayerByName(*o, "floor"));
  EXPECT_EQ(o->layer(), 12);
  EXPECT_FALSE(SetLayerByName(*o, "ceiling"));
  EXPECT_EQ(o->layer(), 12);
  EXPECT_NE(h.log().Joined().find("Unknown layer 'ceiling'"), std::string::npos);
  EXPECT_EQ(LayerMask::GetMask(e, {"wall", "ceiling"}), 1 << 11);

  // Scene files use the same names and the colliders' settings.
  h.WriteScene("Walls", R"({"name": "Walls", "objects": [
    {"name": "Wall", "layer": "wall", "position": [0, 0, 6],
     "components": [{"type": "BoxCollider", "center": [0, 0, 1], "size": [4, 4, 2]}]},
    {"name": "Ball", "layer": "floor", "position": [0, 0, 3], "components": [{"type": "SphereCollider", "radius": 2, "enabled": false}]}]})");
  ASSERT_TRUE(e.scenes().LoadScene("Walls")) << h.log().Joined();
  h.driver().Frame();
  auto hit = Physics::Raycast(e, Ray({0, 0, 0}, {0, 0, 1}), INFINITY, LayerMask::GetMask(e, {"wall", "floor"}));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->gameObject().name(), "Wall");
  EXPECT_NEAR(hit->distance, 6, 1e-4f);
  EXPECT_NEAR(e.Find("Ball")->GetComponent<SphereCollider>()->radius, 2, 0);
}

// The pick of a screen point: the camera's ray through a projected point hits the object there.
TEST(Physics, CameraRayThroughAProjectedPointHitsTheObject) {
  testsupport::EngineHarness h;
  h.engine().SetScreenSize(1080, 1920);
  GameObject* camObj = h.engine().CreateObject("Main Camera");
  camObj->SetTag("MainCamera");
  auto* cam = camObj->AddComponent<Camera>();
  camObj->transform().SetPosition({-5.9f, 1.6f, 10.1f});
  camObj->transform().SetEulerAngles({6.4f, 0, 0});
  BoxCollider* target = Box(h.engine(), "IconHotspot", {-4, 0.5f, 25}, {10, 30, 0}, {0.5f, 0.5f, 0.5f});
  Box(h.engine(), "Backdrop", {0, 0, 60}, {0, 0, 0}, {100, 100, 1});
  Vec3 s = cam->WorldToScreenPoint(target->transform().position());
  auto hit = Physics::Raycast(h.engine(), Camera::Main(h.engine())->ScreenPointToRay(Vec2(s)));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, target);
  hit = Physics::Raycast(h.engine(), cam->ScreenPointToRay(Vec2(s.x + 200, s.y)));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->gameObject().name(), "Backdrop");
}

// A phone has no mouse until the first touch: nothing is under a pointer
// that was never reported, even where its default position would hit.
TEST(Physics, NoPointerEntersAnythingBeforeTheMouseIsReported) {
  testsupport::EngineHarness h;
  Engine& e = h.engine();
  MainCamera(e);
  BoxCollider* wall = Box(e, "Wall", {0, 0, 10}, {0, 0, 0}, {100, 100, 1});
  auto* hover = wall->gameObject().AddComponent<Hover>();
  h.driver().Frames(3);
  EXPECT_EQ(hover->enters, 0);
  EXPECT_FALSE(e.input().mousePresent());
  MouseAt(e, {0, 0});  // the default corner
  h.driver().Frame();
  EXPECT_TRUE(e.input().mousePresent());
  EXPECT_EQ(hover->enters, 1);
}

// A handler of the exit may rely on the old object being left before the
// new one is entered, whatever brought the change.
TEST(Physics, PointerExitReachesTheOldObjectBeforeEnterReachesTheNew) {
  testsupport::EngineHarness h;
  Engine& e = h.engine();
  Camera* cam = MainCamera(e)->GetComponent<Camera>();
  BoxCollider* left = Box(e, "Left", {-3, 0, 10}, {0, 0, 0}, {2, 2, 2});
  BoxCollider* right = Box(e, "Right", {3, 0, 10}, {0, 0, 0}, {2, 2, 2});
  std::vector<std::string> journal;
  for (BoxCollider* b : {left, right}) b->gameObject().AddComponent<Hover>()->journal = &journal;
  const Vec2 onLeft(cam->WorldToScreenPoint({-3, 0, 10})), onRight(cam->WorldToScreenPoint({3, 0, 10}));
  MouseAt(e, onLeft);
  h.driver().Frame();
  ASSERT_EQ(journal, std::vector<std::string>{"enter Left"});
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> events;
  };
  const Step steps[] = {
      {"across to the right", [&] { MouseAt(e, onRight); }, {"exit Left", "enter Right"}},
      {"back to the left", [&] { MouseAt(e, onLeft); }, {"exit Right", "enter Left"}},
      {"the right box moved in front of the still pointer",
       [&] {
         right->transform().SetPosition({-3, 0, 8});
       },
       {"exit Left", "enter Right"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    journal.clear();
    s.act();
    h.driver().Frame();
    EXPECT_EQ(journal, s.events);
  }
}

TEST(Physics, PointerEntersAndLeavesCollidersUnderTheMainCamerasRay) {
  testsupport::EngineHarness h;
  Engine& e = h.engine();
  GameObject* camObj = MainCamera(e);
  BoxCollider* box = Box(e, "Box", {0, 0, 10}, {0, 0, 0}, {2, 2, 2});
  auto* hover = box->gameObject().AddComponent<Hover>();
  auto pointAt = [&](Vec2 p) {
    MouseAt(e, p);
    h.driver().Frame();
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    int enters, exits;
  };
  const Step steps[] = {
      {"onto the box",
       [&] {
         pointAt({400, 300});
       },
       1, 0},
      {"staying on it", [&] { h.driver().Frames(3); }, 1, 0},
      {"moving within it",
       [&] {
         pointAt({410, 305});
       },
       1, 0},
      {"off to the corner",
       [&] {
         pointAt({10, 10});
       },
       1, 1},
      {"back",
       [&] {
         pointAt({400, 300});
       },
       2, 1},
      {"the box deactivated",
       [&] {
         box->gameObject().SetActive(false);
         h.driver().Frame();
       },
       2, 2},
      {"activated again",
       [&] {
         box->gameObject().SetActive(true);
         h.driver().Frame();
       },
       3, 2},
      {"the collider disabled",
       [&] {
         box->SetEnabled(false);
         h.driver().Frame();
       },
       3, 3},
      {"enabled again, without a main camera",
       [&] {
         box->SetEnabled(true);
         camObj->SetTag("Untagged");
         h.driver().Frame();
       },
       3, 3},
      {"a main camera again",
       [&] {
         camObj->SetTag("MainCamera");
         h.driver().Frame();
       },
       4, 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(hover->enters, s.enters);
    EXPECT_EQ(hover->exits, s.exits);
  }
  // A hovered object destroyed gets no exit and leaves nothing dangling.
  e.Destroy(&box->gameObject());
  h.driver().Frames(2);
  EXPECT_EQ(h.log().Joined().find("no receiver"), std::string::npos);
}
