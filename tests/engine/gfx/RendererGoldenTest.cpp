// Golden pictures of small scenes drawn through the renderer on llvmpipe (see
// GoldenImage.h for the tolerance and for VSTUDIO_UPDATE_GOLDEN=1, which
// rewrites the pictures in golden/).

#include <gtest/gtest.h>

#include <tests/engine/gfx/GfxScenes.h>

#include <engine/gfx/Renderer.h>

namespace {

using namespace engine::gfx;
using gfxtest::Capture;
using gfxtest::Frame;
using gfxtest::MatchesGolden;
using gfxtest::SceneFaults;

// One renderer and one texture serve the whole suite. If opening fails, the stored error is
// reported by SetUp in each test, and the static helpers, which dereference the renderer
// unchecked, are not reached.
class RendererGoldenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    renderer_ = Renderer::Open({gfxtest::kWidth, gfxtest::kHeight}, &error_);
    if (renderer_) quadrants_ = gfxtest::MakeQuadrantsTexture(*renderer_);
  }
  static void TearDownTestSuite() { renderer_.reset(); }
  void SetUp() override { ASSERT_TRUE(renderer_) << error_; }

  // The scene is a plain function that receives the faults to draw with; the default value asks
  // for none, so the golden tests and the fault test share the same drawing code.
  static Frame Draw(void (*scene)(Renderer&, const SceneFaults&), const SceneFaults& faults = {}) {
    return Capture(*renderer_, [&](Renderer& r) { scene(r, faults); });
  }
  // Separate from Draw because this scene also needs the suite's texture, which a scene of Draw's
  // signature has no way to receive.
  static Frame DrawQuads(const SceneFaults& faults = {}) {
    return Capture(*renderer_, [&](Renderer& r) { gfxtest::DrawTexturedQuads(r, quadrants_, faults); });
  }

  static inline std::unique_ptr<Renderer> renderer_;
  static inline std::string error_;
  static inline TextureId quadrants_ = 0;
};

TEST_F(RendererGoldenTest, LitBoxUnderADirectionalAndAColouredPointLight) {
  EXPECT_TRUE(MatchesGolden("lit_box", Draw(gfxtest::DrawLitBox)));
}

TEST_F(RendererGoldenTest, TexturedQuadsKeepTheirPictureUprightTurnedAndTinted) {
  EXPECT_TRUE(MatchesGolden("textured_quads", DrawQuads()));
}

TEST_F(RendererGoldenTest, CjkTextInColourWithEachAlignment) {
  EXPECT_TRUE(MatchesGolden("cjk_text", Draw(gfxtest::DrawCjkText)));
}

TEST_F(RendererGoldenTest, AMaskClipsALongTextAndNestedMasksClipToBoth) {
  EXPECT_TRUE(MatchesGolden("clipped_panel", Draw(gfxtest::DrawClippedPanel)));
}

TEST_F(RendererGoldenTest, AParticleBurstFacesTheCamera) {
  EXPECT_TRUE(MatchesGolden("particle_burst", Draw(gfxtest::DrawParticleBurst)));
}

// The tolerance lets llvmpipe's rounding through, not a fault: each of these
// draws a scene slightly wrong and must not match its picture.
TEST_F(RendererGoldenTest, AWrongTransformColourOrClipFailsTheComparison) {
  // While pictures are rewritten, MatchesGolden answers with a failure without comparing, so the
  // expectations below would hold and prove nothing.
  if (gfxtest::UpdatingGoldens()) GTEST_SKIP() << "the pictures are being rewritten";
  // In a product of transforms the right one applies first: the upside-down case takes y to y -
  // 180 and then to 180 - y, so 30 becomes 150.
  const struct {
    const char* golden;
    Frame frame;
    const char* fault;
  } cases[] = {
      {"textured_quads", DrawQuads({Transform2D::Translation({3, 0})}), "moved 3 pixels"},
      {"textured_quads", DrawQuads({Transform2D::Rotation(4, {160, 90})}), "turned 4 degrees"},
      {"textured_quads", DrawQuads({Transform2D::Scale({1, -1}) * Transform2D::Translation({0, -180})}), "upside down"},
      {"cjk_text", Draw(gfxtest::DrawCjkText, {Transform2D::Translation({0, 2})}), "text 2 pixels up"},
      {"lit_box", Draw(gfxtest::DrawLitBox, {{}, {0.8f, 1, 1, 1}}), "less red"},
      {"clipped_panel", Draw(gfxtest::DrawClippedPanel, {{}, {1, 1, 1, 1}, false}), "no clip"},
  };
  // Passing false leaves no files behind for these expected mismatches. A fault counts as noticed
  // only when more than 1 % of the pixels are off by more than 24 in some channel.
  for (const auto& c : cases) EXPECT_FALSE(MatchesGolden(c.golden, c.frame, false)) << c.fault;
}

}  // namespace
