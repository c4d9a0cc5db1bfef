// The frame renderer on small scenes built through the engine: golden
// pictures of what it draws from objects and components (GoldenImage.h says
// how they are compared and rewritten), and what its textures cost.

#include <gtest/gtest.h>

#include <tests/engine/gfx/GoldenImage.h>
#include <tests/support/EngineHarness.h>
#include <tests/support/TempDir.h>

#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>
#include <engine/core/Input.h>
#include <engine/core/RectTransform.h>
#include <engine/core/SceneManager.h>
#include <engine/gfx/FrameRenderer.h>
#include <engine/media/VideoPlayer.h>
#include <engine/media/VideoWorker.h>
#include <engine/model/ModelMesh.h>
#include <engine/render/Camera.h>
#include <engine/render/Light.h>
#include <engine/render/MeshRenderer.h>
#include <engine/render/ParticleSystem.h>
#include <engine/ui/RectMask2D.h>
#include <engine/ui/Ui.h>

#include <platform/fs/FileSystem.h>
#include <platform/video/PatternVideo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using gfxtest::Frame;
using gfxtest::MatchesGolden;

// Screen size in pixels, shared by the engine, the read-back buffer and the hand-placed
// coordinates. UI centres count y from the bottom while At counts it from the top, so a UI height
// y is sampled at kH - y: a centre of 134 is row 46.
constexpr int kW = 320, kH = 180;

// Red top-left, green top-right, blue bottom-left, white bottom-right, a
// black frame: every flip and turn shows.
std::shared_ptr<engine::Texture2D> Quadrants(int size) {
  auto t = std::make_shared<engine::Texture2D>();
  t->width = t->height = size;
  // Four bytes a pixel, top row first. The cast comes first so that the product is worked out in
  // std::size_t rather than int.
  t->rgba.resize(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      std::uint8_t* p = &t->rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      const bool right = x >= size / 2, bottom = y >= size / 2;
      // The black frame is three pixels wide on every side, so at size 16 the red part covers
      // pixels 3 to 7 each way.
      const bool frame = x < 3 || y < 3 || x >= size - 3 || y >= size - 3;
      // Red lights the top-left and bottom-right quarters, green the right half and blue the
      // bottom half. The three meet only at the bottom right, which makes it white.
      p[0] = frame ? 0 : (!bottom && !right) || (bottom && right) ? 255 : 0;
      p[1] = frame ? 0 : right ? 255 : 0;
      p[2] = frame ? 0 : bottom ? 255 : 0;
      p[3] = 255;
    }
  return t;
}

// Gives each test a fresh engine and one renderer opened on it. The helpers build a scene out of
// objects, Capture advances the engine and draws, and the test then compares pixels or the
// counters Stats returns. SetUp asserts that the renderer opened, and a fatal failure there keeps
// the test body from running with an empty pointer.
class FrameRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the renderer opens, so that from the first frame the screen matches the kW by kH
    // picture Capture reads.
    engine().SetScreenSize(kW, kH);
    std::string error;
    frames = engine::gfx::FrameRenderer::Open(engine(), {}, &error);
    ASSERT_TRUE(frames) << error;
  }

  engine::Engine& engine() { return h.engine(); }

  GameObject* Object(const char* name, Vec3 position, GameObject* parent = nullptr) {
    GameObject* o = engine().CreateObject(name, parent ? &parent->transform() : nullptr);
    o->transform().SetPosition(position);
    return o;
  }
  // The default background comes out as the bytes 20, 23 and 31 (0.08, 0.09 and 0.12 times 255),
  // values that the lit box and model tests look for.
  void MainCamera(Vec3 position, Vec3 target, engine::Color background = {0.08f, 0.09f, 0.12f, 1}) {
    GameObject* o = Object("Main Camera", position);
    o->SetTag("MainCamera");
    // The turn depends on where the object stands, so it comes after Object has set the position.
    o->transform().LookAt(target);
    o->AddComponent<engine::Camera>()->backgroundColor = background;
  }
  GameObject* Canvas() {
    GameObject* o = engine().CreateObject("Canvas", nullptr, true);
    o->AddComponent<engine::Canvas>();
    return o;
  }
  // A rectangle of `size` whose centre lies `centre` pixels from the screen's bottom-left.
  GameObject* Ui(const char* name, GameObject* parent, Vec2 centre, Vec2 size) {
    GameObject* o = engine().CreateObject(name, &parent->transform(), true);
    auto* rt = o->transform().AsRect();
    rt->SetSizeDelta(size);
    // The position is in screen pixels even under a parent: a label inside a row is given the
    // row's own centre, not an offset of zero.
    rt->SetPosition(Vec3(centre, 0));
    return o;
  }
  engine::Text* Label(GameObject* o, const char* text, int size, engine::Color color, engine::TextAnchor anchor) {
    auto* t = o->AddComponent<engine::Text>();
    t->SetText(text);
    t->fontSize = size;
    t->color = color;
    t->alignment = anchor;
    return t;
  }

  // Runs a frame first unless `tick` is off (the frame a test has just run).
  Frame Capture(bool tick = true) {
    // With `tick` off the engine stays where it is, which matters when one more frame would move a
    // video on. Render is still called, so the test's own count of drawn and unchanged frames has
    // to be read before this.
    if (tick) h.driver().Frame();
    frames->Render();
    Frame f{kW, kH, std::vector<std::uint8_t>(static_cast<std::size_t>(kW) * kH * 4)};
    // A failed read leaves the pixels empty instead of passing for a black picture. At must not be
    // called on such a frame.
    if (!frames->ReadPixels(f.rgba.data(), kW, kH, kW * 4)) f.rgba.clear();
    return f;
  }
  // Returns a copy, so a kept value stays a snapshot while later frames move the renderer's own
  // counters on.
  engine::gfx::RenderStats Stats() { return frames->renderer().stats(); }

  // Declared before `frames` so that it is destroyed after it: members go in reverse order, and
  // the renderer was opened on this harness's engine.
  testsupport::EngineHarness h;
  std::unique_ptr<engine::gfx::FrameRenderer> frames;
};

// The pixel at x, y from the top-left.
const std::uint8_t* At(const Frame& f, int x, int y) {
  // Points into the frame's own bytes, so the frame has to outlive the pointer. For x 2, y 2 at
  // width 320 the offset is (2 * 320 + 2) * 4 = 2568.
  return &f.rgba[(static_cast<std::size_t>(y) * f.width + x) * 4];
}

// Builds through components the scene that DrawLitBox draws directly, with the same places,
// colours and roughness, and adds two things that are switched off.
TEST_F(FrameRendererTest, LitBoxUnderADirectionalAndAColouredPointLight) {
  MainCamera({0, 1.6f, -4}, {0, 0, 0});
  GameObject* sun = Object("Sun", {0, 3, 0});
  // The target is the sun's own position plus the direction wanted, so the light shines along
  // (0.5, -1, 0.8) wherever the object stands.
  sun->transform().LookAt(Vec3(0, 3, 0) + Vec3(0.5f, -1.0f, 0.8f));
  sun->AddComponent<engine::Light>()->intensity = 0.9f;
  auto* lamp = Object("Lamp", {-1.4f, 0.6f, -1.2f})->AddComponent<engine::Light>();
  lamp->type = engine::Light::Type::Point;
  lamp->color = {1.0f, 0.25f, 0.1f, 1};
  lamp->intensity = 2;
  lamp->range = 3.5f;
  auto* floor = Object("Floor", {0, -0.55f, 0})->AddComponent<engine::MeshRenderer>();
  floor->transform().SetLocalScale({6, 0.1f, 6});
  floor->baseColor = {0.55f, 0.55f, 0.6f, 1};
  floor->roughness = 0.9f;
  auto* box = Object("Box", {-0.3f, 0, 0})->AddComponent<engine::MeshRenderer>();
  box->transform().SetLocalEulerAngles({0, 35, 0});
  box->baseColor = {0.3f, 0.55f, 0.95f, 1};
  box->roughness = 0.4f;
  auto* ball = Object("Ball", {1.2f, -0.1f, -0.4f})->AddComponent<engine::MeshRenderer>();
  ball->mesh = engine::MeshRenderer::Mesh::Sphere;
  ball->transform().SetLocalScale({0.8f, 0.8f, 0.8f});
  ball->baseColor = {0.95f, 0.85f, 0.4f, 1};
  ball->metallic = 0.2f;
  ball->roughness = 0.3f;
  // Off: neither the light nor the mesh shows.
  auto* off = Object("Off", {0, 0.8f, -1})->AddComponent<engine::Light>();
  off->type = engine::Light::Type::Point;
  off->color = {0, 1, 0, 1};
  off->intensity = 5;
  // Only the component is off here, while Hidden below has its whole object inactive. These are
  // separate ways to switch something off, and the picture covers both.
  off->SetEnabled(false);
  Object("Hidden", {0, 0.5f, -2})->AddComponent<engine::MeshRenderer>()->gameObject().SetActive(false);

  const Frame frame = Capture();
  EXPECT_TRUE(MatchesGolden("engine_lit_box", frame));
  // The point light warms the box's left side; the background is the camera's colour.
  const std::uint8_t* corner = At(frame, 2, 2);
  EXPECT_NEAR(corner[0], 20, 2);
  EXPECT_NEAR(corner[2], 31, 2);
}

TEST_F(FrameRendererTest, UiImagesShowTheirSpriteTurnedScaledAndTheirColourWithoutOne) {
  MainCamera({0, 0, -5}, {0, 0, 0}, {0.2f, 0.2f, 0.22f, 1});
  GameObject* canvas = Canvas();
  // One texture serves four of the images, so what differs between them comes from the sprite, the
  // colour and the transform alone.
  auto picture = Quadrants(64);
  auto* upright = Ui("Upright", canvas, {66, 90}, {100, 100})->AddComponent<engine::Image>();
  upright->sprite = engine::MakeCentredSprite(picture);
  // Turned 30 degrees about its centre and tinted, as the station logo turns.
  auto* turned = Ui("Turned", canvas, {190, 90}, {100, 100})->AddComponent<engine::Image>();
  turned->sprite = engine::MakeCentredSprite(picture);
  turned->color = {1, 1, 0.5f, 1};
  turned->transform().SetLocalEulerAngles({0, 0, 30});
  // The top-left quarter of the picture only (a sprite counts from the bottom-left): red.
  auto quarter = std::make_shared<engine::Sprite>();
  quarter->texture = picture;
  // Counted from the bottom of a 64-pixel picture, y 38 to 58 is rows 6 to 26 from the top, and x
  // also runs 6 to 26. That stays inside the 3-pixel frame and short of the middle at 32, so the
  // part is plain red.
  quarter->x = 6;
  quarter->y = 38;
  quarter->width = 20;
  quarter->height = 20;
  auto* part = Ui("Part", canvas, {286, 134}, {48, 48})->AddComponent<engine::Image>();
  part->sprite = quarter;
  // Half the size by its scale.
  auto* small = Ui("Small", canvas, {286, 70}, {48, 48})->AddComponent<engine::Image>();
  small->sprite = engine::MakeCentredSprite(picture);
  small->transform().SetLocalScale({0.5f, 0.5f, 1});
  // No sprite: its colour, half transparent over the first picture.
  Ui("Bar", canvas, {158, 22}, {300, 20})->AddComponent<engine::Image>()->color = {0.1f, 0.9f, 0.4f, 0.6f};

  const Frame frame = Capture();
  EXPECT_TRUE(MatchesGolden("engine_ui_images", frame));
  // The middle of Part is also checked by value, so a golden picture rewritten with the wrong
  // quarter would still fail here.
  const std::uint8_t* red = At(frame, 286, kH - 134);
  EXPECT_GT(red[0], 230);
  EXPECT_LT(red[1], 20);
}

TEST_F(FrameRendererTest, CjkTextInColourWithEachAlignmentOnItsLaidOutLines) {
  GameObject* canvas = Canvas();
  // The test makes no camera; a backdrop as large as the screen settles the colour behind the
  // text.
  Ui("Backdrop", canvas, {160, 90}, {320, 180})->AddComponent<engine::Image>()->color = {0.05f, 0.07f, 0.2f, 1};
  const struct {
    const char* text;
    engine::TextAnchor anchor;
    engine::Color color;
    float y;
  } lines[] = {
      {"左对齐 Left 文字", engine::TextAnchor::MiddleLeft, {1.0f, 0.85f, 0.2f, 1}, 116},
      {"居中 Center 直播间", engine::TextAnchor::MiddleCenter, {0.3f, 0.95f, 1.0f, 1}, 76},
      {"右对齐 Right 点赞", engine::TextAnchor::MiddleRight, {1.0f, 0.45f, 0.7f, 1}, 36},
  };
  for (const auto& line : lines) {
    // Rows are 36 high and 40 apart, so they do not touch: centres 116, 76 and 36 cover 98 to 134,
    // 58 to 94 and 18 to 54. The faint image makes the box visible, and the label gets the same
    // rectangle, so the alignment can be judged against its edges.
    GameObject* row = Ui("Row", canvas, {160, line.y}, {296, 36});
    row->AddComponent<engine::Image>()->color = {1, 1, 1, 0.12f};
    GameObject* label = Ui("Label", row, {160, line.y}, {296, 36});
    Label(label, line.text, 20, line.color, line.anchor);
  }
  // Two lines, as the text breaks them, from the top-left corner.
  Label(Ui("Two", canvas, {160, 160}, {296, 36}), "第一行 one\n第二行 two", 14, {1, 1, 1, 1},
        engine::TextAnchor::UpperLeft);
  EXPECT_TRUE(MatchesGolden("engine_cjk_text", Capture()));
}

// The panel covers x 60 to 260 and, from the bottom, y 70 to 126. Besides the golden picture, the
// test samples those rows from x 262 on: the backdrop's red is 0.12 * 255, about 31, so a reading
// of 40 or more means that text got out.
TEST_F(FrameRendererTest, AMarqueeIsClippedByItsPanelsMask) {
  GameObject* canvas = Canvas();
  Ui("Backdrop", canvas, {160, 90}, {320, 180})->AddComponent<engine::Image>()->color = {0.12f, 0.1f, 0.1f, 1};
  GameObject* panel = Ui("MarqueePanel", canvas, {160, 98}, {200, 56});
  panel->AddComponent<engine::Image>()->color = {0.25f, 0.28f, 0.35f, 1};
  // The mask is there for the panel's children, the marquee and Tab. Below hangs from the canvas
  // instead and has to show whole.
  panel->AddComponent<engine::RectMask2D>();
  // Scrolled in from the right: it starts inside the panel and runs past it.
  GameObject* marquee = Ui("MarqueeShowText", panel, {420, 98}, {600, 56});
  Label(marquee, "欢迎来到直播间，这是一条很长的跑马灯文字 marquee", 24, {1, 1, 1, 1}, engine::TextAnchor::MiddleLeft);
  // Half in the panel, half out.
  Ui("Tab", panel, {60, 86}, {60, 12})->AddComponent<engine::Image>()->color = {0.9f, 0.2f, 0.2f, 1};
  Label(Ui("Below", canvas, {160, 40}, {200, 40}), "面板之外 outside", 18, {0.9f, 0.9f, 0.5f, 1},
        engine::TextAnchor::MiddleCenter);

  const Frame frame = Capture();
  EXPECT_TRUE(MatchesGolden("engine_marquee", frame));
  // Right of the panel the marquee's line leaves nothing but the backdrop.
  for (int x = 262; x < kW; x += 4)
    for (int y = kH - 126; y < kH - 70; y += 2) ASSERT_LT(At(frame, x, y)[0], 40) << x << ", " << y;
}

TEST_F(FrameRendererTest, AParticleBurstIsDrawnInEachSystemsColourAndSize) {
  MainCamera({0, 0, -6}, {0, 0, 0}, {0.02f, 0.02f, 0.05f, 1});
  auto* core = Object("Core", {0, 0, 0})->AddComponent<engine::MeshRenderer>();
  core->mesh = engine::MeshRenderer::Mesh::Sphere;
  core->baseColor = {0.2f, 0.2f, 0.2f, 1};
  // The scene has no light object, so the emissive colour is what makes the core stand out.
  core->emissive = {0.8f, 0.75f, 0.6f, 1};
  core->transform().SetLocalScale({0.9f, 0.9f, 0.9f});
  const struct {
    engine::Color color;
    float size;
    float x;
  } systems[] = {{{1, 0.55f, 0.15f, 0.9f}, 0.35f, -1.6f}, {{0.35f, 0.8f, 1, 0.9f}, 0.2f, 1.6f}};
  for (const auto& s : systems) {
    auto* p = Object("Burst", {s.x, 0, 0})->AddComponent<engine::ParticleSystem>();
    // The system must not start by itself: the picture should hold just the particles set below,
    // in the same places on each run.
    p->playOnAwake = false;
    p->startColor = s.color;
    p->startSize = s.size;
    // Over a sphere's shell by the golden angle, as a burst a moment after it went off.
    std::vector<engine::Particle> burst(80);
    for (std::size_t i = 0; i < burst.size(); ++i) {
      // The half step puts each particle in the middle of its slice of the sphere. With 80 of them
      // y runs from 0.9875 down to -0.9875, so none sits exactly on a pole, where the ring would
      // shrink to nothing.
      const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(burst.size());
      const float y = 1 - 2 * t, ring = std::sqrt(1 - y * y), angle = 2.39996323f * static_cast<float>(i);
      // A radius of 1.3 around x -1.6 and 1.6 leaves a gap between the two bursts, so their
      // colours and sizes can be told apart.
      burst[i].position = Vec3(ring * std::cos(angle), y, ring * std::sin(angle)) * 1.3f;
      // Equal lifetimes mean that none of the particle's life is spent when it is handed over.
      burst[i].remainingLifetime = burst[i].startLifetime = 10;
    }
    p->SetParticles(burst, static_cast<int>(burst.size()));
  }
  const Frame frame = Capture();
  EXPECT_TRUE(MatchesGolden("engine_particle_burst", frame));
}

TEST_F(FrameRendererTest, ARawImageShowsTheVideoFrameItsPlayerIsAt) {
  testsupport::TempDir dir;
  std::string error;
  auto video = platform::EncodePatternVideo({64, 36, 10, 10}, &error);
  ASSERT_TRUE(video) << error;
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("pattern.mp4"), *video));
  // The background of a 2D studio: a raw image in the world, behind the camera's subject.
  MainCamera({0, 0, -6}, {0, 0, 0}, {0, 0, 0.3f, 1});
  GameObject* background = engine().CreateObject("StudioMp4", nullptr, true);
  background->transform().SetPosition({0, 0, 4});
  background->transform().AsRect()->SetSizeDelta({16, 9});
  auto* backgroundRaw = background->AddComponent<engine::RawImage>();
  background->AddComponent<engine::VideoPlayer>()->OpenMedia(dir.File("pattern.mp4"), true);
  GameObject* canvas = Canvas();
  // This image is 4 pixels larger than the surface on every side, so it shows as a border around
  // the video.
  Ui("Frame", canvas, {160, 90}, {108, 64})->AddComponent<engine::Image>();
  GameObject* screen = Ui("Surface", canvas, {160, 90}, {100, 56});
  auto* raw = screen->AddComponent<engine::RawImage>();
  auto* player = screen->AddComponent<engine::VideoPlayer>();
  player->OpenMedia(dir.File("pattern.mp4"), true);
  player->loop = true;
  // Reads back which pattern picture a raw image holds from the grey of its centre pixel, or gives
  // -1 while the player has not set a texture yet.
  auto shown = [](const engine::RawImage* r) {
    if (!r->texture) return -1;
    const auto& t = *r->texture;
    return platform::PatternIndexOfGrey(t.rgba[(static_cast<std::size_t>(t.height / 2) * t.width + t.width / 2) * 4]);
  };
  // Waiting for the video work before each frame keeps the result from depending on how fast
  // decoding runs. The loop stops at the first frame where the screen shows picture 4 and the
  // background shows any picture, and gives up after 200 rounds.
  for (int i = 0; i < 200 && !(shown(raw) == 4 && shown(backgroundRaw) >= 0); ++i) {
    engine::WaitForVideoWork(5000);
    h.driver().Frame();
  }
  // The loop may also have ended by running out of rounds, so the picture is checked before
  // anything is compared.
  ASSERT_EQ(shown(raw), 4);
  // No tick here: another engine frame could move the player past picture 4.
  const Frame frame = Capture(false);
  EXPECT_TRUE(MatchesGolden("engine_video_frame", frame));
  EXPECT_NEAR(At(frame, 160, 90)[0], platform::PatternGrey(4), 3);
  // The bordered screen covers x 106 to 214, so x 60 looks past it at the raw image in the world.
  const std::uint8_t* behind = At(frame, 60, 90);
  // The two players need not be in step, so the expected grey comes from whatever picture the
  // background holds now.
  EXPECT_NEAR(behind[0], platform::PatternGrey(shown(backgroundRaw)), 3);
  EXPECT_EQ(behind[0], behind[2]);  // grey: the video, not the blue background
}

// A frame whose drawn state is the frame before's is not drawn again, and
// its picture is still that frame's; each kind of visible change draws anew.
TEST_F(FrameRendererTest, AFrameThatChangesNothingIsNotDrawnAndEachVisibleChangeRedraws) {
  MainCamera({0, 1, -5}, {0, 0, 0});
  GameObject* sunObject = Object("Sun", {0, 3, -3});
  sunObject->transform().LookAt({0, 0, 0});
  auto* sun = sunObject->AddComponent<engine::Light>();
  sun->type = engine::Light::Type::Directional;
  auto* box = Object("Box", {0, 0, 0})->AddComponent<engine::MeshRenderer>();
  box->baseColor = {0.8f, 0.4f, 0.2f, 1};
  GameObject* canvas = Canvas();
  engine::Text* text = Label(Ui("Title", canvas, {160, 160}, {300, 30}), "直播 Live", 20, {1, 1, 1, 1},
                             engine::TextAnchor::MiddleCenter);
  auto* screen = Ui("Screen", canvas, {60, 40}, {80, 45})->AddComponent<engine::RawImage>();
  screen->texture = Quadrants(16);
  engine::Camera* camera = engine::Camera::Main(engine());
  ASSERT_NE(camera, nullptr);

  Frame before = Capture();
  // The lambdas capture the scene's pointers by reference and run one after another in the loop
  // below. Changes are not undone, so each round starts from the scene the last one left.
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"a text", [&] { text->SetText("点赞 Like"); }},
      {"a transform",
       [&] {
         box->transform().SetPosition({0.6f, 0, 0});
       }},
      {"a video frame",
       [&] {
         std::fill(screen->texture->rgba.begin(), screen->texture->rgba.end(), std::uint8_t{200});
         // The pixels were overwritten behind the same texture pointer, so the raised version is
         // what marks them as new.
         ++screen->texture->version;
       }},
      {"the camera",
       [&] {
         camera->transform().SetPosition({0.5f, 1, -5});
       }},
      {"a light's colour",
       [&] {
         sun->color = {1, 0.2f, 0.2f, 1};
       }},
      {"the background",
       [&] {
         camera->backgroundColor = {0.3f, 0.1f, 0.1f, 1};
       }},
  };
  for (const auto& c : changes) {
    // Snapshot for the whole round: the quiet frame must leave framesDrawn alone, and the changed
    // one must raise it by exactly one.
    const auto stats = Stats();
    h.driver().Frame();
    EXPECT_FALSE(frames->Render()) << "before " << c.what;
    EXPECT_EQ(Stats().framesDrawn, stats.framesDrawn) << "before " << c.what;
    // Read before Capture(false), which calls Render once more and would count another unchanged
    // frame.
    EXPECT_EQ(Stats().framesUnchanged, stats.framesUnchanged + 1) << "before " << c.what;
    const Frame same = Capture(false);
    EXPECT_EQ(same.rgba, before.rgba) << "before " << c.what;

    c.change();
    h.driver().Frame();
    EXPECT_TRUE(frames->Render()) << c.what;
    EXPECT_EQ(Stats().framesDrawn, stats.framesDrawn + 1) << c.what;
    const Frame after = Capture(false);
    EXPECT_NE(after.rgba, before.rgba) << c.what;
    // The changed picture becomes what the next round's quiet frame must reproduce byte for byte.
    before = after;
  }
}

TEST_F(FrameRendererTest, AHeldButtonTintsItsImageUntilReleased) {
  GameObject* canvas = Canvas();
  GameObject* like = Ui("Like", canvas, {160, 90}, {80, 80});
  like->AddComponent<engine::Image>();
  like->AddComponent<engine::Button>();
  // The image has no sprite or colour set, so its untouched centre is expected to be full white,
  // 255.
  const int before = At(Capture(), 160, 90)[0];
  engine::MouseInput press;
  press.button = 0;
  press.down = true;
  press.hasPosition = true;
  // The centre of both the button and the screen; 90 is the same height counted from the top or
  // the bottom.
  press.position = {160, 90};
  engine().input().Queue(press);
  // The press is only queued above; the engine frame that Capture runs is what takes it in, so the
  // tint shows in this picture.
  const int held = At(Capture(), 160, 90)[0];
  // The same event is reused with only `down` changed, so the release comes at the same button and
  // place.
  press.down = false;
  engine().input().Queue(press);
  const int released = At(Capture(), 160, 90)[0];
  EXPECT_EQ(before, 255);
  EXPECT_NEAR(held, 199, 2);  // the pressed colour, 0.78
  EXPECT_EQ(released, 255);
}

TEST_F(FrameRendererTest, TexturesUploadOnceAgainOnlyWhenTheyChangeAndGoWithTheirPicture) {
  GameObject* canvas = Canvas();
  auto picture = Quadrants(16);
  GameObject* a = Ui("A", canvas, {80, 90}, {64, 64});
  a->AddComponent<engine::Image>()->sprite = engine::MakeCentredSprite(picture);
  auto* raw = Ui("B", canvas, {240, 90}, {64, 64})->AddComponent<engine::RawImage>();
  raw->texture = Quadrants(16);
  Capture();
  // The baseline for the upload counts below: one texture for the sprite's picture and one for the
  // raw image.
  const auto first = Stats();
  EXPECT_EQ(first.textures, 2u);

  Capture();
  EXPECT_EQ(Stats().textureUploads, first.textureUploads) << "nothing changed";

  picture->rgba[0] = 9;
  // Editing the bytes is paired with raising the version, and exactly one further upload is
  // expected, for this texture alone.
  ++picture->version;
  Capture();
  EXPECT_EQ(Stats().textureUploads, first.textureUploads + 1);

  // A stream's next picture goes into the stream's texture.
  raw->texture = Quadrants(16);
  Capture();
  // One more upload but still two textures: the new picture object takes over the raw image's
  // texture instead of adding a third.
  EXPECT_EQ(Stats().textureUploads, first.textureUploads + 2);
  EXPECT_EQ(Stats().textures, 2u);

  engine().Destroy(a);
  // The test's own pointer keeps the picture alive as well as the sprite does, so it has to go too
  // before the texture can be dropped.
  picture.reset();
  Capture();
  EXPECT_EQ(Stats().textures, 1u);
  // The cache on the engine's side has to agree with the renderer's count, or one of them would be
  // holding on to a dead entry.
  EXPECT_EQ(frames->textures().size(), 1u);
}

// The generated presenter, read from a scene file, stands in front of the
// camera; its meshes are uploaded once, again only when a morph weight
// moves, and go with the model's objects.
TEST_F(FrameRendererTest, AModelDrawsWhereItStandsAndUploadsOnlyWhatChanges) {
  auto presenter = platform::fs::ReadFile(std::string(VSTUDIO_TEST_ART) + "/models/presenter.glb");
  ASSERT_TRUE(presenter);
  // The scene names the model as models/presenter.glb, and the file is put under scenes/ to match,
  // so it has to be there before the scene loads.
  ASSERT_TRUE(platform::fs::WriteFile(h.assetsDir() + "/scenes/models/presenter.glb", *presenter));
  h.WriteScene("Stage", R"({"name": "Stage", "objects": [
    {"name": "Host", "components": [{"type": "Model", "model": "models/presenter.glb"}]}]})");
  ASSERT_TRUE(engine().scenes().LoadScene("Stage"));
  const engine::Color background{0.08f, 0.09f, 0.12f, 1};
  MainCamera({0, 1.0f, -3.5f}, {0, 0.9f, 0}, background);

  const Frame f = Capture();
  ASSERT_FALSE(f.rgba.empty());
  auto isBackground = [&](int x, int y) {
    const std::uint8_t* p = At(f, x, y);
    // The background's 20, 23 and 31 with a margin of 2. The bytes are promoted to int before
    // subtracting, so a darker pixel gives a negative difference and does not wrap.
    return std::abs(p[0] - 20) <= 2 && std::abs(p[1] - 23) <= 2 && std::abs(p[2] - 31) <= 2;
  };
  EXPECT_TRUE(isBackground(4, 4));
  EXPECT_TRUE(isBackground(kW - 4, kH / 2));
  int covered = 0;
  // Counts the pixels of column 160 that are not background; more than 36 of the 180 must be
  // covered.
  for (int y = 0; y < kH; ++y) covered += isBackground(kW / 2, y) ? 0 : 1;
  EXPECT_GT(covered, kH / 5) << "the presenter's head and body cross the middle column";

  const std::size_t nodes = frames->models().size();
  const std::uint64_t uploads = frames->models().uploads();
  EXPECT_GT(nodes, 0u);
  Capture();
  EXPECT_EQ(frames->models().uploads(), uploads) << "nothing changed";

  engine::ModelMesh* head = nullptr;
  // The setter's result picks out the mesh that took the weight. Starting from 0 makes the move to
  // 1 a real change, which the upload count below relies on.
  for (auto* m : engine().Find("Host")->GetComponentsInChildren<engine::ModelMesh>())
    if (m->MorphWeight("mouthOpen") == 0 && m->SetMorphWeight("mouthOpen", 1)) head = m;
  ASSERT_NE(head, nullptr);
  Capture();
  // The whole cost of the morph is one upload for each primitive of that mesh; the model's other
  // meshes stay as they were.
  EXPECT_EQ(frames->models().uploads(), uploads + head->primitiveCount());

  engine().Destroy(engine().Find("Host"));
  Capture();
  EXPECT_EQ(frames->models().size(), 0u);
  EXPECT_EQ(Stats().meshes, 3u) << "only the built-in shapes are left";
}

// The driver's threads end with the last renderer: none is left running into
// the process's exit, where they would race the exit's own work.
TEST(FrameRendererThreads, TheDriversThreadsEndWithTheLastRenderer) {
  // On Linux /proc/self/task has one entry for each thread of the process, so counting entries
  // counts threads.
  auto threads = [] {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
  };
  testsupport::EngineHarness h;
  h.engine().SetScreenSize(kW, kH);
  h.engine().CreateObject("Main Camera", nullptr)->AddComponent<engine::Camera>();
  // Taken after the engine is up and before any renderer opens, so the engine's own threads are
  // part of the baseline.
  const int without = threads();
  // The second round shows that renderers can be opened again after the last one closed, and that
  // their threads end again.
  for (int round = 0; round < 2; ++round) {
    std::string error;
    auto first = engine::gfx::FrameRenderer::Open(h.engine(), {}, &error);
    ASSERT_TRUE(first) << error;
    auto second = engine::gfx::FrameRenderer::Open(h.engine(), {}, &error);
    ASSERT_TRUE(second) << error;
    h.driver().Frame();
    EXPECT_TRUE(first->Render());
    EXPECT_TRUE(second->Render());
    second.reset();
    h.driver().Frame();
    // The result is not checked: nothing in the scene has changed, so Render may rightly report
    // that it drew nothing. Reading the pixels below is the proof that the renderer still works.
    first->Render();  // the first one still draws on the display they shared
    std::vector<std::uint8_t> pixel(static_cast<std::size_t>(kW) * kH * 4);
    EXPECT_TRUE(first->ReadPixels(pixel.data(), kW, kH, kW * 4));
    first.reset();
    EXPECT_EQ(threads(), without) << "round " << round;
  }
}

}  // namespace
