/*
 * Checks a camera's settings, the choice of the main camera, and the conversions between screen
 * points, rays and world points. Each test builds its own engine and sets a screen size wherever
 * the projection depends on it. Expected values come from the default 60 degree vertical field of
 * view and the near plane at 0.3, so a change to those defaults breaks the geometry tests as well
 * as the settings test.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/SceneManager.h>
#include <engine/core/Transform.h>
#include <engine/render/Camera.h>

#include <cmath>

using namespace engine;

namespace {
Camera* MakeCamera(Engine& e, const char* name, const char* tag = "MainCamera") {
  GameObject* o = e.CreateObject(name);
  o->SetTag(tag);
  return o->AddComponent<Camera>();
}
void ExpectNear(const Vec3& a, const Vec3& b, float eps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Camera, DefaultsAndSceneSettings) {
  testsupport::EngineHarness h;
  h.engine().SetScreenSize(1920, 1080);
  h.WriteScene("Cam", R"({"name": "Cam", "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera", "depth": 1, "fieldOfView": 40}]},
    {"name": "Plain", "components": [{"type": "Camera"}]}]})");
  ASSERT_TRUE(h.engine().scenes().LoadScene("Cam")) << h.log().Joined();
  h.driver().Frame();
  Camera* plain = h.engine().Find("Plain")->GetComponent<Camera>();
  // This camera sets nothing in the scene, so it shows the defaults; the other one shows that
  // settings given there win.
  EXPECT_FLOAT_EQ(plain->fieldOfView, 60);
  EXPECT_FLOAT_EQ(plain->nearClipPlane, 0.3f);
  EXPECT_FLOAT_EQ(plain->farClipPlane, 1000);
  EXPECT_FLOAT_EQ(plain->depth, -1);
  EXPECT_FLOAT_EQ(plain->aspect(), 1920.0f / 1080.0f);
  // The aspect is worked out from the current screen, not stored at load: 600 / 800 = 0.75.
  h.engine().SetScreenSize(600, 800);
  EXPECT_FLOAT_EQ(plain->aspect(), 0.75f);
  Camera* main = Camera::Main(h.engine());
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(&main->gameObject(), h.engine().Find("Main Camera"));
  EXPECT_FLOAT_EQ(main->depth, 1);
  EXPECT_FLOAT_EQ(main->fieldOfView, 40);
}

TEST(Camera, MainIsTheFirstEnabledCameraOnAnActiveTaggedObject) {
  testsupport::EngineHarness h;
  EXPECT_EQ(Camera::Main(h.engine()), nullptr);
  MakeCamera(h.engine(), "Untagged", "Untagged");
  EXPECT_EQ(Camera::Main(h.engine()), nullptr);
  Camera* off = MakeCamera(h.engine(), "Off");
  off->SetEnabled(false);
  Camera* hidden = MakeCamera(h.engine(), "Hidden");
  hidden->gameObject().SetActive(false);
  Camera* second = MakeCamera(h.engine(), "Second");
  MakeCamera(h.engine(), "Third");
  EXPECT_EQ(Camera::Main(h.engine()), second);
  // Enabled last but created first, so it takes over: creation order decides, not the order of
  // enabling.
  off->SetEnabled(true);
  EXPECT_EQ(Camera::Main(h.engine()), off);
  h.engine().DestroyImmediate(&off->gameObject());
  EXPECT_EQ(Camera::Main(h.engine()), second);
}

TEST(Camera, CentreRayIsTheForwardAxis) {
  testsupport::EngineHarness h;
  h.engine().SetScreenSize(1280, 720);
  Camera* cam = MakeCamera(h.engine(), "Cam");
  cam->transform().SetPosition({3, 2, -5});
  cam->transform().SetEulerAngles({20, 135, 0});
  cam->transform().SetLocalScale({2, 5, 0.5f});  // the camera's scale plays no part
  Ray r = cam->ScreenPointToRay(Vec2(640, 360));
  ExpectNear(r.direction, cam->transform().forward(), 1e-5f);
  ExpectNear(r.origin, cam->transform().position() + cam->transform().forward() * 0.3f, 1e-5f);
  // Off-centre rays also start on the near plane and lean toward their side.
  Ray upperRight = cam->ScreenPointToRay(Vec2(1280, 720));
  // Turned back into the camera's own space, the corner ray's slopes are plain ratios. Upward it
  // is the tangent of half the field of view, tan 30 = 0.577; sideways that is widened by the
  // aspect, 0.577 x 1280 / 720 = 1.026.
  Vec3 local = glm::inverse(cam->transform().rotation()) * upperRight.direction;
  EXPECT_NEAR(local.y / local.z, std::tan(30.0f * 3.14159265f / 180), 1e-4f);
  EXPECT_NEAR(local.x / local.z, std::tan(30.0f * 3.14159265f / 180) * 1280 / 720, 1e-4f);
  EXPECT_NEAR(glm::dot(upperRight.origin - cam->transform().position(), cam->transform().forward()), 0.3f, 1e-5f);
}

TEST(Camera, ScreenAndWorldPointsRoundTrip) {
  testsupport::EngineHarness h;
  h.engine().SetScreenSize(1920, 1080);
  Camera* cam = MakeCamera(h.engine(), "Cam");
  cam->transform().SetPosition({-7, 1.4f, 10});
  cam->transform().SetEulerAngles({6.4f, 32.4f, 0});
  // The third number is the depth along the camera's forward axis. The points cover the near and
  // far planes and one that lies off the screen.
  const Vec3 screens[] = {{960, 540, 10}, {0, 0, 0.3f}, {1920, 1080, 1000}, {123.5f, 987.25f, 42}, {-50, 1200, 3}};
  for (const Vec3& s : screens) {
    SCOPED_TRACE(s.x);
    Vec3 w = cam->ScreenToWorldPoint(s);
    // The tolerance grows with distance: 0.01 up to a depth of 100, then in proportion, reaching
    // 0.1 at 1000.
    ExpectNear(cam->WorldToScreenPoint(w), s, 1e-2f * std::max(1.0f, s.z / 100));
  }
  // Known projections: straight ahead at the centre, the top edge at half the field of view.
  Vec3 ahead = cam->transform().position() + cam->transform().forward() * 20.0f;
  ExpectNear(cam->WorldToScreenPoint(ahead), {960, 540, 20}, 1e-3f);
  // At depth 20 the view reaches 20 x tan 30 = 11.55 above the axis, which must land on the top
  // row, 1080.
  Vec3 top = ahead + cam->transform().up() * (20 * std::tan(30.0f * 3.14159265f / 180));
  EXPECT_NEAR(cam->WorldToScreenPoint(top).y, 1080, 1e-2f);
  // A point behind the camera comes out with a negative depth, never NaN.
  Vec3 behind = cam->WorldToScreenPoint(cam->transform().position() - cam->transform().forward());
  EXPECT_LT(behind.z, 0);
  // The camera's own position has depth zero, where a plain perspective division would not give a
  // finite number.
  EXPECT_TRUE(std::isfinite(cam->WorldToScreenPoint(cam->transform().position()).x));
}
