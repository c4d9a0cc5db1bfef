/*
 * Calls Mp4Writer directly and judges the result by decoding the finished file. The clips follow
 * one order: Open with the settings from Small, a picture and its share of sound for each number,
 * then Close, and only then is the file read. The picture number sets both the pattern drawn and
 * the time it is shown, so the decoded greys and times reveal a lost or misplaced picture. The
 * other tests cover paths and settings that Open refuses and a file that stops growing midway.
 */
#include <gtest/gtest.h>

#include <platform/fs/FileSystem.h>
#include <platform/video/Mp4Writer.h>
#include <tests/platform/video/FileSizeLimit.h>
#include <tests/platform/video/SyntheticMedia.h>
#include <tests/support/TempDir.h>

#include <algorithm>
#include <string>

#include <sys/stat.h>

namespace {

using platform::Mp4Settings;
using platform::Mp4Writer;

constexpr int kWidth = 160;
constexpr int kHeight = 90;
// At 30 pictures a second each picture comes with 22050 / 30 = 735 samples of sound.
constexpr int kRate = 22050;

// The other settings keep their defaults; the tests count on 30 pictures a second.
Mp4Settings Small(int audioRate = kRate) {
  Mp4Settings s;
  s.width = kWidth;
  s.height = kHeight;
  s.audioRate = audioRate;
  return s;
}

TEST(Mp4Writer, AFileDecodesToItsPicturesInOrderWithItsDurationAndTheIndexFirst) {
  testsupport::TempDir dir;
  const std::string path = dir.File("clip.mp4");
  std::string error;
  auto writer = Mp4Writer::Open(path, Small(), &error);
  ASSERT_TRUE(writer) << error;
  constexpr int kPictures = 45;  // 1.5 s at 30
  for (int n = 0; n < kPictures; ++n) {
    // Rows wider than the picture, as a framebuffer's may be.
    const int stride = kWidth * 4 + 64;
    const auto rgba = testsupport::MovingPattern(kWidth, kHeight, n, stride);
    // The stride must be the one the pattern was built with, here 704 bytes for 640 of pixels;
    // otherwise each row would start at the wrong place.
    ASSERT_TRUE(writer->WriteFrame(rgba.data(), stride, n, &error)) << error;
    ASSERT_TRUE(writer->WriteAudio(testsupport::ToneFor(n, 30, kRate, 10, 10), &error)) << error;
  }
  ASSERT_TRUE(writer->Close(&error)) << error;

  const auto bytes = platform::fs::ReadFile(path).value_or("");
  const auto boxes = testsupport::TopLevelBoxes(bytes);
  // The index box, moov, must precede the media data in mdat. Both are first checked to be
  // present, since a missing one would give the end iterator and make the comparison meaningless.
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  ASSERT_NE(moov, boxes.end());
  ASSERT_NE(mdat, boxes.end());
  EXPECT_LT(moov, mdat) << "players must not need the end of the file to start";

  const auto media = testsupport::DecodeAll(path, kRate);
  EXPECT_EQ(media.error, "");
  EXPECT_NEAR(media.duration, 1.5, 0.04);
  ASSERT_EQ(media.greys.size(), static_cast<std::size_t>(kPictures));
  for (int n = 0; n < kPictures; ++n) {
    EXPECT_NEAR(media.greys[n], platform::PatternGrey(n), 6) << "picture " << n;
    // The number passed to WriteFrame is a position in time: picture 15 is shown at 0.5 s.
    EXPECT_NEAR(media.seconds[n], n / 30.0, 1e-3) << "picture " << n;
  }
  EXPECT_NEAR(static_cast<double>(media.sound.size()) / kRate, 1.5, 0.05);
}

TEST(Mp4Writer, TheSoundTrackHoldsTheToneWhereItWasAndSilenceElsewhere) {
  testsupport::TempDir dir;
  const std::string path = dir.File("tone.mp4");
  std::string error;
  auto writer = Mp4Writer::Open(path, Small(), &error);
  ASSERT_TRUE(writer) << error;
  for (int n = 0; n < 90; ++n) {  // 3 s; the tone from 1 s to 2 s
    const auto rgba = testsupport::MovingPattern(kWidth, kHeight, n);
    // Here the rows have no padding, so the stride is just four bytes a pixel.
    ASSERT_TRUE(writer->WriteFrame(rgba.data(), kWidth * 4, n, &error)) << error;
    ASSERT_TRUE(writer->WriteAudio(testsupport::ToneFor(n, 30, kRate, 1.0, 2.0), &error)) << error;
  }
  ASSERT_TRUE(writer->Close(&error)) << error;
  const auto media = testsupport::DecodeAll(path, kRate);
  ASSERT_EQ(media.error, "");
  ASSERT_NEAR(static_cast<double>(media.sound.size()) / kRate, 3.0, 0.05);
  // 100 ms windows, leaving out the one on each side of an edge (the codec's transients).
  for (int w = 0; w < 30; ++w) {
    const double from = w / 10.0;
    const double rms = testsupport::Rms(media.sound, kRate, from, from + 0.1);
    // The tone fills windows 10 to 19. Those from 11 to 18 must have the level of a sine of
    // amplitude 0.5, about 0.354; those up to 8 and from 21 on must be silent; 9, 10, 19 and 20
    // are not checked.
    if (w >= 11 && w <= 18) {
      EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.05) << "window at " << from << " s";
    } else if (w <= 8 || w >= 21) {
      EXPECT_LT(rms, 0.01) << "window at " << from << " s";
    }
  }
}

TEST(Mp4Writer, APathThatCannotBeWrittenIsRefusedBeforeAnyFrameWithItsReason) {
  testsupport::TempDir dir;
  ASSERT_TRUE(platform::fs::CreateDirectories(dir.File("folder")));
  // A FIFO without a reader blocks an ordinary open for writing, so a hang here would show as a
  // test that does not end.
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {dir.File("missing/clip.mp4"), "it cannot be written (No such file or directory)"},
      {dir.File("folder"), "it cannot be written (Is a directory)"},
      {"/dev/full", "it cannot be written (not a regular file)"},
      // Nobody reads the FIFO: opening it must neither hang nor succeed.
      {dir.File("fifo"), "it cannot be written (not a regular file)"},
      {"", "no path was given"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Mp4Writer::Open(c.path, Small(), &error)) << c.path;
    // The whole message is compared, so the path, the reason and the punctuation are all fixed by
    // this test.
    EXPECT_EQ(error, "The video '" + c.path + "': " + c.reason + ".");
  }
  // Settings it cannot take are refused without touching the path.
  Mp4Settings odd = Small();
  odd.width = 161;
  std::string error;
  EXPECT_FALSE(Mp4Writer::Open(dir.File("odd.mp4"), odd, &error));
  EXPECT_EQ(error,
            "The video '" + dir.File("odd.mp4") + "': its pictures need an even width and height, not 161 x 90.");
  // Shows that the settings are checked before the file is created: a refusal leaves nothing
  // behind.
  EXPECT_FALSE(platform::fs::FileExists(dir.File("odd.mp4")));
}

TEST(Mp4Writer, AFileThatCannotGrowStopsTakingFramesAndClosesPlayable) {
  testsupport::TempDir dir;
  const std::string path = dir.File("full.mp4");
  constexpr rlim_t kLimit = 600 * 1024;
  std::string error;
  int taken = 0;
  std::string failure;
  {
    testsupport::FileSizeLimit limit(kLimit);
    ASSERT_TRUE(limit.ok());
    auto writer = Mp4Writer::Open(path, Small(), &error);
    ASSERT_TRUE(writer) << error;
    // The noisy pictures fill the 600 KiB long before 600 of them. The first refused picture or
    // sound ends the loop, and taken counts only the numbers for which both were accepted.
    for (int n = 0; n < 600 && failure.empty(); ++n) {
      const auto rgba = testsupport::MovingPattern(kWidth, kHeight, n, 0, true);
      if (!writer->WriteFrame(rgba.data(), kWidth * 4, n, &failure)) break;
      if (!writer->WriteAudio(testsupport::ToneFor(n, 30, kRate, 0, 100), &failure)) break;
      ++taken;
    }
    // Later calls are refused with the same reason and no harm.
    std::string again;
    const auto rgba = testsupport::MovingPattern(kWidth, kHeight, 1000);
    EXPECT_FALSE(writer->WriteFrame(rgba.data(), kWidth * 4, 1000, &again));
    // The first failure sticks: the writer repeats its reason instead of trying to write again.
    EXPECT_EQ(again, failure);
    // Close succeeds after the failure and while the limit still holds, so what makes the file
    // playable has to fit within the limit too.
    ASSERT_TRUE(writer->Close(&error)) << error;
  }
  EXPECT_EQ(failure, "The video '" + path + "': the disk has no room for more (File too large).");
  ASSERT_GT(taken, 10);
  // Fewer than 600 proves that the limit was really met.
  ASSERT_LT(taken, 600);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_LE(st.st_size, static_cast<off_t>(kLimit));

  const auto media = testsupport::DecodeAll(path, kRate);
  EXPECT_EQ(media.error, "");
  // The encoder holds back some pictures; those that reached the file play.
  EXPECT_GT(media.greys.size(), static_cast<std::size_t>(taken) / 2);
  // There cannot be more pictures than were accepted, and the loop below shows that those present
  // are the first ones, without a gap.
  EXPECT_LE(media.greys.size(), static_cast<std::size_t>(taken));
  for (std::size_t n = 0; n < media.greys.size(); ++n)
    EXPECT_NEAR(media.greys[n], platform::PatternGrey(static_cast<int>(n)), 12) << "picture " << n;
  // The length follows the pictures that are in the file, not the number accepted: 60 pictures
  // would mean about 2 s.
  EXPECT_NEAR(media.duration, static_cast<double>(media.greys.size()) / 30, 0.2);
}

}  // namespace
