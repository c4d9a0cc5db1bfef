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

TEST(FrameOutput, EveryFrameLeavesInOrderWithItsOwnPictureTheLastOneAndThoseAcrossAResizeIncluded) {
  testsupport::TempDir dir;
  testsupport::EngineHarness h;
  engine::Engine& engine = h.engine();
  engine.SetScreenSize(64, 36);
  engine::GameObject* eye = engine.CreateObject("Main Camera", nullptr);
  eye->SetTag("MainCamera");
  auto* camera = eye->AddComponent<engine::Camera>();

  app::FrameOutputOptions options;
  options.framesDir = dir.File("frames");
  std::string error;
  auto output = app::FrameOutput::Open(engine, options, platform::FramePacing::Paced, &error);
  ASSERT_TRUE(output) << error;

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
