// Rendered frames leave the frame output one frame late (each is read back
// while the next one is drawn): every frame still arrives, in order, with its
// own picture, the last one included, across a change of the screen size.

#include <app/common/FrameOutput.h>

#include <tests/support/EngineHarness.h>
#include <tests/support/TempDir.h>

#include <engine/core/GameObject.h>
#include <engine/render/Camera.h>
#include <platform/fs/FileSystem.h>
#include <platform/image/Image.h>
#include <platform/video/PngFrameSink.h>

#include <gtest/gtest.h>

namespace {

// A different clear colour for each frame, so each file tells which frame drew it.
std::uint8_t RedOf(long frame) { return static_cast<std::uint8_t>(frame * 20); }

// A camera alone, its frames written as PNG files, paced.
struct PngRun {
  testsupport::TempDir dir;
  testsupport::EngineHarness h;
  engine::Camera* camera = nullptr;
  std::unique_ptr<app::FrameOutput> output;
  std::string error;

  PngRun() {
    h.engine().SetScreenSize(64, 36);
    engine::GameObject* eye = h.engine().CreateObject("Main Camera", nullptr);
    eye->SetTag("MainCamera");
    camera = eye->AddComponent<engine::Camera>();
    app::FrameOutputOptions options;
    options.framesDir = dir.File("frames");
    output = app::FrameOutput::Open(h.engine(), options, platform::FramePacing::Paced, &error);
  }
};

TEST(FrameOutput, EveryFrameLeavesInOrderWithItsOwnPictureTheLastOneAndThoseAcrossAResizeIncluded) {
  PngRun run;
  ASSERT_TRUE(run.output) << run.error;
  auto& [dir, h, camera, output, error] = run;
  engine::Engine& engine = h.engine();

  struct Drawn {
    long frame;
    int width, height;
  };
  std::vector<Drawn> drawn;
  for (int i = 0; i < 9; ++i) {
    if (i == 6) engine.SetScreenSize(32, 18);
    h.driver().Frame();
    const long frame = engine.time().frameCount;
    camera->backgroundColor = {RedOf(frame) / 255.0f, 0, 0, 1};
    output->AfterFrame();
    drawn.push_back({frame, engine.screenWidth(), engine.screenHeight()});
  }
  output->Finish();

  for (const Drawn& d : drawn) {
    SCOPED_TRACE("frame " + std::to_string(d.frame));
    auto png = platform::fs::ReadFile(dir.File("frames/" + platform::PngFrameName(d.frame)));
    ASSERT_TRUE(png);
    auto image = platform::DecodeImage(*png, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, d.width);
    EXPECT_EQ(image->height, d.height);
    EXPECT_NEAR(image->rgba[0], RedOf(d.frame), 1);
  }
  EXPECT_TRUE(h.log().ContainsSubstring("Rendered 9 frames into the pictures")) << h.log().Joined();
}

// Frames that change nothing are not drawn nor read back, yet each leaves
// with the picture it shows: right after a frame drawn (still being read) and
// later, and the files of the changed frames between them show their own.
TEST(FrameOutput, AFrameThatChangesNothingLeavesWithThePictureBeforeAndIsNotDrawn) {
  PngRun run;
  ASSERT_TRUE(run.output) << run.error;
  auto& [dir, h, camera, output, error] = run;
  engine::Engine& engine = h.engine();

  std::vector<std::pair<long, long>> shows;  // frame, the frame whose colour it shows
  long coloured = 0;
  for (int i = 0; i < 12; ++i) {
    h.driver().Frame();
    const long frame = engine.time().frameCount;
    if (i % 4 == 0) coloured = frame;
    camera->backgroundColor = {RedOf(coloured) / 255.0f, 0, 0, 1};
    output->AfterFrame();
    shows.emplace_back(frame, coloured);
  }
  output->Finish();
  EXPECT_EQ(output->renderStats().framesDrawn, 3u);
  EXPECT_EQ(output->renderStats().framesUnchanged, 9u);
  EXPECT_EQ(output->renderStats().reads, 3u);

  for (const auto& [frame, shown] : shows) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    auto png = platform::fs::ReadFile(dir.File("frames/" + platform::PngFrameName(frame)));
    ASSERT_TRUE(png);
    auto image = platform::DecodeImage(*png, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_NEAR(image->rgba[0], RedOf(shown), 1);
  }
  EXPECT_TRUE(h.log().ContainsSubstring("Rendered 12 frames into the pictures")) << h.log().Joined();
}

TEST(FrameOutput, TellsOfTheFramesThatGoOutOnly) {
  testsupport::TempDir dir;
  testsupport::EngineHarness h;
  h.engine().SetScreenSize(16, 16);
  app::FrameOutputOptions options;
  options.framesDir = dir.File("frames");
  options.framesEvery = 2;
  std::string error;
  auto output = app::FrameOutput::Open(h.engine(), options, platform::FramePacing::Paced, &error);
  ASSERT_TRUE(output) << error;
  std::vector<std::int64_t> told;
  output->onFrameTaken = [&](std::int64_t frame, double) { told.push_back(frame); };
  for (int i = 0; i < 6; ++i) {
    h.driver().Frame();
    output->AfterFrame();
    output->AfterFrame();  // the same frame again goes out once
  }
  output->Finish();
  EXPECT_EQ(told, (std::vector<std::int64_t>{2, 4, 6}));
}

}  // namespace
