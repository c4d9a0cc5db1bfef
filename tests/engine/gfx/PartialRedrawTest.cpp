// Redrawing only what changed: a renderer that draws the damaged regions of
// each frame shows, frame after frame, the picture of one that draws every
// frame whole; and it draws fewer pixels where the change is small.

#include <gtest/gtest.h>

#include <tests/engine/gfx/GoldenImage.h>
#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>
#include <engine/core/RectTransform.h>
#include <engine/gfx/DamageTracker.h>
#include <engine/gfx/FrameRenderer.h>
#include <engine/render/Camera.h>
#include <engine/render/Light.h>
#include <engine/render/MeshRenderer.h>
#include <engine/render/ParticleSystem.h>
#include <engine/ui/RectMask2D.h>
#include <engine/ui/Ui.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using engine::gfx::DamageTracker;
using engine::gfx::PixelBox;
using engine::gfx::PixelRect;
using gfxtest::Frame;

constexpr int kW = 320, kH = 180;

// Draws squares of 4 x 4 pixels under a blue ramp. At size 32 and shade 220, pixel (0, 0) is (220,
// 40, 0) and pixel (4, 0) is (30, 220, 31). The ramp gives each column its own blue, so a shift by
// a whole period of the squares still shows.
std::shared_ptr<engine::Texture2D> Checker(int size, std::uint8_t shade) {
  auto t = std::make_shared<engine::Texture2D>();
  t->width = t->height = size;
  t->rgba.resize(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      std::uint8_t* p = &t->rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      const bool on = ((x / 4) + (y / 4)) % 2 == 0;
      p[0] = on ? shade : 30;
      p[1] = on ? 40 : shade;
      p[2] = static_cast<std::uint8_t>(x * 255 / size);
      p[3] = 255;
    }
  return t;
}

// The largest difference of any channel of any pixel.
int MaxDifference(const Frame& a, const Frame& b) {
  // 256 is more than two bytes can differ by, so frames of unequal size or without pixels fail
  // whatever bound a test sets.
  if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 256;
  int most = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) most = std::max(most, std::abs(int{a.rgba[i]} - int{b.rgba[i]}));
  return most;
}

// Holds two renderers on one engine: `partial` with the default options and `full` with partial
// redraw turned off. Both draw the same scene state, which makes the second the reference for the
// first.
class PartialRedrawTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so tests may use both renderers without
  // checking them for null.
  void SetUp() override {
    engine().SetScreenSize(kW, kH);
    std::string error;
    partial = engine::gfx::FrameRenderer::Open(engine(), {}, &error);
    ASSERT_TRUE(partial) << error;
    engine::gfx::FrameRenderOptions whole;
    whole.partialRedraw = false;
    full = engine::gfx::FrameRenderer::Open(engine(), whole, &error);
    ASSERT_TRUE(full) << error;
  }

  engine::Engine& engine() { return h.engine(); }
  GameObject* Object(const char* name, Vec3 position) {
    GameObject* o = engine().CreateObject(name, nullptr);
    o->transform().SetPosition(position);
    return o;
  }
  // The parent is dereferenced and must not be null, which is why the canvas, having no parent, is
  // created directly on the engine.
  GameObject* Ui(const char* name, GameObject* parent, Vec2 centre, Vec2 size) {
    GameObject* o = engine().CreateObject(name, &parent->transform(), true);
    o->transform().AsRect()->SetSizeDelta(size);
    o->transform().AsRect()->SetPosition(Vec3(centre, 0));
    return o;
  }
  engine::Text* Label(GameObject* o, const char* text, int size) {
    auto* t = o->AddComponent<engine::Text>();
    t->SetText(text);
    t->fontSize = size;
    t->color = {1, 1, 0.9f, 1};
    t->alignment = engine::TextAnchor::MiddleLeft;
    return t;
  }
  // A failed read comes back as a frame without pixels. MaxDifference turns that into 256 and
  // DifferingShare into 1, so two failed reads cannot pass for equal pictures.
  Frame Read(engine::gfx::FrameRenderer& r) {
    Frame f{kW, kH, std::vector<std::uint8_t>(static_cast<std::size_t>(kW) * kH * 4)};
    if (!r.ReadPixels(f.rgba.data(), kW, kH, kW * 4)) f.rgba.clear();
    return f;
  }

  // Declared before the renderers because members are destroyed in reverse order: the renderers go
  // first, while the engine they were opened on is still there.
  testsupport::EngineHarness h;
  std::unique_ptr<engine::gfx::FrameRenderer> partial, full;
};

// Builds one scene, then applies a list of changes and compares both renderers after each. The
// scene is not reset between steps, so an entry starts from what the earlier ones left behind;
// moving, adding or removing one alters what the later ones test.
TEST_F(PartialRedrawTest, EachPartlyRedrawnFrameIsTheWholeFramesPicture) {
  GameObject* cameraObject = Object("Main Camera", {0, 1, -6});
  cameraObject->SetTag("MainCamera");
  cameraObject->transform().LookAt({0, 0, 0});
  auto* camera = cameraObject->AddComponent<engine::Camera>();
  camera->backgroundColor = {0.08f, 0.09f, 0.12f, 1};
  GameObject* sunObject = Object("Sun", {0, 3, -3});
  sunObject->transform().LookAt({0, 0, 0});
  sunObject->AddComponent<engine::Light>();
  auto* lamp = Object("Lamp", {1.5f, 0.5f, -1})->AddComponent<engine::Light>();
  lamp->type = engine::Light::Type::Point;
  lamp->color = {0.3f, 0.5f, 1, 1};
  lamp->range = 3;
  auto* floor = Object("Floor", {0, -1, 0})->AddComponent<engine::MeshRenderer>();
  floor->transform().SetLocalScale({8, 0.1f, 8});
  floor->baseColor = {0.5f, 0.5f, 0.55f, 1};
  auto* box = Object("Box", {-1.5f, 0, 0})->AddComponent<engine::MeshRenderer>();
  box->baseColor = {0.9f, 0.4f, 0.2f, 1};
  box->transform().SetLocalScale({0.6f, 0.6f, 0.6f});
  // Translucent, in front of where the box goes: the order of blending shows.
  auto* glass = Object("Glass", {0, 0, -1.5f})->AddComponent<engine::MeshRenderer>();
  glass->mesh = engine::MeshRenderer::Mesh::Sphere;
  glass->baseColor = {0.3f, 0.9f, 0.5f, 0.5f};
  glass->transform().SetLocalScale({0.7f, 0.7f, 0.7f});
  // Wide and flat, as a set's screen: the sphere around it would cover most of the picture.
  auto* strip = Object("Strip", {0, 1.6f, 1})->AddComponent<engine::MeshRenderer>();
  strip->transform().SetLocalScale({5, 0.3f, 0.05f});
  strip->baseColor = {0.2f, 0.3f, 0.6f, 1};
  auto* sparks = Object("Sparks", {1.5f, 0.6f, 0})->AddComponent<engine::ParticleSystem>();
  // With automatic playing off, the particles to draw are the ones that burst sets.
  sparks->playOnAwake = false;
  sparks->startColor = {1, 0.8f, 0.3f, 0.9f};
  sparks->startSize = 0.25f;
  // Places 24 particles on a ring of radius 0.5. Steps of 0.26 radians make 24 x 0.26 = 6.24, just
  // short of a full turn of 6.28. The phases used are 0.4 apart, about one and a half steps, so
  // the particles land between their former places; a phase change of 0.26 would put nearly all of
  // them on a neighbour's old spot and change little.
  auto burst = [&](float phase) {
    std::vector<engine::Particle> ps(24);
    for (std::size_t i = 0; i < ps.size(); ++i) {
      const float a = phase + 0.26f * static_cast<float>(i);
      ps[i].position = Vec3(std::cos(a), std::sin(a), 0) * 0.5f;
      ps[i].remainingLifetime = ps[i].startLifetime = 10;
    }
    sparks->SetParticles(ps, static_cast<int>(ps.size()));
  };
  burst(0);

  GameObject* canvas = engine().CreateObject("Canvas", nullptr, true);
  canvas->AddComponent<engine::Canvas>();
  engine::Text* title = Label(Ui("Title", canvas, {90, 160}, {160, 28}), "直播 Live 1", 18);
  auto* moving = Ui("Moving", canvas, {30, 120}, {32, 32})->AddComponent<engine::Image>();
  moving->sprite = engine::MakeCentredSprite(Checker(32, 220));
  auto* logo = Ui("Logo", canvas, {280, 140}, {40, 40})->AddComponent<engine::Image>();
  logo->sprite = engine::MakeCentredSprite(Checker(32, 160));
  logo->color = {1, 1, 1, 0.8f};
  auto* screen = Ui("Screen", canvas, {270, 40}, {64, 36})->AddComponent<engine::RawImage>();
  screen->texture = Checker(16, 90);
  GameObject* panel = Ui("Panel", canvas, {120, 20}, {160, 26});
  panel->AddComponent<engine::Image>()->color = {0.2f, 0.22f, 0.3f, 0.7f};
  panel->AddComponent<engine::RectMask2D>();
  // At 400 wide in a panel of 160 the marquee overhangs its parent, so the panel's mask decides
  // which part shows, and moving the marquee should damage no more than that part.
  GameObject* marquee = Ui("Marquee", panel, {200, 20}, {400, 26});
  Label(marquee, "欢迎来到直播间 a long marquee line", 16);

  int step = 0;
  // `local`: the change is small, so the partial renderer draws under a third
  // of the picture; `scene`: it changes the 3D scene, which is shaded again
  // only then, the rest coming from the scene layer.
  const struct {
    const char* what;
    bool local, scene;
    // Captures the objects by reference and alters them only when the loop calls it, so building
    // the table changes nothing.
    std::function<void()> change;
  } changes[] = {
      {"the first frame", false, true, [] {}},
      {"a text", true, false, [&] { title->SetText("点赞 Like 2"); }},
      {"a moving image", true, false,
       [&] {
         // The move of 14 right and 2 down is shorter than the image's 32, so the old and new
         // places overlap. The old one has to be redrawn too, or a strip of the former picture
         // would stay.
         moving->transform().AsRect()->SetPosition({44, 118, 0});
       }},
      {"a turning image", true, false,
       [&] {
         logo->transform().SetLocalEulerAngles({0, 0, 25});
       }},
      {"a moving mesh", true, true,
       [&] {
         box->transform().SetPosition({-0.9f, 0.1f, 0});
       }},
      {"a mesh passing behind a translucent one", true, true,
       [&] {
         box->transform().SetPosition({0, 0, 0});
       }},
      {"a turning mesh changing colour", true, true,
       [&] {
         box->transform().SetLocalEulerAngles({0, 30, 10});
         box->baseColor = {0.2f, 0.5f, 0.9f, 1};
       }},
      {"particles", true, true, [&] { burst(0.4f); }},
      {"a wide flat mesh changing colour", true, true,
       [&] {
         strip->baseColor = {0.8f, 0.3f, 0.2f, 1};
       }},
      {"a video frame", true, false,
       [&] {
         // The image keeps its place and size, so the new texture and its version are all that
         // tells this frame from the last.
         screen->texture = Checker(16, 250);
         ++screen->texture->version;
       }},
      {"a clipped marquee", true, false,
       [&] {
         marquee->transform().AsRect()->SetPosition({170, 20, 0});
       }},
      {"several at once", true, true,
       [&] {
         // The title sits near the top and the panel at the bottom. One box around both would take
         // well over a third of the picture, so this step stays within its bound only if the
         // damage is kept as separate regions.
         title->SetText("点赞 Like 3");
         marquee->transform().AsRect()->SetPosition({150, 20, 0});
         burst(0.8f);
       }},
      {"an image going away", true, false, [&] { moving->gameObject().SetActive(false); }},
      {"the camera", false, true,
       [&] {
         // Moving the camera shifts the whole projected scene, so no small region could hold the
         // change.
         cameraObject->transform().SetPosition({0.3f, 1, -6});
       }},
      {"a light", false, true, [&] { lamp->intensity = 2; }},
      {"after a whole frame, a text again", true, false, [&] { title->SetText("Live 4"); }},
  };
  for (const auto& c : changes) {
    c.change();
    // The engine advances once per step, before either renderer runs, so both draw the same state;
    // a second advance between the two would let them drift apart.
    h.driver().Frame();
    // The pixel counters add up from frame to frame, so the cost of this step is the difference
    // between two snapshots. drawnShare needs no such subtraction and is read as it stands.
    const auto before = partial->renderer().stats();
    ASSERT_TRUE(partial->Render()) << c.what;
    ASSERT_TRUE(full->Render()) << c.what;
    const auto stats = partial->renderer().stats();
    const Frame a = Read(*partial), b = Read(*full);
    // Both draw on the same rasterizer: the pixels match, not just within the golden tolerance.
    EXPECT_LE(MaxDifference(a, b), 1) << c.what << " (step " << step << ")";
    EXPECT_EQ(gfxtest::DifferingShare(a, b), 0.0) << c.what;
    const std::uint64_t drawn = stats.pixelsDrawn - before.pixelsDrawn;
    const std::uint64_t shaded = stats.scenePixelsDrawn - before.scenePixelsDrawn;
    // A local step may draw fewer than 320 x 180 / 3 = 19200 pixels but has to draw some, since a
    // count of zero would mean that the change was missed. The picture comparison above shows the
    // result is right; these bounds show it was reached cheaply.
    if (c.local) {
      EXPECT_LT(stats.drawnShare, 0.34) << c.what;
      EXPECT_GT(drawn, 0u) << c.what;
      EXPECT_LT(drawn, static_cast<std::uint64_t>(kW) * kH / 3) << c.what;
      if (c.scene) {
        EXPECT_GT(shaded, 0u) << c.what;
        EXPECT_LE(shaded, drawn) << c.what;
      } else {
        // The rest comes from the layer: the scene is shaded again only where
        // it changed by itself, a particle-sized box or two between the frames.
        EXPECT_LE(shaded, static_cast<std::uint64_t>(kW) * kH / 200) << c.what;
        // The bound above allows 57600 / 200 = 288 shaded pixels. This one ties shading to the
        // step's own size as well: with 1000 pixels drawn, at most 249 may be shaded.
        EXPECT_LT(shaded * 4, drawn) << c.what;
      }
    } else {
      EXPECT_EQ(stats.drawnShare, 1.0) << c.what;
      EXPECT_EQ(drawn, static_cast<std::uint64_t>(kW) * kH) << c.what;
      // In a whole frame the scene layer is of no use, so as many scene pixels are shaded as are
      // drawn.
      EXPECT_EQ(shaded, drawn) << c.what;
    }
    // The reference has to stay independent of damage tracking; if it took the partial path too,
    // both pictures could share one mistake and still agree.
    EXPECT_EQ(full->renderer().stats().drawnShare, 1.0) << c.what;
    ++step;
  }
}

// The damage of one frame against the one before, on items given by hand:
// what is asked is a region covering each change, and no more than needed.
TEST(DamageTrackerTest, DamagesWhatCameWentOrChangedPlacesAndTheWholeWhenTheLayoutChanges) {
  // The key stands for what an item looks like and the corners for where it is. A new key at the
  // same corners therefore counts as a change.
  struct Item {
    std::uint64_t key;
    float x0, y0, x1, y1;
  };
  // Items 1 and 2 overlap in the square from 15 to 20, and item 3 lies apart. Swapping the first
  // two can thus alter only that square, and item 3 should not be damaged by what happens to them.
  const std::vector<Item> base{{1, 10, 10, 20, 20}, {2, 15, 15, 30, 30}, {3, 100, 50, 120, 60}};
  const struct {
    const char* what;
    std::vector<Item> next;
    // The first frame is begun with layout 7, so 8 stands for a changed layout even though the
    // items are the same.
    std::uint64_t layout;
    std::vector<PixelBox> covered;  // each must lie inside the regions
    double maxShare;                // of the 200 x 100 picture
  } cases[] = {
      {"the same items", base, 7, {}, 0},
      {"an item gone", {base[0], base[2]}, 7, {{13, 13, 32, 32}}, 0.05},
      {"an item come", {base[0], base[1], base[2], {4, 150, 80, 160, 90}}, 7, {{148, 78, 162, 92}}, 0.05},
      {"an item changed", {base[0], {5, 15, 15, 30, 30}, base[2]}, 7, {{13, 13, 32, 32}}, 0.05},
      {"two overlapping items swapped", {base[1], base[0], base[2]}, 7, {{15, 15, 20, 20}}, 0.05},
      {"the layout changed", base, 8, {{0, 0, 200, 100}}, 1},
      {"most of the picture changed", {base[0], base[1], base[2], {9, 0, 0, 150, 90}}, 7, {{0, 0, 152, 92}}, 1},
  };
  // Each case gets a tracker of its own and feeds it two frames, each as Begin, the items in
  // drawing order, then End. For the item gone, the box from 15 to 30 has to be covered with a
  // margin of 2, from 13 to 32: 19 x 19 = 361 pixels, within the 0.05 x 20000 = 1000 allowed.
  // Unchanged items have a bound of 0, so their regions may have no area at all.
  for (const auto& c : cases) {
    DamageTracker tracker;
    tracker.Begin(200, 100, 7);
    for (const Item& i : base) tracker.Add(i.key, i.x0, i.y0, i.x1, i.y1);
    const std::vector<PixelRect> first = tracker.End();
    ASSERT_EQ(first, (std::vector<PixelRect>{{0, 0, 200, 100}})) << "the first frame is drawn whole";
    tracker.Begin(200, 100, c.layout);
    for (const Item& i : c.next) tracker.Add(i.key, i.x0, i.y0, i.x1, i.y1);
    const std::vector<PixelRect> regions = tracker.End();
    EXPECT_LE(regions.size(), DamageTracker::kMaxRegions) << c.what;
    // Overlapping regions count twice here, as their pixels would be drawn twice, so the bound
    // also limits overlap.
    std::int64_t area = 0;
    for (const PixelRect& r : regions) area += std::int64_t{r.width} * r.height;
    EXPECT_LE(static_cast<double>(area), c.maxShare * 200 * 100) << c.what;
    for (const PixelBox& want : c.covered)
      for (int y = want.y0; y < want.y1; ++y)
        for (int x = want.x0; x < want.x1; ++x) {
          // Regions are half open: with x = 13 and width 19, column 31 is inside and 32 is not.
          const bool in = std::any_of(regions.begin(), regions.end(), [&](const PixelRect& r) {
            return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
          });
          // Asserting stops at the first uncovered pixel; an expectation could report thousands
          // for one missing region.
          ASSERT_TRUE(in) << c.what << ": " << x << ", " << y;
        }
  }
}

// Strides of 37 and 53, wrapped at 1800 and 1000, scatter the boxes without a random source, so a
// failure repeats. Each box has to lie whole inside a single merged box, which is stricter than
// being covered by several together.
TEST(DamageTrackerTest, ManyScatteredBoxesMergeIntoFewThatCoverThemAll) {
  std::vector<PixelBox> boxes;
  for (int i = 0; i < 300; ++i) {
    const int x = (i * 37) % 1800, y = (i * 53) % 1000;
    boxes.push_back({x, y, x + 8 + i % 20, y + 12});
  }
  const std::vector<PixelBox> merged = engine::gfx::MergeBoxes(boxes, 6);
  EXPECT_LE(merged.size(), 6u);
  for (const PixelBox& b : boxes)
    EXPECT_TRUE(
        std::any_of(merged.begin(), merged.end(),
                    [&](const PixelBox& m) { return m.x0 <= b.x0 && m.y0 <= b.y0 && m.x1 >= b.x1 && m.y1 >= b.y1; }))
        << b.x0 << ", " << b.y0;
  // A line of glyphs becomes one box about the size of the line.
  std::vector<PixelBox> line;
  // The glyph boxes are 11 wide and 12 apart, leaving gaps of one pixel. Six boxes would be
  // allowed, yet one is expected, so merging must not stop as soon as the limit is met. The last
  // box ends at 100 + 468 + 11 = 579.
  for (int i = 0; i < 40; ++i) line.push_back({100 + i * 12, 500, 100 + i * 12 + 11, 520});
  const std::vector<PixelBox> one = engine::gfx::MergeBoxes(line, 6);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (PixelBox{100, 500, 100 + 39 * 12 + 11, 520}));
}

}  // namespace
