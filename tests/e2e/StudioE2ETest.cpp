#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/support/BackendFixture.h>
#include <tests/support/TempDir.h>

#include <app/host/InboundDispatcher.h>
#include <backend/AudienceBackend.h>
#include <backend/StudioBackend.h>
#include <runtime/Runtime.h>
#include <runtime/audience/Fabulous.h>
#include <runtime/bridge/HostMethods.h>
#include <runtime/bridge/RecordingHost.h>
#include <runtime/camera/CameraController.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/SceneNames.h>

#include <engine/core/Engine.h>
#include <engine/core/TestDriver.h>
#include <engine/gfx/FrameRenderer.h>
#include <engine/render/Camera.h>
#include <engine/ui/RectMask2D.h>
#include <engine/ui/Ui.h>

#include <fmt/format.h>
#include <platform/fs/FileSystem.h>
#include <platform/image/Image.h>
#include <platform/image/PngWriter.h>
#include <platform/video/PatternVideo.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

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
  std::string Launch(const std::string& roomId = "1001", const std::string& userId = " ") const {
    auto room = backend.GetRoom(roomId);
    return nlohmann::json{{"token", room->token}, {"tokenLabel", room->tokenHeader},
                          {"roomId", roomId},     {"path", dir.File("device")},
                          {"userId", userId},     {"userName", "观众"},
                          {"hasGreat", "1"},      {"hasComment", "1"},
                          {"hasBarrage", "1"},    {"shareOnWechat", "1"},
                          {"shareOnQQ", "1"},     {"shareOnPYQ", "1"}}
        .dump();
  }

  // Launches into the room and runs until the studio's picture fetches have
  // been answered and handled.
  void EnterStudio(const std::string& roomId, const std::string& userId = " ") {
    driver->Frame();
    rt->SendMessage(runtime::kLoadSceneObject, "Model_url", Launch(roomId, userId));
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
  // The studio drawn as the frame left it; points count from the bottom-left
  // of the screen, rows of the pixels from the top.
  struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* At(float x, float y) const {
      const int col = std::clamp(static_cast<int>(x), 0, width - 1);
      const int row = std::clamp(height - 1 - static_cast<int>(y), 0, height - 1);
      return &rgba[(static_cast<std::size_t>(row) * width + col) * 4];
    }
  };
  Frame Render(engine::gfx::FrameRenderer& frames) {
    frames.Render();
    Frame f;
    f.width = rt->engine().screenWidth();
    f.height = rt->engine().screenHeight();
    f.rgba.resize(static_cast<std::size_t>(f.width) * f.height * 4);
    EXPECT_TRUE(frames.ReadPixels(f.rgba.data(), f.width, f.height, static_cast<std::size_t>(f.width) * 4));
    return f;
  }
  // Whether the picture is opaque all around a texel, so that drawing it at
  // another size keeps the texel's colour there.
  static bool Opaque(const engine::Texture2D& picture, int x, int y) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const int cx = std::clamp(x + dx, 0, picture.width - 1), cy = std::clamp(y + dy, 0, picture.height - 1);
        if (picture.rgba[(static_cast<std::size_t>(cy) * picture.width + cx) * 4 + 3] < 250) return false;
      }
    return true;
  }
  // Of a grid of points over `where` at which `picture` is opaque, how many
  // the frame shows in the picture's colour there.
  struct Match {
    int matching = 0, samples = 0;
  };
  static Match PictureMatch(const Frame& frame, const engine::Rect& where, const engine::Texture2D& picture,
                            int grid = 8) {
    Match m;
    for (int i = 1; i < grid; ++i)
      for (int j = 1; j < grid; ++j) {
        const float u = static_cast<float>(i) / grid, v = static_cast<float>(j) / grid;  // v from the top
        const std::uint8_t* want = &picture.rgba[(static_cast<std::size_t>(v * picture.height) * picture.width +
                                                  static_cast<std::size_t>(u * picture.width)) *
                                                 4];
        if (!Opaque(picture, static_cast<int>(u * picture.width), static_cast<int>(v * picture.height))) continue;
        const std::uint8_t* got = frame.At(where.x + u * where.width, where.y + (1 - v) * where.height);
        ++m.samples;
        m.matching +=
            std::abs(got[0] - want[0]) < 24 && std::abs(got[1] - want[1]) < 24 && std::abs(got[2] - want[2]) < 24;
      }
    return m;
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
  EXPECT_EQ(logo->sprite, nullptr);                                          // shown, with nothing to fetch
  EXPECT_EQ(rt->engine().Find("Canvas/SubtitlePanel/SubtitleBg"), nullptr);  // hidden
  EXPECT_EQ(RequestsTo("/files/logo.png") + RequestsTo("/files/subtitle-bg.png"), 0u);
}

// The assembled studio drawn at the phone's 1920 x 1080: the station logo's
// rectangle shows the logo picture the simulator serves, the subtitle's
// rectangle light text on its dark background. The frame is kept as
// tests/e2e/studio_frame.png in the build folder.
TEST_F(StudioE2E, TheRenderedStudioShowsTheLogoPictureAndLightSubtitleTextOnItsBackground) {
  rt->engine().SetScreenSize(1920, 1080);
  EnterStudio("1001");
  engine::Engine& e = rt->engine();
  std::string error;
  auto frames = engine::gfx::FrameRenderer::Open(e, {}, &error);
  ASSERT_TRUE(frames) << error;
  auto* subtitle = Get<engine::Text>("Canvas/SubtitlePanel/VRShowText");
  auto* logo = Get<engine::Image>("Canvas/TV/Logo");
  ASSERT_TRUE(subtitle && logo && logo->sprite);
  // No speech service here, so no narration writes the subtitle: the test does.
  subtitle->SetText("欢迎来到演示直播间");
  driver->Frame();
  const Frame frame = Render(*frames);
  auto png = platform::EncodePng(frame.width, frame.height, frame.rgba);
  ASSERT_TRUE(png);
  EXPECT_TRUE(platform::fs::WriteFile(std::string(VSTUDIO_BINARY_DIR) + "/tests/e2e/studio_frame.png", *png));
  auto luma = [](const std::uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; };

  // The logo: sampled on a grid, each point as the picture has it there.
  const Match logoMatch = PictureMatch(frame, logo->rectTransform()->WorldRect(), *logo->sprite->texture);
  ASSERT_GT(logoMatch.samples, 20);
  EXPECT_GE(logoMatch.matching, logoMatch.samples * 9 / 10) << logoMatch.matching << " of " << logoMatch.samples;

  // The subtitle: its rectangle mostly dark, with light text pixels in it.
  const engine::Rect textRect = subtitle->rectTransform()->WorldRect();
  int light = 0, dark = 0, all = 0;
  for (float y = textRect.y + 1; y < textRect.y + textRect.height - 1; y += 2)
    for (float x = textRect.x + 1; x < textRect.x + textRect.width - 1; x += 2) {
      const double l = luma(frame.At(x, y));
      ++all;
      light += l > 200;
      dark += l < 90;
    }
  ASSERT_GT(all, 0);
  EXPECT_GT(light, all / 50) << light << " light of " << all;
  EXPECT_GT(dark, all / 2) << dark << " dark of " << all;
}

// Host input lines on the assembled studio: a tap picks the presenter by its
// package collider, a tap on the icon hotspot swaps presenter and icon, and a
// one-finger drag turns the orbit camera.
TEST_F(StudioE2E, HostTouchLinesPickTheHotspotsAndOrbitTheCamera) {
  EnterStudio("1001");
  engine::Engine& e = rt->engine();
  app::InboundDispatcher in(*rt);
  auto touch = [&](const char* phase, engine::Vec2 at) {
    auto line =
        nlohmann::json{{"input", "touch"}, {"touches", {{{"id", 0}, {"phase", phase}, {"x", at.x}, {"y", at.y}}}}};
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

// ------------------------------------------------------------------ layout
//
// Where the studio's elements lie on the screen, as a host sees them: commands
// and input go in as protocol lines, and the scene snapshot's rectangles
// (pixels from the bottom-left) come back as query replies.

constexpr float kScreenW = 1920, kScreenH = 1080;
constexpr float kPixel = 0.01f;  // layout arithmetic in floats

engine::Rect RectOf(const nlohmann::json& r) {
  return {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()};
}
bool OnScreen(const engine::Rect& r) {
  return r.x >= -kPixel && r.y >= -kPixel && r.x + r.width <= kScreenW + kPixel && r.y + r.height <= kScreenH + kPixel;
}
bool OffScreen(const engine::Rect& r) {
  return r.x >= kScreenW - kPixel || r.x + r.width <= kPixel || r.y >= kScreenH - kPixel || r.y + r.height <= kPixel;
}
bool Inside(const engine::Rect& inner, const engine::Rect& outer) {
  return inner.x >= outer.x - kPixel && inner.y >= outer.y - kPixel &&
         inner.x + inner.width <= outer.x + outer.width + kPixel &&
         inner.y + inner.height <= outer.y + outer.height + kPixel;
}
bool Same(const engine::Rect& a, const engine::Rect& b) { return Inside(a, b) && Inside(b, a); }
std::string Show(const engine::Rect& r) { return fmt::format("[{}, {}, {}, {}]", r.x, r.y, r.width, r.height); }

class StudioLayout : public StudioE2E {
 protected:
  void SetUp() override {
    StudioE2E::SetUp();
    in = std::make_unique<app::InboundDispatcher>(*rt);
    in->SetReplySink([this](const std::string& line) { reply = line; });
  }
  void Line(const nlohmann::json& line) {
    ASSERT_EQ(in->Dispatch(line.dump()), app::InboundDispatcher::Outcome::Delivered) << in->error();
  }
  void Command(nlohmann::json item) {
    Line({{"object", "U3dAppInteractive"}, {"method", "GetText"}, {"arg", nlohmann::json{{"Items", {item}}}.dump()}});
  }
  void Touch(const char* phase, engine::Vec2 at) {
    Line({{"input", "touch"}, {"touches", {{{"id", 0}, {"phase", phase}, {"x", at.x}, {"y", at.y}}}}});
  }
  void Click(engine::Vec2 at) {
    Line({{"input", "mouse"}, {"button", 0}, {"down", true}, {"x", at.x}, {"y", at.y}});
    driver->Frame();
    Line({{"input", "mouse"}, {"button", 0}, {"down", false}, {"x", at.x}, {"y", at.y}});
    driver->Frame();
  }
  // The snapshot the host gets for a scene query, of one subtree when named.
  nlohmann::json Scene(const std::string& object = {}) {
    nlohmann::json q = {{"query", "scene"}, {"id", ++queries}};
    if (!object.empty()) q["object"] = object;
    reply.clear();
    EXPECT_EQ(in->Dispatch(q.dump()), app::InboundDispatcher::Outcome::Delivered) << in->error();
    nlohmann::json answer = nlohmann::json::parse(reply, nullptr, false);
    EXPECT_TRUE(answer.contains("scene")) << reply;
    return answer.contains("scene") ? answer["scene"] : nlohmann::json::object();
  }
  static const nlohmann::json* ObjectEntry(const nlohmann::json& scene, const std::string& path) {
    for (const auto& o : scene["objects"])
      if (o["path"] == path) return &o;
    return nullptr;
  }
  static std::optional<engine::Rect> ObjectRect(const nlohmann::json& scene, const std::string& path) {
    const nlohmann::json* o = ObjectEntry(scene, path);
    if (!o || !o->contains("rect")) return std::nullopt;
    return RectOf((*o)["rect"]);
  }
  // Enabled UI entries at or below `path`.
  static std::vector<nlohmann::json> Shown(const nlohmann::json& scene, const std::string& path) {
    std::vector<nlohmann::json> out;
    for (const auto& e : scene["ui"]) {
      const std::string p = e["path"];
      if (e["enabled"] == true && (p == path || p.rfind(path + "/", 0) == 0)) out.push_back(e);
    }
    return out;
  }
  // What of an element shows: its rectangle, cut to its clip when it has one.
  static engine::Rect Visible(const nlohmann::json& entry) {
    engine::Rect r = RectOf(entry["rect"]);
    return entry.contains("clip") ? engine::Intersect(r, RectOf(entry["clip"])) : r;
  }
  static bool HasPicture(const nlohmann::json& entry) {
    return entry.contains("texture") && entry["texture"].is_object() && !entry["texture"]["id"].is_null();
  }

  std::unique_ptr<app::InboundDispatcher> in;
  std::string reply;
  int queries = 0;
  const engine::Vec2 centre{kScreenW / 2, kScreenH / 2};
};

TEST_F(StudioLayout, NothingCoversTheCentreSoADragThereOrbitsAndADoubleTapThereLikes) {
  EnterStudio("1001", "demo-viewer");
  // Nothing that no command asked for is shown over the presenter.
  nlohmann::json scene = Scene();
  for (const auto& e : scene["ui"]) {
    if (e["enabled"] != true || !RectOf(e["rect"]).Contains(centre)) continue;
    EXPECT_NE(e["kind"], "image") << e["path"];
    EXPECT_NE(e["raycastTarget"], true) << e["path"];
  }

  auto* rig = rt->engine().Find("Main Camera")->GetComponent<runtime::CameraController>();
  ASSERT_NE(rig, nullptr);
  const float yawBefore = rig->TargetAngles().y;
  Touch("began", centre);
  driver->Frame();
  EXPECT_TRUE(rig->IsSteering());
  for (int i = 1; i <= 5; ++i) {
    Touch("moved", centre + engine::Vec2(20.0f * i, 0));
    driver->Frame();
  }
  Touch("ended", centre + engine::Vec2(100, 0));
  driver->Seconds(1);
  EXPECT_GT(rig->TargetAngles().y, yawBefore + 10);

  // Two taps 0.2 s apart.
  for (int tap = 0; tap < 2; ++tap) {
    Touch("began", centre);
    driver->Frame();
    Touch("ended", centre);
    driver->Frame();
  }
  ASSERT_TRUE(driver->UntilIo([&] { return RequestsTo(backend::kFabulousSavePath) == 1; }, 100)) << log->Joined();
  EXPECT_TRUE(log->Contains("点赞"));
}

TEST_F(StudioLayout, TheSingleImageShowsAgainAfterAStop) {
  EnterStudio("1001");
  const std::string picture = sim.BaseUrl() + "/files/pictures/single.png";
  auto shownPictures = [&] {
    int n = 0;
    for (const auto& e : Shown(Scene(), "Canvas/ImageControl1")) n += e["kind"] == "image" && HasPicture(e);
    return n;
  };
  auto shownImages = [&] {
    int n = 0;
    for (const auto& e : Shown(Scene(), "Canvas/ImageControl1")) n += e["kind"] == "image";
    return n;
  };
  EXPECT_EQ(shownImages(), 0);  // not before a command asks for it

  Command({{"code", "banner_1"}, {"images", picture}, {"eventType", "play"}});
  ASSERT_TRUE(driver->UntilIo([&] { return shownPictures() == 1; }, 100)) << log->Joined();
  Command({{"code", "banner_1"}, {"images", picture}, {"eventType", "stop"}});
  driver->Seconds(1.2);
  EXPECT_EQ(shownImages(), 0);

  // The next command reaches the single image, and the rest of its list runs.
  log->Clear();
  Line({{"object", "U3dAppInteractive"},
        {"method", "GetText"},
        {"arg", nlohmann::json{{"Items",
                                {{{"code", "banner_1"}, {"images", picture}, {"eventType", "play"}},
                                 {{"code", "marquee_1"}, {"text", "之后"}}}}}
                    .dump()}});
  EXPECT_FALSE(log->Contains("inactive")) << log->Joined();
  EXPECT_EQ(Get<engine::Text>("Canvas/MarqueePanel/MarqueeShowText")->text(), "之后");
  driver->Seconds(1.2);
  ASSERT_TRUE(driver->UntilIo([&] { return shownPictures() == 1; }, 100)) << log->Joined();
}

TEST_F(StudioLayout, TheForwardCarouselPictureCoversTheCarouselsAreaAndIsClippedToIt) {
  EnterStudio("1001");
  const std::string base = sim.BaseUrl() + "/files/pictures/";
  Command({{"code", "banner_1"},
           {"images", base + "one.png," + base + "two.png," + base + "three.png"},
           {"eventType", "play"}});
  const double sent = rt->engine().time().time;
  // The first picture comes forward 4 s after "play", alone for 3 s.
  ASSERT_TRUE(driver->UntilIo([&] { return rt->engine().time().time - sent > 4.5; }, 200));
  const std::string area = "PlayCanvas/ImageRotationChart/RotationChart";
  const nlohmann::json scene = Scene(area);
  std::vector<nlohmann::json> forward;
  for (const auto& e : Shown(scene, area))
    if (e["kind"] == "image") forward.push_back(e);
  ASSERT_EQ(forward.size(), 1u) << scene["ui"].dump();
  EXPECT_TRUE(HasPicture(forward[0]));
  const auto areaRect = ObjectRect(scene, area);
  ASSERT_TRUE(areaRect.has_value());  // an area without a graphic has its rectangle too
  EXPECT_TRUE(Same(*areaRect, engine::Rect{560, 395, 800, 450})) << Show(*areaRect);
  EXPECT_TRUE(Same(RectOf(forward[0]["rect"]), *areaRect))
      << forward[0]["path"] << " at " << Show(RectOf(forward[0]["rect"]));
  ASSERT_TRUE(forward[0].contains("clip"));
  EXPECT_TRUE(Same(RectOf(forward[0]["clip"]), *areaRect));
}

TEST_F(StudioLayout, TheLogoTurnsInPlaceInBothStyles) {
  EnterStudio("1001");
  const engine::Rect rest = *ObjectRect(Scene("Canvas/TV"), "Canvas/TV");
  ASSERT_TRUE(OnScreen(rest)) << Show(rest);
  // The first turn 1 s after the command, the next 5 s later, in the style of then.
  Command({{"code", "tv_1"}, {"animationStyle", "style_1"}, {"intervalTime", "5"}});
  struct Span {
    const char* style;
    double from, to;  // seconds after the command
  };
  const double start = rt->engine().time().time;
  bool turned = false;
  for (const Span& span : {Span{"style_1", 0, 4.5}, Span{"style_2", 4.5, 9.5}}) {
    SCOPED_TRACE(span.style);
    if (std::string(span.style) == "style_2") Command({{"code", "tv_1"}, {"animationStyle", "style_2"}});
    while (rt->engine().time().time - start < span.to) {
      driver->Frame();
      const engine::Rect r = *ObjectRect(Scene("Canvas/TV"), "Canvas/TV");
      ASSERT_TRUE(OnScreen(r)) << Show(r) << " at " << rt->engine().time().time - start << " s";
      // Turning about its centre: the rectangle narrows about the same middle.
      ASSERT_NEAR(r.center().x, rest.center().x, 0.1);
      ASSERT_NEAR(r.center().y, rest.center().y, 0.1);
      turned = turned || r.width < rest.width / 2 || r.height < rest.height / 2;
    }
  }
  EXPECT_TRUE(turned);
}

TEST_F(StudioLayout, TurnsAtAnIntervalUnderTheirLengthEachTurnAWholeTurn) {
  EnterStudio("1001");
  Command({{"code", "tv_1"}, {"animationStyle", "style_1"}, {"intervalTime", "2"}});
  const double start = rt->engine().time().time;
  // Turns begin at 1, 3, 5 and 7 s; after the fourth no style turns any more.
  double turned = 0, last = 0;
  bool stopped = false;
  while (rt->engine().time().time - start < 10.5) {
    driver->Frame();
    if (!stopped && rt->engine().time().time - start > 7.5) {
      Command({{"code", "tv_1"}, {"animationStyle", "none"}});
      stopped = true;
    }
    const nlohmann::json scene = Scene("Canvas/TV");
    const nlohmann::json* tv = ObjectEntry(scene, "Canvas/TV");
    ASSERT_NE(tv, nullptr);
    const double y = (*tv)["rotation"][1].get<double>();
    turned += std::remainder(y - last, 360.0);  // a frame turns it well under half a turn
    last = y;
  }
  EXPECT_NEAR(turned, 4 * 360, 0.5);
  EXPECT_NEAR(std::remainder(last, 360.0), 0, 0.5);  // standing as before the first
}

TEST_F(StudioLayout, HidingTheIconBarTakesEveryIconItMovesOffTheScreen) {
  EnterStudio("1001");
  const char* icons[] = {"Canvas/OutScene",       "Canvas/Uptext",       "Canvas/Downtext",      "Canvas/SendOut",
                         "Canvas/BarrageButtons", "Canvas/CommentEntry", "Canvas/FabulousButton"};
  auto expectEvery = [&](bool (*where)(const engine::Rect&), const char* what) {
    nlohmann::json scene = Scene();
    for (const char* icon : icons) {
      const auto r = ObjectRect(scene, icon);
      ASSERT_TRUE(r.has_value()) << icon;
      EXPECT_TRUE(where(*r)) << icon << " at " << Show(*r) << " is not " << what;
      for (const auto& e : Shown(scene, icon))
        EXPECT_TRUE(where(RectOf(e["rect"]))) << e["path"] << " " << e["type"] << " is not " << what;
    }
  };
  expectEvery(OnScreen, "on the screen");
  const engine::Rect hide = *ObjectRect(Scene(), "Canvas/IconHide");
  Click(hide.center());
  expectEvery(OffScreen, "off the screen");
  Click(ObjectRect(Scene(), "Canvas/IconShow")->center());
  expectEvery(OnScreen, "on the screen");
}

TEST_F(StudioLayout, TheMarqueeShowsOnlyInsideItsPanel) {
  EnterStudio("1001");
  Command(
      {{"code", "marquee_1"},
       {"text",
        "今日要闻：虚拟演播室全新上线，主播与观众实时互动，台标、字幕、时钟与跑马灯一应俱全，敬请关注后续精彩节目"}});
  const std::string panel = "Canvas/MarqueePanel";
  const std::string text = panel + "/MarqueeShowText";
  float firstX = 0;
  for (int frame = 0; frame < 50; ++frame) {
    driver->Frame();
    nlohmann::json scene = Scene(panel);
    const engine::Rect bounds = *ObjectRect(scene, panel);
    const auto shown = Shown(scene, text);
    ASSERT_EQ(shown.size(), 1u);
    const engine::Rect r = RectOf(shown[0]["rect"]);
    ASSERT_GT(r.width, bounds.width);  // wider than its panel, so it scrolls
    if (frame == 0) firstX = r.x;
    const engine::Rect visible = Visible(shown[0]);
    EXPECT_GT(visible.width, 0);
    EXPECT_TRUE(Inside(visible, bounds)) << Show(visible) << " outside " << Show(bounds) << " at frame " << frame;
  }
  EXPECT_LT(RectOf(Shown(Scene(panel), text)[0]["rect"]).x, firstX - 90);  // it went on scrolling
}

// ------------------------------------------------------------------ pictures

// Every button of the studio shows the picture the studio package carries for
// it, at twice its size, the hidden ones (the liked heart, the other barrage
// modes, the share panel) too.
TEST_F(StudioE2E, EveryButtonShowsItsPictureFromTheStudioPackage) {
  EnterStudio("1001");
  const std::pair<const char*, const char*> buttons[] = {
      {"FabulousButton/FabDisplay", "like"},
      {"FabulousButton/FabAppear", "liked"},
      {"CommentEntry/CommentIcon", "comment"},
      {"SendOut", "share"},
      {"SendOut_Bg/WX", "share_wechat"},
      {"SendOut_Bg/QQ", "share_qq"},
      {"SendOut_Bg/PYQ", "share_moments"},
      {"SendOut_Back", "share_close"},
      {"IconHide", "icons_hide"},
      {"IconShow", "icons_show"},
      {"BarrageButtons/BarrageOn", "barrage_off"},
      {"BarrageButtons/BarrageHalf", "barrage_half"},
      {"BarrageButtons/BarrageFullscreen", "barrage_full"},
      {"OutScene", "exit"},
      {"Uptext", "text_up"},
      {"Downtext", "text_down"},
  };
  engine::GameObject* canvas = rt->engine().Find("Canvas");
  ASSERT_NE(canvas, nullptr);
  for (const auto& [path, icon] : buttons) {
    SCOPED_TRACE(path);
    engine::Transform* t = canvas->transform().Find(path);
    ASSERT_NE(t, nullptr);
    auto* image = t->gameObject().GetComponent<engine::Image>();
    ASSERT_TRUE(image && image->sprite) << log->Joined();
    const engine::Texture2D& shown = *image->sprite->texture;
    const auto file = platform::fs::ReadFile(std::string(VSTUDIO_TEST_ART) + "/icons/" + icon + ".png");
    ASSERT_TRUE(file);
    const auto picture = platform::DecodeImage(*file, nullptr);
    ASSERT_TRUE(picture);
    EXPECT_EQ(shown.rgba, picture->rgba);
    const engine::Vec2 size = t->AsRect()->rect().size();
    EXPECT_EQ(engine::Vec2(shown.width, shown.height), size * 2.0f);
  }
  EXPECT_TRUE(log->Texts(platform::LogLevel::Error).empty()) << log->Joined();
}

// The rendered like button: the heart outline, and after a press the red
// heart; nothing else of the button's rectangle stays as it was.
TEST_F(StudioLayout, ThePressedLikeButtonsPictureTurnsFromTheLikeToTheLikedOne) {
  rt->engine().SetScreenSize(1920, 1080);
  EnterStudio("1001", "demo-viewer");
  std::string error;
  auto frames = engine::gfx::FrameRenderer::Open(rt->engine(), {}, &error);
  ASSERT_TRUE(frames) << error;
  auto* fabulous = Get<runtime::Fabulous>("Canvas/FabulousButton");
  ASSERT_TRUE(fabulous && fabulous->FabDisplay && fabulous->FabAppear);
  auto* like = fabulous->FabDisplay->GetComponent<engine::Image>();
  auto* liked = fabulous->FabAppear->GetComponent<engine::Image>();
  ASSERT_TRUE(like->sprite && liked->sprite);
  const engine::Rect button = like->rectTransform()->WorldRect();

  const Frame before = Render(*frames);
  Click(button.center());
  ASSERT_TRUE(driver->UntilIo([&] { return fabulous->FabAppear->activeSelf(); }, 100)) << log->Joined();
  driver->Frame();
  const Frame after = Render(*frames);
  EXPECT_TRUE(Same(liked->rectTransform()->WorldRect(), button));

  struct Case {
    const char* when;
    const Frame* frame;
    const engine::Image* shows;
    const engine::Image* not_;
  };
  for (const Case& c : {Case{"before", &before, like, liked}, Case{"after", &after, liked, like}}) {
    SCOPED_TRACE(c.when);
    const Match shown = PictureMatch(*c.frame, button, *c.shows->sprite->texture, 20);
    ASSERT_GT(shown.samples, 10);
    EXPECT_GE(shown.matching, shown.samples * 9 / 10) << shown.matching << " of " << shown.samples;
    const Match other = PictureMatch(*c.frame, button, *c.not_->sprite->texture, 20);
    EXPECT_LT(other.matching, other.samples / 2) << other.matching << " of " << other.samples;
  }
  int changed = 0, all = 0;
  for (float y = button.y + 1; y < button.y + button.height - 1; ++y)
    for (float x = button.x + 1; x < button.x + button.width - 1; ++x) {
      const std::uint8_t *a = before.At(x, y), *b = after.At(x, y);
      ++all;
      changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30;
    }
  EXPECT_GT(changed, all / 8) << changed << " of " << all;
}

// The broadcast video plays on the set's big screen: the upper half of the
// screen (above the presenter) shows the flat grey of the video's picture
// that its player is at, and a second later another one.
TEST_F(StudioLayout, APlayingVideoShowsItsPicturesOnTheBigScreen) {
  rt->engine().SetScreenSize(1920, 1080);
  EnterStudio("1001");
  std::string error;
  auto frames = engine::gfx::FrameRenderer::Open(rt->engine(), {}, &error);
  ASSERT_TRUE(frames) << error;
  Command({{"code", "video_1"}, {"eventType", "play"}, {"url", sim.BaseUrl() + "/files/videos/first.mp4"}});
  auto* surface = Get<engine::RawImage>("AVProVideo/Surface");
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(driver->UntilIo([&] { return surface->texture != nullptr; }, 600)) << log->Joined();
  auto* camera = engine::Camera::Main(rt->engine());
  ASSERT_NE(camera, nullptr);
  // It lies on the set's screen, just in front of it, and covers it.
  engine::GameObject* set = rt->engine().Find(runtime::kStudioModelObject);
  ASSERT_NE(set, nullptr);
  engine::Transform* screen = set->transform().Find("StudioSet/Screen");
  ASSERT_NE(screen, nullptr);
  const engine::Vec3 offset = surface->transform().position() - screen->position();
  EXPECT_NEAR(offset.x, 0, 0.01f);
  EXPECT_NEAR(offset.y, 0, 0.01f);
  EXPECT_LT(offset.z, 0);  // toward the studio camera
  EXPECT_GT(offset.z, -0.05f);
  EXPECT_GE(surface->rectTransform()->rect().width, 6.4f);

  std::vector<int> greys;
  for (int shot = 0; shot < 2; ++shot) {
    SCOPED_TRACE(shot);
    if (shot > 0) driver->Seconds(1);
    const Frame frame = Render(*frames);
    const engine::Texture2D& picture = *surface->texture;
    ASSERT_FALSE(picture.rgba.empty());
    const int grey = picture.rgba[0];
    EXPECT_NEAR(platform::PatternGrey(platform::PatternIndexOfGrey(grey)), grey, 4);
    const engine::Rect r = surface->rectTransform()->rect();
    const auto toWorld = surface->transform().LocalToWorld();
    int matching = 0, samples = 0;
    for (int i = 1; i < 10; ++i)
      for (int j = 6; j < 10; ++j) {
        const engine::Vec4 local(r.x + r.width * i / 10, r.y + r.height * j / 10, 0, 1);
        const engine::Vec3 p = camera->WorldToScreenPoint(engine::Vec3(toWorld * local));
        const std::uint8_t* got = frame.At(p.x, p.y);
        ++samples;
        matching += std::abs(got[0] - grey) <= 6 && std::abs(got[1] - grey) <= 6 && std::abs(got[2] - grey) <= 6;
      }
    EXPECT_GE(matching, samples * 9 / 10) << matching << " of " << samples << " show grey " << grey;
    greys.push_back(grey);
  }
  EXPECT_NE(greys[0], greys[1]);  // the video plays on
}

}  // namespace
