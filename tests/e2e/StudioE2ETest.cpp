#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/support/BackendFixture.h>
#include <tests/support/TempDir.h>

#include <app/host/InboundDispatcher.h>
#include <backend/StudioBackend.h>
#include <runtime/Runtime.h>
#include <runtime/bridge/HostMethods.h>
#include <runtime/bridge/RecordingHost.h>
#include <runtime/camera/CameraController.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/SceneNames.h>

#include <engine/core/Engine.h>
#include <engine/core/TestDriver.h>
#include <engine/render/Camera.h>
#include <engine/ui/Ui.h>

#include <nlohmann/json.hpp>

namespace {

using testing::ElementsAre;

// Launch to studio over loopback: the host starts the runtime, passes the
// launch parameters, the backend names the packages, the runtime downloads
// and unpacks them, enters the studio and assembles it.
class StudioE2E : public testsupport::BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    std::string error;
    backend.SetArtFolder(VSTUDIO_TEST_ART);
    ASSERT_TRUE(backend.LoadRoomsFile(std::string(VSTUDIO_TEST_ASSETS) + "/backend/rooms.json", &error)) << error;
    backend.Install(sim);

    runtime::RuntimeOptions o;
    o.assetsDir = VSTUDIO_TEST_ASSETS;
    o.dataDir = dir.File("data");
    o.config.backendUrl = sim.BaseUrl();
    o.config.resourceUrl = sim.BaseUrl() + backend::kResourcePath;
    o.host = host;
    o.logger = std::make_shared<platform::Logger>();
    o.logger->AddSink(log);
    rt = runtime::Runtime::Create(o, &error);
    ASSERT_NE(rt, nullptr) << error;
    driver = std::make_unique<engine::TestDriver>(rt->engine(), 0.1);
  }
  void TearDown() override {
    rt.reset();
    BackendFixture::TearDown();
  }
  std::string Launch(const std::string& roomId = "1001") const {
    auto room = backend.GetRoom(roomId);
    return nlohmann::json{{"token", room->token},  {"tokenLabel", room->tokenHeader}, {"roomId", roomId},
                          {"path", dir.File("device")}, {"userId", " "},            {"userName", "观众"},
                          {"hasGreat", "1"},           {"hasComment", "1"},         {"hasBarrage", "1"},
                          {"shareOnWechat", "1"},      {"shareOnQQ", "1"},          {"shareOnPYQ", "1"}}
        .dump();
  }

  // Launches into the room and runs until the studio's picture fetches have
  // been answered and handled.
  void EnterStudio(const std::string& roomId) {
    driver->Frame();
    rt->SendMessage(runtime::kLoadSceneObject, "Model_url", Launch(roomId));
    engine::Engine& e = rt->engine();
    ASSERT_TRUE(driver->UntilIo([&] { return e.Find(runtime::kPresenterObject) != nullptr; }, 600)) << log->Joined();
    ASSERT_TRUE(driver->UntilIo([&] { return !driver->Busy(); }, 600));
    driver->Frame();
  }
  template <class T>
  T* Get(const char* path) {
    auto* o = rt->engine().Find(path);
    return o ? o->GetComponent<T>() : nullptr;
  }
  size_t RequestsTo(const std::string& path) const {
    size_t n = 0;
    for (const auto& r : sim.Requests()) n += r.path == path;
    return n;
  }

  backend::StudioBackend backend;
  testsupport::TempDir dir;
  std::shared_ptr<runtime::RecordingHost> host = std::make_shared<runtime::RecordingHost>();
  std::shared_ptr<platform::CaptureSink> log = std::make_shared<platform::CaptureSink>();
  std::unique_ptr<runtime::Runtime> rt;
  std::unique_ptr<engine::TestDriver> driver;
};

TEST_F(StudioE2E, LaunchInstallsThePackagesAndAssemblesTheStudio) {
  driver->Frame();
  ASSERT_EQ(host->Count(runtime::kUnityAndroidAwake), 1u);
  rt->SendMessage(runtime::kLoadSceneObject, "Model_url", Launch());

  engine::Engine& e = rt->engine();
  ASSERT_TRUE(driver->UntilIo([&] { return e.Find(runtime::kPresenterObject) != nullptr; }, 600)) << log->Joined();
  EXPECT_EQ(e.activeScene()->name(), runtime::kStudioSceneName);
  for (const char* name : {runtime::kStudioModelObject, runtime::kPresenterObject, runtime::kActionEffectObject})
    EXPECT_NE(e.Find(name), nullptr) << name;
  EXPECT_TRUE(log->Contains("启动成功"));
  EXPECT_THAT(host->CallsOf(runtime::kUnityAndroidStart), ElementsAre(ElementsAre("Unity加载成功")));

  // The studio answers the host's commands, and its later check finds it whole.
  rt->SendMessage(runtime::kU3dAppInteractiveObject, "GetText",
                  R"({"Items": [{"code": "model_1", "eventType": "suspend"}]})");
  driver->Seconds(1);
  EXPECT_EQ(host->Count(runtime::kUnityBtnStopOnClickAndroid), 1u);
  EXPECT_FLOAT_EQ(e.timeScale(), 0);
  rt->SendMessage(runtime::kU3dAppInteractiveObject, "GetText",
                  R"({"Items": [{"code": "model_1", "eventType": "continue"}]})");
  driver->Seconds(11);
  EXPECT_EQ(host->Count(runtime::kUnityContinueOnClickAndroid), 1u);
  EXPECT_TRUE(log->Contains("模型存在"));
  EXPECT_EQ(host->Count(runtime::kUnityAppNotice), 0u) << log->Joined();
}

// The studio's overlays over loopback: the room's station logo and subtitle
// background come from the simulator, then the host's text_1, marquee_1 and
// tv_1 commands restyle the overlays.
TEST_F(StudioE2E, OverlayPicturesArriveAndCommandsRestyleTheOverlays) {
  EnterStudio("1001");
  engine::Engine& e = rt->engine();
  auto* logo = Get<engine::Image>("Canvas/TV/Logo");
  auto* bg = Get<engine::Image>("Canvas/SubtitlePanel/SubtitleBg");
  ASSERT_TRUE(logo && bg);
  ASSERT_NE(logo->sprite, nullptr) << log->Joined();
  EXPECT_EQ(logo->sprite->texture->width, 64);
  EXPECT_EQ(logo->color, engine::Color(1, 1, 1, 1));
  ASSERT_NE(bg->sprite, nullptr);
  EXPECT_EQ(bg->rectTransform()->rect().size(), engine::Vec2(650, 60));
  EXPECT_EQ(RequestsTo("/files/logo.png"), 1u);
  EXPECT_EQ(RequestsTo("/files/subtitle-bg.png"), 1u);
  for (const auto& r : sim.Requests()) {
    if (r.path.rfind("/files/", 0) == 0) {
      EXPECT_EQ(r.Header("Authorization"), "") << "no token on " << r.path;
    }
  }

  rt->SendMessage(runtime::kU3dAppInteractiveObject, "GetText", R"({"Items": [
      {"code": "text_1", "textColor": "#FF0000", "font": "40", "textAlignment": "right"},
      {"code": "marquee_1", "text": "跑马灯", "textColor": "lime", "font": "28"},
      {"code": "tv_1", "text": "台标文字", "textColor": "#0000FF80", "font": "22", "textAlignment": "left",
       "animationStyle": "style_1", "intervalTime": "2"}]})");
  auto* subtitle = Get<engine::Text>("Canvas/SubtitlePanel/VRShowText");
  EXPECT_EQ(subtitle->color, engine::Color(1, 0, 0, 1));
  EXPECT_EQ(subtitle->fontSize, 40);
  EXPECT_EQ(subtitle->alignment, engine::TextAnchor::MiddleRight);
  auto* marquee = Get<engine::Text>("Canvas/MarqueePanel/MarqueeShowText");
  EXPECT_EQ(marquee->text(), "跑马灯");
  EXPECT_EQ(marquee->color, engine::Color(0, 1, 0, 1));
  EXPECT_EQ(marquee->fontSize, 28);
  auto* tvText = Get<engine::Text>("Canvas/TV/TVText");
  EXPECT_EQ(tvText->text(), "台标文字");
  EXPECT_NEAR(tvText->color.a, 128 / 255.0f, 1e-6);
  EXPECT_EQ(tvText->fontSize, 22);
  EXPECT_EQ(tvText->alignment, engine::TextAnchor::MiddleLeft);
  EXPECT_TRUE(log->Contains("跑马灯标题：跑马灯"));
  // The logo turns 1 s after the command: half way through its 3 s turn at 2.5 s.
  driver->Seconds(2.5);
  EXPECT_NEAR(e.Find("TV")->transform().localEulerAngles().y, 270, 3);
}

TEST_F(StudioE2E, ARoomWithoutLogoOrSubtitleBackground) {
  EnterStudio("1002");
  EXPECT_TRUE(log->Contains("台标不存在"));
  EXPECT_TRUE(log->Contains("字幕背景不存在"));
  auto* logo = Get<engine::Image>("Canvas/TV/Logo");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->sprite, nullptr);  // shown, with nothing to fetch
  EXPECT_EQ(rt->engine().Find("Canvas/SubtitlePanel/SubtitleBg"), nullptr);  // hidden
  EXPECT_EQ(RequestsTo("/files/logo.png") + RequestsTo("/files/subtitle-bg.png"), 0u);
}

// Host input lines on the assembled studio: a tap picks the presenter by its
// package collider, a tap on the icon hotspot swaps presenter and icon, and a
// one-finger drag turns the orbit camera.
TEST_F(StudioE2E, HostTouchLinesPickTheHotspotsAndOrbitTheCamera) {
  EnterStudio("1001");
  engine::Engine& e = rt->engine();
  app::InboundDispatcher in(*rt);
  auto touch = [&](const char* phase, engine::Vec2 at) {
    auto line = nlohmann::json{{"input", "touch"},
                               {"touches", {{{"id", 0}, {"phase", phase}, {"x", at.x}, {"y", at.y}}}}};
    ASSERT_EQ(in.Dispatch(line.dump()), app::InboundDispatcher::Outcome::Delivered) << in.error();
  };
  auto tap = [&](const char* object, engine::Vec3 offset) {
    auto* camera = engine::Camera::Main(e);
    ASSERT_NE(camera, nullptr);
    engine::Vec3 p = camera->WorldToScreenPoint(e.Find(object)->transform().position() + offset);
    touch("began", {p.x, p.y});
    touch("ended", {p.x, p.y});
    driver->Frames(2);
  };
  engine::GameObject* presenter = e.Find(runtime::kPresenterObject);
  ASSERT_NE(rt->SendMessage("HotspotPopUp", "VR_Icon_True", std::nullopt), engine::MessageStatus::ObjectNotFound);
  engine::GameObject* icon = e.Find("Canvas/VR_Icon_4");
  ASSERT_NE(icon, nullptr);
  log->Clear();
  tap(runtime::kPresenterObject, {0, 0.9f, 0});
  EXPECT_TRUE(log->Contains("第三步检测射线")) << log->Joined();
  EXPECT_FALSE(icon->activeSelf());
  EXPECT_TRUE(presenter->activeSelf());
  tap("IconHotspot", {0, 0, 0});
  EXPECT_FALSE(presenter->activeSelf());
  EXPECT_TRUE(icon->activeSelf());

  auto* rig = e.Find("Main Camera")->GetComponent<runtime::CameraController>();
  ASSERT_NE(rig, nullptr);
  engine::Vec2 yawBefore = rig->TargetAngles();
  engine::Vec3 before = rig->transform().position();
  touch("began", {300, 300});  // beside the single-image frame, which is UI
  driver->Frame();
  EXPECT_TRUE(rig->IsSteering());
  for (int i = 1; i <= 5; ++i) {
    touch("moved", {300.0f + 20 * i, 300});
    driver->Frame();
  }
  touch("ended", {400, 300});
  driver->Frame();
  EXPECT_GT(rig->TargetAngles().y, yawBefore.y + 10);
  EXPECT_GT(glm::distance(rig->transform().position(), before), 0.1f);
  EXPECT_EQ(host->Count(runtime::kUnityAppNotice), 0u) << log->Joined();
}

}  // namespace
