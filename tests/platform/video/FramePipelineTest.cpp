/*
 * Feeds FramePipeline numbered frames and sound as a renderer would, then judges it by its report,
 * its log and the decoded files. Drawn fills one of the pipeline's own buffers with a pattern that
 * depends on the frame number, and Push passes it towards an MP4 or PNG sink. Where sound is used,
 * it is pushed before the picture of the same number. Finish must come before the file is read
 * back, since only then are the queued frames written and the counts final.
 */
#include <gtest/gtest.h>

#include <platform/fs/FileSystem.h>
#include <platform/image/Image.h>
#include <platform/log/Logger.h>
#include <platform/video/FramePipeline.h>
#include <platform/video/FrameSchedule.h>
#include <platform/video/Mp4FrameSink.h>
#include <platform/video/PngFrameSink.h>
#include <tests/platform/video/FileSizeLimit.h>
#include <tests/platform/video/SyntheticMedia.h>
#include <tests/support/Gate.h>
#include <tests/support/TempDir.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using platform::FramePacing;
using platform::FramePipeline;
using platform::FramePush;

// Width and height are even, as the MP4 writer demands. A frame without row padding takes 160 * 90
// * 4 = 57600 bytes.
constexpr int kWidth = 160;
constexpr int kHeight = 90;
constexpr int kRate = 22050;

struct Logged {
  // Members are initialised before the constructor body runs, so lines already exists here
  // although it is declared last.
  Logged() { log.AddSink(lines); }
  int Count(platform::LogLevel level) const { return static_cast<int>(lines->Texts(level).size()); }
  platform::Logger log;
  std::shared_ptr<platform::CaptureSink> lines = std::make_shared<platform::CaptureSink>();
};

// A failed open is recorded with its reason as a test failure, and the empty sink is still
// returned.
std::unique_ptr<platform::FrameSink> Mp4Sink(const std::string& path) {
  platform::Mp4Settings settings;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.audioRate = kRate;
  std::string error;
  auto sink = platform::OpenMp4Sink(path, settings, &error);
  EXPECT_TRUE(sink) << error;
  return sink;
}

// Frame `n` drawn into one of the pipeline's buffers, as a renderer would.
platform::VideoFrame Drawn(FramePipeline& pipeline, int n, bool noise = false) {
  // The buffer holds exactly the rows without padding, which is what the pattern below must fill
  // and what the stride of kWidth * 4 describes.
  auto pixels = pipeline.Buffer(static_cast<std::size_t>(kWidth) * kHeight * 4);
  const auto pattern = testsupport::MovingPattern(kWidth, kHeight, n, 0, noise);
  std::memcpy(pixels->data(), pattern.data(), pattern.size());
  platform::VideoFrame frame;
  // Ownership passes to the frame here, so the copy into pixels has to come first.
  frame.pixels = std::move(pixels);
  frame.width = kWidth;
  frame.height = kHeight;
  frame.stride = kWidth * 4;
  frame.number = n;
  frame.slot = n;
  return frame;
}

// Holds every frame at a gate before the sink behind it takes it: an encoder
// as slow as the test wants.
class GatedSink final : public platform::FrameSink {
 public:
  GatedSink(std::unique_ptr<platform::FrameSink> inner, testsupport::Gate& gate)
      : inner_(std::move(inner)), gate_(gate) {}
  bool Frame(const platform::VideoFrame& frame, std::string* error) override {
    // Only frames wait here. Sound and closing go straight to the inner sink, so the gate counts
    // frames alone.
    gate_.Pass();
    return inner_->Frame(frame, error);
  }
  bool Audio(std::span<const float> samples, std::string* error) override { return inner_->Audio(samples, error); }
  bool Close(std::string* error) override { return inner_->Close(error); }

 private:
  std::unique_ptr<platform::FrameSink> inner_;
  // Held by reference, so the gate must outlive the sink; the test declares it ahead of the
  // pipeline that owns the sink.
  testsupport::Gate& gate_;
};

TEST(FramePipeline, PacedFramesAllReachTheFileInOrderWithTheirSound) {
  testsupport::TempDir dir;
  Logged logged;
  platform::FramePipelineOptions options;
  options.pacing = FramePacing::Paced;
  options.capacity = 2;  // the producer waits often
  constexpr int kFrames = 60;
  platform::FrameReport report;
  {
    FramePipeline pipeline(Mp4Sink(dir.File("paced.mp4")), options, logged.log);
    for (int n = 0; n < kFrames; ++n) {
      pipeline.PushAudio(testsupport::ToneFor(n, 30, kRate, 0.5, 1.5));
      // Paced pushing waits for room instead of dropping, so with a queue of 2 all 60 frames still
      // come back as Queued.
      ASSERT_EQ(pipeline.Push(Drawn(pipeline, n)), FramePush::Queued) << "frame " << n;
    }
    report = pipeline.Finish();
    // Finish is final: a later frame is turned away and does not count in the report.
    EXPECT_EQ(pipeline.Push(Drawn(pipeline, kFrames)), FramePush::Stopped);
  }
  EXPECT_EQ(report.written, kFrames);
  EXPECT_EQ(report.dropped, 0);
  EXPECT_EQ(report.error, "");
  EXPECT_EQ(logged.lines->Joined(), "");
  const auto media = testsupport::DecodeAll(dir.File("paced.mp4"), kRate);
  EXPECT_EQ(media.error, "");
  // 60 frames at 30 a second last 2 s; the allowance is a little over one frame.
  EXPECT_NEAR(media.duration, 2.0, 0.04);
  ASSERT_EQ(media.greys.size(), static_cast<std::size_t>(kFrames));
  for (int n = 0; n < kFrames; ++n) EXPECT_NEAR(media.greys[n], platform::PatternGrey(n), 6) << "picture " << n;
  // The tone runs from 0.5 s to 1.5 s. Both windows keep 0.1 s away from its edges, where lossy
  // sound coding smears the change.
  EXPECT_GT(testsupport::Rms(media.sound, kRate, 0.6, 1.4), 0.3);
  EXPECT_LT(testsupport::Rms(media.sound, kRate, 1.6, 2.0), 0.01);
}

TEST(FramePipeline, InRealTimeAFrameThatFindsTheQueueFullIsDroppedAndCountedWithoutWaiting) {
  testsupport::TempDir dir;
  Logged logged;
  testsupport::Gate gate;
  platform::FramePipelineOptions options;
  options.pacing = FramePacing::Realtime;
  options.capacity = 4;
  FramePipeline pipeline(std::make_unique<GatedSink>(Mp4Sink(dir.File("late.mp4")), gate), options, logged.log);
  ASSERT_EQ(pipeline.Push(Drawn(pipeline, 0)), FramePush::Queued);
  // Without this wait frame 0 might still sit in the queue and take one of its four places, and
  // frame 4 would then be dropped.
  ASSERT_TRUE(gate.WaitUntilHeld(1));  // the encoder holds frame 0; the queue is empty
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(pipeline.Push(Drawn(pipeline, n)), FramePush::Queued) << "frame " << n;
  // Were the producer held here, the gate would never open and the test would not end.
  for (int n = 5; n < 12; ++n) {
    pipeline.PushAudio(testsupport::ToneFor(n, 30, kRate, 0, 0));
    EXPECT_EQ(pipeline.Push(Drawn(pipeline, n)), FramePush::Dropped) << "frame " << n;
  }
  // The count can be read while the pipeline runs: frames 5 to 11 are the seven dropped.
  EXPECT_EQ(pipeline.dropped(), 7);
  // Seven drops give one line, logged at the first, so a slow encoder does not flood the log.
  EXPECT_EQ(
      logged.lines->Texts(platform::LogLevel::Info),
      std::vector<std::string>{"The video encoder falls behind; frames are dropped (the count comes at the end)."});
  // Has to precede Finish, which waits for the queued frames; with the gate shut it would not
  // return.
  gate.Open();
  const auto report = pipeline.Finish();
  // The frame held at the gate plus the four queued. Together with the seven dropped they make the
  // 12 frames of the closing message.
  EXPECT_EQ(report.written, 5);
  EXPECT_EQ(report.dropped, 7);
  EXPECT_EQ(report.error, "");
  EXPECT_TRUE(logged.lines->Contains("The video encoder fell behind and dropped 7 of 12 frames."));
  EXPECT_EQ(logged.Count(platform::LogLevel::Info), 2);
  EXPECT_EQ(testsupport::DecodeAll(dir.File("late.mp4"), 0).greys.size(), 5u);
}

TEST(FramePipeline, AFileThatCannotGrowIsReportedOnceAndTheProducerGoesOn) {
  testsupport::TempDir dir;
  const std::string path = dir.File("full.mp4");
  Logged logged;
  platform::FrameReport report;
  int stoppedAt = -1;
  {
    // 600 KiB is less than eleven raw frames. Declared before the pipeline, the limit is lifted
    // only after the pipeline is gone, so closing the file also happens under it.
    testsupport::FileSizeLimit limit(600 * 1024);
    ASSERT_TRUE(limit.ok());
    FramePipeline pipeline(Mp4Sink(path), {FramePacing::Paced, 4}, logged.log);
    for (int n = 0; n < 600; ++n) {
      pipeline.PushAudio(testsupport::ToneFor(n, 30, kRate, 0, 100));
      // Noise compresses badly, which makes the file reach the limit well within the 600 frames.
      const FramePush push = pipeline.Push(Drawn(pipeline, n, true));
      // The failure reaches the producer as Stopped, and once that has been returned each later
      // push must return it too.
      ASSERT_NE(push, FramePush::Dropped);
      if (push == FramePush::Stopped && stoppedAt < 0) stoppedAt = n;
      if (stoppedAt >= 0) {
        EXPECT_EQ(push, FramePush::Stopped) << "frame " << n;
      }
    }
    EXPECT_TRUE(pipeline.stopped());
    report = pipeline.Finish();
  }
  ASSERT_GT(stoppedAt, 0) << "the file never filled";
  EXPECT_EQ(report.error, "The video '" + path + "': the disk has no room for more (File too large).");
  EXPECT_EQ(logged.lines->Texts(platform::LogLevel::Error), std::vector<std::string>{report.error});
  // Frames are accepted before they are written, so some that were queued when the write failed
  // are not in the count.
  EXPECT_LT(report.written, stoppedAt);
  const auto media = testsupport::DecodeAll(path, kRate);
  EXPECT_EQ(media.error, "");
  EXPECT_GT(media.greys.size(), 10u);
  for (std::size_t n = 0; n < media.greys.size(); ++n)
    EXPECT_NEAR(media.greys[n], platform::PatternGrey(static_cast<int>(n)), 12) << "picture " << n;
}

TEST(FramePipeline, PicturesGoToNumberedPngFilesEveryNthFrame) {
  testsupport::TempDir dir;
  Logged logged;
  std::string error;
  auto sink = platform::OpenPngSink(dir.File("frames"), &error);
  ASSERT_TRUE(sink) << error;
  platform::FrameSchedule every = platform::FrameSchedule::Every(3);
  {
    FramePipeline pipeline(std::move(sink), {FramePacing::Paced, 8, "frame writer"}, logged.log);
    for (int n = 0; n < 10; ++n) {
      // Gives a slot for frames 0, 3, 6 and 9 and nothing for the others, hence the four files
      // reported by Finish.
      const auto slot = every.Take(n, n / 60.0);
      if (!slot) continue;
      // Rows wider than the picture.
      const int stride = kWidth * 4 + 16;
      // The buffer is sized by the stride: 656 bytes a row, 640 of them pixels, makes 59040 for 90
      // rows.
      auto pixels = pipeline.Buffer(static_cast<std::size_t>(stride) * kHeight);
      *pixels = testsupport::MovingPattern(kWidth, kHeight, n, stride);
      ASSERT_EQ(pipeline.Push({std::move(pixels), kWidth, kHeight, stride, n, *slot}), FramePush::Queued);
    }
    EXPECT_EQ(pipeline.Finish().written, 4);
  }
  for (int n = 0; n < 10; ++n) {
    const std::string file = dir.File("frames/" + platform::PngFrameName(n));
    ASSERT_EQ(platform::fs::FileExists(file), n % 3 == 0) << file;
    if (n % 3 != 0) continue;
    auto image = platform::DecodeImage(platform::fs::ReadFile(file).value_or(""), &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, kWidth);
    EXPECT_EQ(image->height, kHeight);
    // PNG keeps pixels exactly, so this is an equality. The expected picture is built without
    // padding, which shows that the 16 extra bytes of each row were left out.
    EXPECT_EQ(image->rgba, testsupport::MovingPattern(kWidth, kHeight, n)) << file;
  }
  EXPECT_EQ(platform::PngFrameName(123), "frame-000123.png");
  EXPECT_EQ(logged.lines->Joined(), "");

  // A folder that cannot be made is refused at once.
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("file"), "x"));
  // "file" is a regular file, so no folder can be made beneath it; the error must name the folder
  // asked for.
  EXPECT_FALSE(platform::OpenPngSink(dir.File("file/frames"), &error));
  EXPECT_NE(error.find(dir.File("file/frames")), std::string::npos) << error;
}

}  // namespace
