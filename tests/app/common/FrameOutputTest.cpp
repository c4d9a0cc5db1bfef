// Rendered frames leave the frame output one frame late (each is read back
// while the next one is drawn): every frame still arrives, in order, with its
// own picture, the last one included, across a change of the screen size.
// The mp4's pictures (converted to YUV by the renderer) decode to what the
// RGBA picture of the same frame shows.

#include <app/common/FrameOutput.h>

#include <tests/support/EngineHarness.h>
#include <tests/support/TempDir.h>

#include <engine/core/GameObject.h>
#include <engine/core/RectTransform.h>
#include <engine/render/Camera.h>
#include <engine/ui/Texture.h>
#include <engine/ui/Ui.h>
#include <platform/fs/FileSystem.h>
#include <platform/image/Image.h>
#include <platform/video/PngFrameSink.h>
#include <platform/video/VideoDecoder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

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

// Colour bars over the top half (white, yellow, cyan, green, magenta, red,
// blue, black), ramps of red across and green down the bottom half: a wrong
// matrix, range, chroma place or row order shows in the bars, rounding and
// banding in the ramps.
std::shared_ptr<engine::Texture2D> BarsAndRamps(int width, int height) {
  static constexpr std::uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                               {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  auto t = std::make_shared<engine::Texture2D>();
  t->width = width;
  t->height = height;
  t->rgba.resize(static_cast<std::size_t>(width) * height * 4);
  const int split = height / 4 * 2;  // even, as the bars' edges: between chroma samples
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &t->rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      if (y < split) {
        const auto* bar = kBars[x / 2 * 2 * 8 / width];
        std::copy(bar, bar + 3, p);
      } else {
        p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
        p[1] = static_cast<std::uint8_t>((y - split) * 255 / (height - split - 1));
        p[2] = 96;
      }
      p[3] = 255;
    }
  return t;
}

// Frames the mp4 alone takes come back from the device as YUV; those the PNG
// files take too come back as RGBA and are converted by the encoder. Either
// way each decoded picture is the frame's RGBA picture, within what 4:2:0
// and x264 at CRF 23 give up: a small mean error per channel and few pixels
// far off (a picture decoded with another matrix than it was encoded with is
// off by 9 on the mean of red and has half its pixels far off). Sides that are not multiples of 4 (and chroma planes of
// odd sides) take the padded rows of the device's planes.
TEST(FrameOutput, TheMp4sPicturesDecodeToTheRgbaPictureOfTheirFrame) {
  for (const auto& [width, height] : {std::pair{320, 180}, std::pair{322, 182}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    testsupport::TempDir dir;
    testsupport::EngineHarness h;
    engine::Engine& engine = h.engine();
    engine.SetScreenSize(width, height);
    engine::GameObject* canvas = engine.CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
    engine::GameObject* screen = engine.CreateObject("Screen", &canvas->transform(), true);
    screen->transform().AsRect()->SetSizeDelta({width, height});
    screen->transform().AsRect()->SetPosition({width / 2.0f, height / 2.0f, 0});
    screen->AddComponent<engine::RawImage>()->texture = BarsAndRamps(width, height);

    app::FrameOutputOptions options;
    options.video = dir.File("bars.mp4");
    options.framesDir = dir.File("frames");
    options.framesEvery = 3;
    std::string error;
    auto output = app::FrameOutput::Open(engine, options, platform::FramePacing::Paced, &error);
    ASSERT_TRUE(output) << error;
    long framed = 0;
    for (int i = 0; i < 12; ++i) {
      h.driver().Frame();
      output->AfterFrame();
      if (engine.time().frameCount % 3 == 0) framed = engine.time().frameCount;
    }
    output->Finish();
    ASSERT_GT(framed, 0);

    auto png = platform::fs::ReadFile(dir.File("frames/" + platform::PngFrameName(framed)));
    ASSERT_TRUE(png);
    auto expected = platform::DecodeImage(*png, &error);
    ASSERT_TRUE(expected) << error;
    auto decoder = platform::VideoDecoder::Open(options.video, {}, &error);
    ASSERT_TRUE(decoder) << error;
    int pictures = 0;
    while (auto picture = decoder->Next(&error)) {
      SCOPED_TRACE("picture " + std::to_string(pictures));
      ++pictures;
      ASSERT_EQ(picture->width, width);
      ASSERT_EQ(picture->height, height);
      double total[3] = {};
      std::size_t far = 0;
      const std::size_t pixels = static_cast<std::size_t>(width) * height;
      for (std::size_t i = 0; i < pixels; ++i) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
          const int d = std::abs(picture->rgba[i * 4 + c] - expected->rgba[i * 4 + c]);
          total[c] += d;
          worst = std::max(worst, d);
        }
        if (worst > 12) ++far;
      }
      for (int c = 0; c < 3; ++c) EXPECT_LT(total[c] / pixels, 2.5) << "channel " << c;
      EXPECT_LT(static_cast<double>(far) / pixels, 0.03);
    }
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_GE(pictures, 5);
  }
}

}  // namespace
