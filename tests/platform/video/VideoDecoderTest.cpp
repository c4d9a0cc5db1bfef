/*
 * Small pattern videos are encoded on the spot, written to a temporary folder or served by the
 * backend simulator, and opened again with VideoDecoder. The tests compare picture order, times,
 * greys and sound with what was encoded, since picture n carries the grey PatternGrey(n). The rest
 * feed in damaged, oversized or hand-written files, playlists and stalled transfers, and check
 * that opening fails with a reason or that no picture comes out.
 */
#include <gtest/gtest.h>

#include <platform/fs/FileSystem.h>
#include <platform/video/PatternVideo.h>
#include <platform/video/VideoDecoder.h>
#include <tests/support/BackendFixture.h>
#include <tests/support/TempDir.h>

#include <atomic>
#include <cstdint>
#include <string>

#include <sys/resource.h>

namespace {

using platform::VideoDecoder;
using platform::VideoLocation;

// Encodes `pictures` frames of 64 x 36 as MP4 bytes. A failed encoding marks the test as failed
// but still returns an empty string, so the caller runs on and may report follow-up failures of
// its own.
std::string Pattern(int pictures, int fps = 10) {
  std::string error;
  auto bytes = platform::EncodePatternVideo({64, 36, fps, pictures}, &error);
  EXPECT_TRUE(bytes) << error;
  return bytes.value_or("");
}

// Grey level at the centre of a picture.
int CentreGrey(const platform::VideoPicture& p) {
  // Rows are packed without padding at four bytes a pixel. For 64 x 36 the index is (18 * 64 + 32)
  // * 4 = 4736, the first channel of the middle pixel, which is enough because the picture is
  // grey.
  const std::size_t at = (static_cast<std::size_t>(p.height / 2) * p.width + p.width / 2) * 4;
  return p.rgba[at];
}

// A path counts as a file only when it is absolute, and a colon later in it does not turn its
// start into a scheme. Web schemes match in either case but must match whole, so "httpx" is
// refused along with other protocols, relative paths and the empty string.
TEST(VideoLocation, KindsOfLocation) {
  struct Case {
    const char* location;
    VideoLocation kind;
  };
  const Case cases[] = {
      {"/data/studio.mp4", VideoLocation::File},
      {"/a:b/c.mp4", VideoLocation::File},
      {"http://host/v.mp4", VideoLocation::Web},
      {"HTTPS://host/v.mp4", VideoLocation::Web},
      {"pipe:0", VideoLocation::Refused},
      {"file:/etc/passwd", VideoLocation::Refused},
      {"relative/v.mp4", VideoLocation::Refused},
      {"ftp://host/v.mp4", VideoLocation::Refused},
      {"", VideoLocation::Refused},
      {"httpx://host/v.mp4", VideoLocation::Refused},
      {"concat:/a.mp4|/b.mp4", VideoLocation::Refused},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ClassifyVideoLocation(c.location), c.kind) << c.location;
}

// Decodes the same file twice to show that Rewind restores both the pictures and their clock: n
// restarts at 0 in each pass, and the first picture must again be at 0 seconds.
TEST(VideoDecoder, DecodesEveryPictureInOrderWithItsTime) {
  testsupport::TempDir dir;
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("v.mp4"), Pattern(12)));
  std::string error;
  auto decoder = VideoDecoder::Open(dir.File("v.mp4"), {}, &error);
  ASSERT_TRUE(decoder) << error;
  EXPECT_EQ(decoder->width(), 64);
  EXPECT_EQ(decoder->height(), 36);
  // Twelve pictures at 10 a second last 1.2 s. The tolerance of 0.05 s is half a picture, so one
  // picture too many or too few would fail.
  EXPECT_NEAR(decoder->duration(), 1.2, 0.05);
  EXPECT_NEAR(decoder->frameSeconds(), 0.1, 1e-6);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "after rewinding" : "first pass");
    int n = 0;
    while (auto picture = decoder->Next(&error)) {
      EXPECT_NEAR(picture->seconds, n * 0.1, 1e-6);
      // Encoding is lossy, so the grey may be off by a few levels.
      EXPECT_NEAR(CentreGrey(*picture), platform::PatternGrey(n), 4) << "picture " << n;
      ASSERT_EQ(picture->rgba.size(), 64u * 36u * 4u);
      ++n;
    }
    // Next gives nothing both at the end and on failure; the empty error is what shows that the
    // file simply ended.
    EXPECT_EQ(error, "");
    EXPECT_EQ(n, 12);
    ASSERT_TRUE(decoder->Rewind(&error)) << error;
  }
}

// A rate of 0 asks for no sound: hasAudio is then false and TakeAudio hands out nothing, although
// the file has a sound track. With any other rate the samples come at that rate, whatever the
// file's own.
TEST(VideoDecoder, DecodesTheSoundAsMonoSamplesWhenAskedFor) {
  testsupport::TempDir dir;
  std::string error;
  auto tone = platform::EncodePatternVideo({64, 36, 10, 10, 440}, &error);
  ASSERT_TRUE(tone) << error;
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("tone.mp4"), *tone));
  for (int rate : {0, 22050, 8000}) {
    SCOPED_TRACE(rate);
    platform::VideoOpenOptions options;
    options.audioRate = rate;
    auto decoder = VideoDecoder::Open(dir.File("tone.mp4"), options, &error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->hasAudio(), rate > 0);
    std::size_t samples = 0;
    // -1 means no sound has come yet. If none ever comes, it stays -1 and the check against 0
    // below fails.
    double first = -1;
    int pictures = 0;
    while (decoder->Next(&error)) {
      ++pictures;
      double at = 0;
      // Sound is collected after each picture, and a piece may be empty. `at` is the time of the
      // piece just taken, so only the first piece that holds samples sets `first`.
      auto sound = decoder->TakeAudio(&at);
      if (!sound.empty() && first < 0) first = at;
      samples += sound.size();
    }
    EXPECT_EQ(pictures, 10);
    if (rate > 0) {
      // Ten pictures at 10 a second make one second, so about 22050 or 8000 samples are expected,
      // give or take the length of one picture.
      EXPECT_NEAR(static_cast<double>(samples) / rate, 1.0, 0.1);
      EXPECT_NEAR(first, 0, 0.1);
    } else {
      EXPECT_EQ(samples, 0u);
    }
  }
}

// Each kind of bad location must give its own reason, so that a file without usable streams can be
// told from one that cannot be opened at all.
TEST(VideoDecoder, RefusesWhatItCannotOpenWithAReason) {
  testsupport::TempDir dir;
  const std::string whole = Pattern(10);
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("half.mp4"), whole.substr(0, whole.size() / 2)));
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("noise.mp4"), std::string(4000, '\x5a')));
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("empty.mp4"), ""));
  struct Case {
    std::string location;
    const char* reason;  // the start of the reason
  };
  const Case cases[] = {
      {dir.File("missing.mp4"), "cannot be opened"},
      {dir.File("half.mp4"), "it holds no video stream"},  // its index is missing
      {dir.File("noise.mp4"), "cannot be opened"},
      {dir.File("empty.mp4"), "cannot be opened"},
      {"pipe:0", "neither an absolute path nor an http(s) URL"},
      {"http://127.0.0.1:1/v.mp4", "cannot be opened"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(VideoDecoder::Open(c.location, {}, &error)) << c.location;
    // rfind with position 0 tests for a prefix: it returns 0 only if the error starts with the
    // reason. Whatever detail follows the prefix is left open.
    EXPECT_EQ(error.rfind(c.reason, 0), 0u) << c.location << ": " << error;
  }
}

TEST(VideoDecoder, RefusesPicturesLargerThanTheLimit) {
  testsupport::TempDir dir;
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("v.mp4"), Pattern(2)));
  std::string error;
  platform::VideoOpenOptions options;
  // Both sides of the 64 x 36 picture are over 32. The limit applies to each side, as the error
  // text shows by naming it as 32 x 32.
  options.maxSide = 32;
  EXPECT_FALSE(VideoDecoder::Open(dir.File("v.mp4"), options, &error));
  EXPECT_EQ(error, "its pictures of 64 x 36 are larger than 32 x 32");
}

// A grey JPEG whose header declares width x height, with a few bytes of
// picture data: tiny, but a decoder that believes it allocates the whole
// picture.
std::string JpegDeclaring(int width, int height) {
  std::string j = "\xff\xd8";
  // The length is passed explicitly because these bytes contain zeros, at which a plain C string
  // would end.
  j += std::string("\xff\xdb\x00\x43\x00", 5) + std::string(64, '\x01');
  j += std::string("\xff\xc0\x00\x0b\x08", 5);
  // JPEG stores the height before the width, each as two bytes with the high one first: 16000 is
  // 0x3e80 and becomes 3e 80.
  for (int v : {height, width}) {
    j += static_cast<char>((v >> 8) & 0xff);
    j += static_cast<char>(v & 0xff);
  }
  j += std::string("\x01\x01\x11\x00", 4);
  j += std::string("\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00", 10) + std::string(64, '\0');
  return j + "\xff\xd9";
}

// The highest resident memory of the process so far, which Linux gives in kilobytes. It never goes
// down, so only the growth between two calls tells anything, and memory freed in between still
// counts.
long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A size over the limit, declared by the container or by a picture's own
// header, is refused before a picture of that size is allocated (reading
// the stream info decodes pictures too).
TEST(VideoDecoder, ASizeOverTheLimitIsRefusedBeforeAPictureOfItIsAllocated) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;  // the start of the reason
  };
  // The two y4m files declare their size in the container header, the JPEG in the picture itself,
  // hence its different reason. "wide.y4m" would need little memory; it shows that one side over
  // the limit is enough.
  const Case cases[] = {
      {"huge.y4m", "YUV4MPEG2 W16000 H16000 F10:1 Ip A1:1 C420jpeg\nFRAME\n" + std::string(4096, '\x80'),
       "its pictures of 16000 x 16000 are larger than 4096 x 4096"},
      {"huge.jpg", JpegDeclaring(16000, 16000), "its pictures have no size"},
      {"wide.y4m", "YUV4MPEG2 W8000 H16 F10:1 Ip A1:1 C420jpeg\nFRAME\n" + std::string(4096, '\x80'),
       "its pictures of 8000 x 16 are larger than 4096 x 4096"},
  };
  // Taken after the inputs are built, so that only writing and opening them counts towards the
  // growth.
  const long before = PeakKilobytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(platform::fs::WriteFile(dir.File(c.name), c.bytes));
    std::string error;
    EXPECT_FALSE(VideoDecoder::Open(dir.File(c.name), {}, &error));
    EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
  }
  // 64 << 10 kB is 64 MiB. A single 16000 x 16000 picture in 4:2:0 takes 16000 * 16000 * 1.5 =
  // 384,000,000 bytes, so allocating even one would go far past this, freed or not.
  EXPECT_LT(PeakKilobytes() - before, 64 << 10) << "kB more at the peak";
  // Within the limit the same kind of file opens.
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("small.jpg"), JpegDeclaring(64, 32)));
  std::string error;
  // Guards against the JPEG above being refused merely for being malformed: the same bytes with a
  // small size must open.
  auto small = VideoDecoder::Open(dir.File("small.jpg"), {}, &error);
  ASSERT_TRUE(small) << error;
  EXPECT_EQ(small->width(), 64);
}

// A playlist may name other resources; what it can reach depends on where
// it came from.
TEST(VideoDecoder, APlaylistOnDiskOpensNoOtherFile) {
  testsupport::TempDir dir;
  // A playable video right beside the playlist, so a picture from the decoder would prove that the
  // playlist had been followed.
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("v.mp4"), Pattern(5)));
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("list.m3u8"),
                                      "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:0.5,\nv.mp4\n#EXT-X-ENDLIST\n"));
  std::string error;
  auto decoder = VideoDecoder::Open(dir.File("list.m3u8"), {}, &error);
  // Either it is refused at once or it ends without a single picture.
  if (decoder) {
    EXPECT_FALSE(decoder->Next(&error));
  } else {
    EXPECT_NE(error, "");
  }
}

// Adds nothing to the fixture, which supplies the simulator `sim` and Url(); the name only groups
// the tests.
class WebVideo : public testsupport::BackendFixture {};

TEST_F(WebVideo, PlaysOverHttpAndRefusesAPlaylistThatNamesALocalFile) {
  testsupport::TempDir dir;
  const std::string video = Pattern(5);
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("secret.mp4"), video));
  // The handlers capture `video` and `dir` by reference, so both must outlive every request the
  // decoders make.
  sim.Route("GET", "/v.mp4", [&](const backend::Request&) { return backend::Response{200, video, "video/mp4"}; });
  // The playlist comes over HTTP but names a file on this machine. That file holds the same bytes
  // that play from /v.mp4, so if no picture comes, it is the access that was refused and not the
  // video.
  sim.Route("GET", "/list.m3u8", [&](const backend::Request&) {
    return backend::Response{
        200, "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:0.5,\nfile:" + dir.File("secret.mp4") + "\n#EXT-X-ENDLIST\n",
        "application/vnd.apple.mpegurl"};
  });
  std::string error;
  auto web = VideoDecoder::Open(Url("/v.mp4"), {}, &error);
  ASSERT_TRUE(web) << error;
  int n = 0;
  while (web->Next(&error)) ++n;
  EXPECT_EQ(n, 5) << error;

  auto list = VideoDecoder::Open(Url("/list.m3u8"), {}, &error);
  if (list) {
    EXPECT_FALSE(list->Next(&error));
  }
}

// The same stalled route is opened twice, and each time a different limit has to end the wait:
// first the timeout, then the cancel flag.
TEST_F(WebVideo, AStalledServerTimesOutAndACancelEndsTheWaitSoon) {
  const std::string video = Pattern(5);
  sim.Route("GET", "/v.mp4", [&](const backend::Request&) { return backend::Response{200, video, "video/mp4"}; });
  backend::Fault stall;
  stall.stallAfter = 100;
  sim.SetFault("/v.mp4", stall);
  std::string error;
  platform::VideoOpenOptions options;
  options.ioTimeoutMs = 300;
  EXPECT_FALSE(VideoDecoder::Open(Url("/v.mp4"), options, &error));
  EXPECT_NE(error, "");

  // The flag is set before Open and the timeout raised to a minute, so the exact error "cancelled"
  // shows that the flag ended the attempt. The options hold only a pointer to it, so it has to
  // stay alive while they are in use.
  std::atomic<bool> cancelled{true};
  options.ioTimeoutMs = 60000;
  options.cancelled = &cancelled;
  EXPECT_FALSE(VideoDecoder::Open(Url("/v.mp4"), options, &error));
  EXPECT_EQ(error, "cancelled");
}

}  // namespace
