// What the renderer promises besides its pictures: how it opens and fails,
// textures by version, batching and clips, sorting, lights, and text drawn
// where it is measured.

#include <gtest/gtest.h>

#include <engine/gfx/Primitives.h>
#include <engine/gfx/Renderer.h>

#include <platform/font/Font.h>

#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

using namespace engine::gfx;

constexpr int kW = 160, kH = 90;

// Linux lists the files mapped into the process here, so a shared library's path appears once it
// has been loaded. If the list cannot be read the result is empty, which looks the same as nothing
// being mapped.
std::string MappedFiles() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream all;
  all << maps.rdbuf();
  return all.str();
}

TEST(RendererOpenTest, RefusesFramesWithoutPixelsAndDevicesThatAreNotThere) {
  const struct {
    RenderOptions options;
    // Matched as a part of the error. The last message stops before the number of devices, which
    // depends on the machine.
    const char* message;
  } cases[] = {
      {{0, 180}, "A frame of 0 x 180 pixels cannot be drawn."},
      {{320, -1}, "A frame of 320 x -1 pixels cannot be drawn."},
      {{320, 180, 99}, "There is no EGL device 99; there "},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(Renderer::Open(c.options, &error), nullptr);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(RendererOpenTest, PicksAnEglDeviceByIndex) {
  std::string error;
  const int count = Renderer::DeviceCount(&error);
  ASSERT_GE(count, 1) << error;
  int opened = 0;
  for (int device = 0; device < count; ++device) {
    auto renderer = Renderer::Open({64, 32, device}, &error);
    // A listed device may still fail to open, as long as the error names its index; the count
    // after the loop makes sure that at least one did open.
    if (!renderer) {
      EXPECT_NE(error.find("EGL device " + std::to_string(device)), std::string::npos) << error;
      continue;
    }
    ++opened;
    EXPECT_FALSE(renderer->device().renderer.empty());
    EXPECT_EQ(renderer->device().samples, 4);
  }
  EXPECT_GE(opened, 1);
}

// Both run in a fresh process, so nothing of GL is mapped before they begin.
TEST(RendererOpenTest, NothingOfGlIsMappedUntilARendererOpens) {
  // The threadsafe style runs the test binary anew for the child instead of only forking, so
  // libraries loaded by earlier tests are not inherited.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code names the step that failed: 2 for libEGL mapped too early, 3 for a renderer that
  // did not open, 4 for one that opened without libEGL appearing. Only 0 passes.
  EXPECT_EXIT(
      {
        if (MappedFiles().find("libEGL") != std::string::npos) std::_Exit(2);
        std::string error;
        auto renderer = Renderer::Open({32, 32}, &error);
        if (!renderer) std::_Exit(3);
        std::_Exit(MappedFiles().find("libEGL") != std::string::npos ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RendererOpenTest, WithoutAnEglDriverOpeningNamesThePackagesToInstall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The environment is changed inside the child, so the other tests keep theirs. The error goes to
  // stderr because that is the text a death test matches against its pattern.
  EXPECT_EXIT(
      {
        // libglvnd finds no vendor library, as on a machine without Mesa's EGL.
        setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/vendor.json", 1);
        setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent", 1);
        std::string error;
        auto renderer = Renderer::Open({32, 32}, &error);
        std::cerr << error << std::endl;
        std::_Exit(renderer ? 0 : 1);
      },
      ::testing::ExitedWithCode(1), "libegl1, libgles2, libegl-mesa0 and libgl1-mesa-dri.*no EGL display or context");
}

// Renderers kept in statics made before the first renderer opens are
// destroyed at exit after everything the plugin holds in statics of its own;
// the process still ends with its own exit code.
[[noreturn]] void ExitWithRenderersInStatics() {
  static std::unique_ptr<Renderer> kept;
  static std::unique_ptr<Renderer> second;
  std::string error;
  kept = Renderer::Open({32, 32}, &error);
  if (!kept) std::_Exit(3);
  // A second context on the same display and one released before the exit:
  // the display's count stays right and only the last context ends it.
  second = Renderer::Open({16, 16}, &error);
  // The third renderer is a temporary that is destroyed within this condition, so its context ends
  // while the other two are alive.
  if (!second || !Renderer::Open({8, 8}, &error)) std::_Exit(4);
  // Drawing now shows that releasing the temporary did not take the display away from the
  // renderers that remain.
  kept->BeginFrame({1, 0, 0, 1});
  kept->Finish();
  // std::exit runs the destructors of statics, which is the point of the test; std::_Exit, used
  // for the failures above, would skip them.
  std::exit(0);
}

// In a fresh process, so the plugin is loaded only once the statics are there.
TEST(RendererOpenTest, RenderersKeptInStaticsEndWithTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWithRenderersInStatics(), ::testing::ExitedWithCode(0), "");
}

// The tests share one renderer, so textures, meshes and counters carry over from one to the next.
// Tests that check running totals therefore take a value first and compare with it, and release
// what they create.
class RendererTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { renderer_ = Renderer::Open({kW, kH}, &error_); }
  static void TearDownTestSuite() { renderer_.reset(); }
  void SetUp() override { ASSERT_TRUE(renderer_) << error_; }

  static std::vector<std::uint8_t> Read() {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kW) * kH * 4);
    EXPECT_TRUE(renderer_->ReadPixels(rgba.data(), kW, kH, kW * 4));
    return rgba;
  }
  // x, y from the bottom-left, as drawn.
  static std::array<int, 4> Pixel(const std::vector<std::uint8_t>& rgba, int x, int y) {
    // Rows are stored from the top, so y is flipped: y = 0 reads row 89, and (10, 10) starts at
    // byte (79 x 160 + 10) x 4 = 50600.
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(kH - 1 - y) * kW + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  // Stretches the texture over the whole frame with a white tint, so for a texture of one colour
  // the centre pixel is that colour unchanged.
  static std::array<int, 4> DrawTextured(TextureId texture) {
    renderer_->BeginFrame({0, 0, 0, 1});
    renderer_->Begin2D();
    renderer_->DrawQuad({{0, 0, kW, kH}, {}, {1, 1, 1, 1}, texture});
    renderer_->End2D();
    return Pixel(Read(), kW / 2, kH / 2);
  }

  static inline std::unique_ptr<Renderer> renderer_;
  static inline std::string error_;
};

// A whole frame asking for what the one before did is not drawn again; a
// pass without a clear draws over the picture, so it is always drawn.
TEST_F(RendererTest, AFrameIsDrawnAgainOnlyWhenWhatItAsksForDiffers) {
  // Returns what EndFrame answers, which is whether the frame was really drawn. Without `clear`
  // there is no BeginFrame, and the quad lands on the existing picture.
  auto frame = [](float alpha, bool clear) {
    if (clear) renderer_->BeginFrame({0, 0, 0, 1});
    renderer_->Begin2D();
    renderer_->DrawQuad({{0, 0, kW, kH}, {}, {1, 1, 1, alpha}});
    renderer_->End2D();
    return renderer_->EndFrame();
  };
  EXPECT_TRUE(frame(0.25f, true));
  const int once = Pixel(Read(), 10, 10)[0];
  EXPECT_FALSE(frame(0.25f, true));
  EXPECT_FALSE(renderer_->EndFrame());  // nothing begun since
  EXPECT_EQ(Pixel(Read(), 10, 10)[0], once);
  EXPECT_TRUE(frame(0.25f, false));
  const int twice = Pixel(Read(), 10, 10)[0];
  // White at a quarter over black gives about 64, and a second layer adds a quarter of the
  // remaining 191, about 112 in all. The margin of 20 tells that from mere rounding.
  EXPECT_GT(twice, once + 20);
  // The picture is no longer the last whole frame's: the same frame draws again.
  EXPECT_TRUE(frame(0.25f, true));
  EXPECT_EQ(Pixel(Read(), 10, 10)[0], once);
  EXPECT_TRUE(frame(0.5f, true));
  EXPECT_GT(Pixel(Read(), 10, 10)[0], once + 20);
  // A texture that changes under the same id draws again.
  const TextureId texture = renderer_->CreateTexture();
  const std::uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
  ASSERT_TRUE(renderer_->UpdateTexture(texture, 1, {1, 1, 0, red}));
  EXPECT_EQ(DrawTextured(texture)[0], 255);
  ASSERT_TRUE(renderer_->UpdateTexture(texture, 2, {1, 1, 0, green}));
  EXPECT_EQ(DrawTextured(texture)[1], 255);
  renderer_->ReleaseTexture(texture);
}

TEST_F(RendererTest, TexturesUploadOnceUpdateByVersionAndGoWhenReleased) {
  // Uploads and textures are counted from here, since earlier tests have already moved both
  // totals.
  const RenderStats before = renderer_->stats();
  const TextureId id = renderer_->CreateTexture();
  EXPECT_EQ(DrawTextured(id), (std::array<int, 4>{255, 255, 255, 255})) << "no pixels yet: white";
  const std::uint8_t red[] = {255, 0, 0, 255}, green[] = {0, 255, 0, 255};
  ASSERT_TRUE(renderer_->UpdateTexture(id, 1, {1, 1, 0, red}));
  EXPECT_TRUE(renderer_->UpdateTexture(id, 1, {1, 1, 0, green}));  // same version: kept
  // The green pixels were accepted but not uploaded, because the version was unchanged: the
  // version decides, not the content. A caller that alters pixels must raise it.
  EXPECT_EQ(renderer_->stats().textureUploads, before.textureUploads + 1);
  EXPECT_EQ(DrawTextured(id), (std::array<int, 4>{255, 0, 0, 255}));
  ASSERT_TRUE(renderer_->UpdateTexture(id, 2, {1, 1, 0, green}));
  EXPECT_EQ(DrawTextured(id), (std::array<int, 4>{0, 255, 0, 255}));
  // A new size, with rows padded by the caller: 2 x 2 blue pixels, 12-byte rows.
  std::vector<std::uint8_t> padded(24, 7);
  // Each row holds 8 bytes of pixels and 4 of padding filled with 7, so the second row starts at
  // byte 12. An upload that ignored the stride would take the padding for a pixel.
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col)
      std::copy_n(std::array<std::uint8_t, 4>{0, 0, 255, 255}.data(), 4, &padded[row * 12 + col * 4]);
  ASSERT_TRUE(renderer_->UpdateTexture(id, 3, {2, 2, 12, padded.data()}));
  EXPECT_EQ(DrawTextured(id), (std::array<int, 4>{0, 0, 255, 255}));
  // Versions 1, 2 and 3 make three uploads; the repeated version 1 adds none.
  EXPECT_EQ(renderer_->stats().textureUploads, before.textureUploads + 3);
  EXPECT_EQ(renderer_->stats().textures, before.textures + 1);

  // Two pixels need 8 bytes a row, so a stride of 4 is refused, while the 0 used above is accepted
  // for tightly packed rows.
  EXPECT_FALSE(renderer_->UpdateTexture(id, 4, {2, 2, 4, padded.data()})) << "rows shorter than the width";
  renderer_->ReleaseTexture(id);
  EXPECT_EQ(renderer_->stats().textures, before.textures);
  EXPECT_FALSE(renderer_->UpdateTexture(id, 5, {1, 1, 0, red}));
  EXPECT_EQ(DrawTextured(id), (std::array<int, 4>{255, 255, 255, 255})) << "a released texture draws as white";
}

TEST_F(RendererTest, ReadPixelsKeepsTheCallersRowPaddingAndRefusesAnotherSize) {
  renderer_->BeginFrame({0, 0, 1, 1});
  // The pixels take 640 bytes of each 656-byte row, so byte 640 is the first of the padding and
  // byte 656 starts the second row. Index 2 within a pixel is its blue.
  const std::size_t stride = kW * 4 + 16;
  std::vector<std::uint8_t> rgba(stride * kH, 7);
  ASSERT_TRUE(renderer_->ReadPixels(rgba.data(), kW, kH, stride));
  EXPECT_EQ(rgba[2], 255);
  EXPECT_EQ(rgba[kW * 4], 7) << "padding untouched";
  EXPECT_EQ(rgba[stride + 2], 255);
  EXPECT_FALSE(renderer_->ReadPixels(rgba.data(), kW - 1, kH, stride));
  // 636 bytes cannot hold a row of 640, so writing would run from one row into the next.
  EXPECT_FALSE(renderer_->ReadPixels(rgba.data(), kW, kH, kW * 4 - 4));
  EXPECT_FALSE(renderer_->ReadPixels(nullptr, kW, kH, stride));
}

TEST_F(RendererTest, QuadsBatchWhileTextureAndClipStayTheSame) {
  const TextureId other = renderer_->CreateTexture();
  const struct {
    const char* what;
    int quads;
    bool alternateTexture;
    bool clipHalf;
    std::size_t batches;
  } cases[] = {
      {"one flat colour", 200, false, false, 1},
      {"two textures in turn", 10, true, false, 10},
      {"a clip around the second half: upright quads are cut, not scissored", 10, false, true, 1},
  };
  for (const auto& c : cases) {
    renderer_->BeginFrame({0, 0, 0, 1});
    renderer_->Begin2D();
    for (int i = 0; i < c.quads; ++i) {
      if (c.clipHalf && i == c.quads / 2) renderer_->PushClip({0, 0, 80, 90});
      // Texture 0 draws a flat colour. Switching between it and `other` changes the texture at
      // every quad, so 10 quads need 10 batches, whereas 200 quads of one colour fit into one.
      renderer_->DrawQuad({{float(i % 100), 0, 4, 4}, {}, {1, 1, 1, 1}, c.alternateTexture && i % 2 ? other : 0});
    }
    renderer_->End2D();
    EXPECT_EQ(renderer_->stats().batches2D, c.batches) << c.what;
    EXPECT_EQ(renderer_->stats().quads2D, static_cast<std::size_t>(c.quads)) << c.what;
  }
  renderer_->ReleaseTexture(other);

  const std::uint64_t dropped = renderer_->stats().dropped;
  // No pass is open at this point, so both calls have to be counted as dropped and otherwise
  // ignored.
  renderer_->DrawQuad(Quad{});
  renderer_->DrawMesh(renderer_->cube(), {}, Mat4(1));
  EXPECT_EQ(renderer_->stats().dropped, dropped + 2) << "drawing outside a pass";
}

TEST_F(RendererTest, ClipsIntersectAndAnEmptyClipDrawsNothing) {
  renderer_->BeginFrame({0, 0, 0, 1});
  renderer_->Begin2D();
  renderer_->PushClip({10, 10, 60, 60});
  renderer_->PushClip({40, 40, 100, 100});  // leaves 40..70
  renderer_->DrawQuad({{0, 0, kW, kH}, {}, {1, 0, 0, 1}});
  // A turned quad is clipped by the scissor instead.
  renderer_->DrawQuad({{50, 50, 10, 10}, Transform2D::Rotation(45, {55, 55}), {0, 0, 1, 1}});
  // Columns 100 to 110 share nothing with 40 to 70, so the intersection is empty. An empty clip
  // must hide everything rather than count as no clip at all.
  renderer_->PushClip({100, 0, 10, 10});  // outside the clip above: nothing
  renderer_->DrawQuad({{0, 0, kW, kH}, {}, {0, 1, 0, 1}});
  renderer_->PopClip();
  renderer_->PopClip();
  renderer_->PopClip();
  renderer_->End2D();
  const auto rgba = Read();
  const std::array<int, 4> red{255, 0, 0, 255}, black{0, 0, 0, 255};
  EXPECT_EQ(Pixel(rgba, 40, 40), red);
  // The clip runs from 40 up to but not including 70, so 69 is the last red pixel and 70 stays
  // black.
  EXPECT_EQ(Pixel(rgba, 69, 69), red);
  EXPECT_EQ(Pixel(rgba, 39, 50), black);
  EXPECT_EQ(Pixel(rgba, 50, 39), black);
  EXPECT_EQ(Pixel(rgba, 55, 55), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(rgba, 70, 50), black);
  EXPECT_EQ(Pixel(rgba, 20, 20), black);
  // This pixel lies inside the third clip taken alone; green here would mean that a pushed clip
  // replaces the earlier ones instead of narrowing them.
  EXPECT_EQ(Pixel(rgba, 105, 5), black);
}

// Stands at z = -3 with the identity rotation and looks along +z, so a smaller z is nearer to the
// camera.
Camera3D FrontCamera() { return Camera3D::Perspective({0, 0, -3}, Quat(1, 0, 0, 0), 60, float(kW) / kH, 0.3f, 100); }

TEST_F(RendererTest, TransparentMeshesBlendBackToFrontOverTheOpaque) {
  // Submitted near first and before the opaque wall they cover.
  Material nearBlue, farRed, wall;
  nearBlue.baseColor = {0, 0, 1, 0.5f};
  farRed.baseColor = {1, 0, 0, 0.5f};
  // The chain sets unlit on all three materials but transparent only on the blue and the red one;
  // the wall keeps its default.
  nearBlue.unlit = farRed.unlit = wall.unlit = nearBlue.transparent = farRed.transparent = true;
  wall.baseColor = {0, 1, 0, 1};
  renderer_->BeginFrame({0, 0, 0, 1});
  renderer_->Begin3D(FrontCamera(), {});
  renderer_->DrawMesh(renderer_->quad(), nearBlue, glm::translate(Mat4(1), {0, 0, 0}));
  renderer_->DrawMesh(renderer_->quad(), farRed, glm::translate(Mat4(1), {0, 0, 1}));
  renderer_->DrawMesh(renderer_->quad(), wall, glm::scale(glm::translate(Mat4(1), {0, 0, 2}), {10, 10, 1}));
  renderer_->End3D();
  // Blending the nearer quad first would swap red and blue, giving 128, 64, 64.
  const auto centre = Pixel(Read(), kW / 2, kH / 2);
  // Blue over (red over green): 0.5 blue, 0.25 red, 0.25 green.
  EXPECT_NEAR(centre[0], 64, 4);
  EXPECT_NEAR(centre[1], 64, 4);
  EXPECT_NEAR(centre[2], 128, 4);
}

TEST_F(RendererTest, PointAndSpotLightsReachNoFurtherThanTheirRangeAndCone) {
  // A white floor seen from straight above through an orthographic camera.
  const Camera3D above =
      Camera3D::Orthographic({0, 5, 0}, Quat(glm::radians(Vec3(90, 0, 0))), 2, float(kW) / kH, 0.3f, 20);
  Material floor;
  floor.roughness = 1;
  // Scaling applies first, then the move, so the slab is 0.1 thick and its top face lies at y = 0,
  // the height from which the lights' distances below are reckoned.
  const Mat4 floorModel = glm::scale(glm::translate(Mat4(1), {0, -0.05f, 0}), {20, 0.1f, 20});
  auto draw = [&](const Light3D& light) {
    Lighting lighting;
    // With black ambient light, a pixel that the light does not reach is exactly 0, which the
    // checks rely on.
    lighting.ambient = {0, 0, 0, 1};
    lighting.lights = {light};
    renderer_->BeginFrame({0, 0, 0, 1});
    renderer_->Begin3D(above, lighting);
    renderer_->DrawMesh(renderer_->cube(), floor, floorModel);
    renderer_->End3D();
    return Read();
  };
  Light3D point;
  point.kind = LightKind::Point;
  point.position = {0, 0.5f, 0};
  point.range = 1;
  point.color = {1, 0.5f, 0, 1};
  auto lit = draw(point);
  const auto centre = Pixel(lit, kW / 2, kH / 2);
  EXPECT_GT(centre[0], 100);
  EXPECT_NEAR(centre[1] * 2, centre[0], 8) << "the light's colour";
  // From 0.5 above the floor, a range of 1 reaches sqrt(1 - 0.25) = 0.87 units sideways, about 19
  // pixels; 40 pixels is well beyond.
  EXPECT_EQ(Pixel(lit, kW / 2 + 40, kH / 2)[0], 0) << "past the range";
  // Far from the floor's centre, yet on the scaled floor: it lights it there.
  point.position = {3, 0.5f, 0};
  lit = draw(point);
  // Three units to the right are 67.5 pixels, still inside the half width of 80.
  EXPECT_GT(Pixel(lit, kW / 2 + 67, kH / 2)[0], 100) << "near the floor's edge";
  EXPECT_EQ(Pixel(lit, kW / 2, kH / 2)[0], 0);

  Light3D spot;
  spot.kind = LightKind::Spot;
  spot.position = {0, 2, 0};
  spot.direction = {0, -1, 0};
  spot.range = 10;
  spot.spotAngle = 30;
  spot.innerSpotAngle = 20;
  lit = draw(spot);
  EXPECT_GT(Pixel(lit, kW / 2, kH / 2)[0], 150);
  // The cone's edge is tan(15 degrees) * 2 = 0.54 world units out, 22.5 pixels a unit.
  EXPECT_EQ(Pixel(lit, kW / 2 + 16, kH / 2)[0], 0);
  // Six pixels are 0.27 units, about 8 degrees off the axis and within the inner cone's half angle
  // of 10. The 16 pixels above are 0.71 units, nearly 20 degrees, outside the outer half angle of
  // 15.
  EXPECT_GT(Pixel(lit, kW / 2 + 6, kH / 2)[0], 150);
}

TEST_F(RendererTest, MeshesWithNoTrianglesOrStrayIndicesAreRefused) {
  MeshData stray = MakeQuad();
  // The quad's vertices are numbered 0 to 3, so 4 is the first index out of range. CreateMesh
  // answers a refused mesh with id 0.
  stray.indices.back() = 4;
  EXPECT_EQ(renderer_->CreateMesh(stray), 0u);
  EXPECT_EQ(renderer_->CreateMesh({}), 0u);
  const std::size_t meshes = renderer_->stats().meshes;
  const MeshId mesh = renderer_->CreateMesh(MakeCube());
  ASSERT_NE(mesh, 0u);
  EXPECT_EQ(renderer_->stats().meshes, meshes + 1);
  renderer_->ReleaseMesh(mesh);
  // A second release of the same id must not lower the count again, or the total below would fall
  // short of where it began.
  renderer_->ReleaseMesh(mesh);
  renderer_->ReleaseMesh(renderer_->cube());  // the built-in ones stay
  EXPECT_EQ(renderer_->stats().meshes, meshes);
}

// The ink of a drawn line spans what measurement gives it, at each size and alignment.
TEST_F(RendererTest, TextIsDrawnWhereItIsMeasured) {
  auto file = platform::FindCjkFont();
  // A machine without a CJK font fails this test rather than skipping it.
  ASSERT_TRUE(file);
  std::string error;
  auto face = platform::FontFace::Open(*file, &error);
  ASSERT_TRUE(face) << error;
  const char* text = "中文 Text 测";
  for (int size : {12, 18, 24})
    for (HAlign align : {HAlign::Left, HAlign::Center, HAlign::Right}) {
      const Rect rect{8, 20, 144, 50};
      TextBlock block;
      block.text = text;
      block.rect = rect;
      block.fontSize = size;
      block.horizontal = align;
      block.vertical = VAlign::Middle;
      renderer_->BeginFrame({0, 0, 0, 1});
      renderer_->Begin2D();
      renderer_->DrawText(block);
      renderer_->End2D();
      const auto rgba = Read();
      // The bounds start inside out, so the first inked pixel sets all four. If nothing was drawn,
      // right + 1 stays 0 and the width checks fail.
      int left = kW, right = -1, bottom = kH, top = -1;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          if (Pixel(rgba, x, y)[0] > 64) {
            left = std::min(left, x), right = std::max(right, x);
            bottom = std::min(bottom, y), top = std::max(top, y);
          }
      const double advance = face->Advance(text, size);
      // For an advance of 100 in this rectangle, which spans 8 to 152, the line starts at 8, 30 or
      // 52 for left, centre and right.
      const double start = align == HAlign::Left     ? rect.x
                           : align == HAlign::Center ? rect.x + (rect.width - advance) / 2
                                                     : rect.right() - advance;
      const std::string what = std::to_string(size) + " px, alignment " + std::to_string(int(align));
      // Ink need not touch the ends of the advance, because glyphs carry space at their sides. The
      // allowance grows with the size, from 3.2 pixels at 12 to 4.4 at 24.
      EXPECT_NEAR(left, start, 2 + size * 0.1) << what;
      EXPECT_NEAR(right + 1, start + advance, 2 + size * 0.1) << what;
      EXPECT_LE(top - bottom + 1, face->LineHeight(size)) << what;
      // The rectangle's middle is y = 45. The ink may sit a quarter of the font size off it, since
      // what is centred is the line and not the ink of these particular glyphs.
      EXPECT_NEAR((top + bottom + 1) / 2.0, rect.y + rect.height / 2, size * 0.25) << what;
    }
}

TEST(PrimitivesTest, TrianglesFaceOutwardInTheLeftHandedWorld) {
  for (const MeshData& mesh : {MakeCube(), MakeSphere(), MakeQuad()}) {
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
      const MeshVertex& a = mesh.vertices[mesh.indices[i]];
      const MeshVertex& b = mesh.vertices[mesh.indices[i + 1]];
      const MeshVertex& c = mesh.vertices[mesh.indices[i + 2]];
      // The cross product follows the order of the indices. In this convention it has to point
      // into the mesh for a triangle that faces outward, hence the negative dot product below.
      const Vec3 winding = glm::cross(b.position - a.position, c.position - a.position);
      ASSERT_GT(glm::length(winding), 0) << "a degenerate triangle at " << i;
      // The sum of the three vertex normals stands for the outward direction, which also works on
      // the sphere, where they differ from corner to corner.
      EXPECT_LT(glm::dot(winding, a.normal + b.normal + c.normal), 0) << "triangle " << i;
    }
    // Half the diagonal of a unit cube is sqrt(3) / 2 = 0.86603, so the bound lets the cube's
    // corners just through and holds all three meshes within that radius.
    for (const MeshVertex& v : mesh.vertices) EXPECT_LE(glm::length(v.position), 0.8661f);
  }
}

TEST(Transform2DTest, TurnsCounterClockwiseAboutThePivotAndComposesInOrder) {
  const Transform2D turn = Transform2D::Rotation(90, {10, 10});
  // The point lies 10 to the right of the pivot; a quarter turn counter-clockwise puts it 10
  // above, at (10, 20).
  const Vec2 p = turn.Apply({20, 10});
  EXPECT_NEAR(p.x, 10, 1e-4);
  EXPECT_NEAR(p.y, 20, 1e-4);
  // The right factor applies first: (0, 0) moves to (1, 0) and is then doubled to (2, 0). The
  // other order would give (1, 0).
  const Transform2D moveThenScale = Transform2D::Scale({2, 2}) * Transform2D::Translation({1, 0});
  EXPECT_EQ(moveThenScale.Apply({0, 0}), Vec2(2, 0));
}

}  // namespace
