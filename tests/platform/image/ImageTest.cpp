/*
 * Checks platform::DecodeImage on a PNG and a GIF, and plays platform::EncodeGif and DecodeGif
 * against each other. Solid() builds pictures from pixel lists, Encode() turns an animation into
 * bytes, and the decoded frames are compared with the source pixels. Where the encoder would not
 * write what a test needs, the bytes are patched after encoding or spelled out by hand. Input that
 * must be refused is kept in tables, and each row has to give an empty result together with an
 * error text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <platform/image/Gif.h>
#include <platform/image/GifWriter.h>
#include <platform/image/Image.h>

#include <array>
#include <cstdint>

namespace {

using platform::GifAnimation;
using platform::GifFrame;
using platform::Image;

using Rgba = std::array<std::uint8_t, 4>;

// 2x2 RGBA PNG: red, green / half-transparent blue, fully transparent white.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02"
    "\x08\x06\x00\x00\x00\x72\xb6\x0d\x24\x00\x00\x00\x15\x49\x44\x41\x54\x78\xda\x63\xf8\xcf\xc0\xf0"
    "\x1f\x0c\x81\x74\xc3\xff\xff\xff\x19\x00\x46\x4e\x08\x79\x02\x79\x7e\x1d\x00\x00\x00\x00\x49\x45"
    "\x4e\x44\xae\x42\x60\x82",
    78);

// Takes the pixels row by row, top row first, and does not check their number; the caller must
// pass w * h of them.
Image Solid(int w, int h, const std::vector<Rgba>& pixels) {
  Image image;
  image.width = w;
  image.height = h;
  for (const Rgba& p : pixels) image.rgba.insert(image.rgba.end(), p.begin(), p.end());
  return image;
}

Rgba PixelAt(const Image& image, int x, int y) {
  // Widened before multiplying, so the offset is not computed in int. Nothing checks x and y
  // against the size.
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + x) * 4;
  return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
}

std::string Encode(const GifAnimation& animation) {
  std::string error;
  auto bytes = platform::EncodeGif(animation, &error);
  // EXPECT, since ASSERT cannot be used in a function that returns a value. After a failure the
  // empty string goes back, which the decoders refuse, so the test that asked for the bytes fails
  // too.
  EXPECT_TRUE(bytes) << error;
  return bytes.value_or("");
}

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kClear{0, 0, 0, 0};

TEST(DecodeImage, DecodesPngToRgba) {
  std::string error;
  auto image = platform::DecodeImage(kPng, &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(image->height, 2);
  // Colour and alpha stay separate: blue at alpha 128 is still 255, and the invisible pixel keeps
  // its white.
  EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 255, 255, 255, 0}));
}

TEST(DecodeImage, TakesTheFirstFrameOfAGif) {
  // The second frame is all blue, so taking the wrong one would show in both pixels.
  GifAnimation animation{
      2, 1, {GifFrame{Solid(2, 1, {kRed, kGreen}), 100}, GifFrame{Solid(2, 1, {kBlue, kBlue}), 100}}};
  auto image = platform::DecodeImage(Encode(animation), nullptr);
  ASSERT_TRUE(image);
  EXPECT_EQ(PixelAt(*image, 0, 0), kRed);
  EXPECT_EQ(PixelAt(*image, 1, 0), kGreen);
}

TEST(DecodeImage, RejectsWhatIsNoPicture) {
  // The PNG is cut after 40 bytes, past its complete header but before any pixel data, so a
  // plausible size alone must not be enough.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"text", "{\"code\":500,\"msg\":\"error\"}"},
      {"truncatedPng", kPng.substr(0, 40)},
      // 54 bytes declaring 6402 x 65536 pixels: 1.6 GB once decoded.
      {"hugeBmp", std::string("BM>\0\0\0\0\0\0\0"
                              "6\0\0\0(\0\0\0\x02\x19\0\0\0\0\x01\0\x01\0\x18\0\0\0"
                              "\0\0\x08\0\0\0\x13\0\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0",
                              54)},
  };
  for (const auto& [label, bytes] : cases) {
    std::string error;
    EXPECT_EQ(platform::DecodeImage(bytes, &error), std::nullopt) << label;
    EXPECT_FALSE(error.empty()) << label;
  }
}

TEST(DecodeGif, GivesEveryFrameWithItsDelay) {
  GifAnimation animation{3,
                         2,
                         {GifFrame{Solid(3, 2, {kRed, kGreen, kBlue, kWhite, kRed, kGreen}), 100},
                          GifFrame{Solid(3, 2, {kBlue, kBlue, kWhite, kWhite, kGreen, kRed}), 250}}};
  std::string error;
  auto decoded = platform::DecodeGif(Encode(animation), &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->width, 3);
  EXPECT_EQ(decoded->height, 2);
  ASSERT_EQ(decoded->frames.size(), 2u);
  EXPECT_EQ(decoded->frames[0].delayMs, 100);
  EXPECT_EQ(decoded->frames[1].delayMs, 250);
  for (std::size_t f = 0; f < 2; ++f) {
    EXPECT_EQ(decoded->frames[f].image.width, 3);
    // Exact equality: with so few colours the GIF palette holds them all and nothing may be lost.
    EXPECT_EQ(decoded->frames[f].image.rgba, animation.frames[f].image.rgba) << "frame " << f;
  }
}

TEST(DecodeGif, ShortDelaysBecomeATenthOfASecond) {
  // Milliseconds given to the encoder and milliseconds read back. GIF stores hundredths of a
  // second, so 14 ends up as one hundredth like 10. Zero and one hundredth are raised to 100 ms,
  // while two hundredths, 20 ms, are kept.
  const std::pair<int, int> cases[] = {{0, 100}, {10, 100}, {14, 100}, {20, 20}, {30, 30}, {1000, 1000}};
  GifAnimation animation{1, 1, {}};
  for (const auto& [stored, shown] : cases) animation.frames.push_back(GifFrame{Solid(1, 1, {kRed}), stored});
  auto decoded = platform::DecodeGif(Encode(animation), nullptr);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->frames.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(decoded->frames[i].delayMs, cases[i].second) << "stored " << cases[i].first;
  }
}

TEST(DecodeGif, TransparentPixelsDoNotShowTheFrameBefore) {
  // A transparent GIF pixel leaves the screen as it was, so the red frame has to be cleared away
  // before the second one is drawn, or red would show on the left.
  GifAnimation animation{2, 1, {GifFrame{Solid(2, 1, {kRed, kRed}), 100}, GifFrame{Solid(2, 1, {kClear, kBlue}), 100}}};
  auto decoded = platform::DecodeGif(Encode(animation), nullptr);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->frames.size(), 2u);
  EXPECT_EQ(PixelAt(decoded->frames[0].image, 0, 0), kRed);
  EXPECT_EQ(PixelAt(decoded->frames[1].image, 0, 0)[3], 0);
  EXPECT_EQ(PixelAt(decoded->frames[1].image, 1, 0), kBlue);
}

TEST(DecodeGif, AFrameRestoringTheOneBeforeShowsItAgain) {
  // Red, kept; blue, then restored; then a frame transparent on the left.
  GifAnimation animation{64,
                         1,
                         {GifFrame{Solid(64, 1, std::vector<Rgba>(64, kRed)), 100},
                          GifFrame{Solid(64, 1, std::vector<Rgba>(64, kBlue)), 100},
                          GifFrame{Solid(64, 1,
                                         [] {
                                           std::vector<Rgba> row(64, kWhite);
                                           row[0] = kClear;
                                           return row;
                                         }()),
                                   100}}};
  std::string bytes = Encode(animation);
  const char kControl[] = "\x21\xF9\x04";
  // The flags byte follows these three. If no control block is found, first + 1 wraps to 0 and the
  // second search fails as well, so the one check below covers both.
  const std::size_t first = bytes.find(kControl, 0, 3), second = bytes.find(kControl, first + 1, 3);
  ASSERT_NE(second, std::string::npos);
  // The mask 0x1C covers the three disposal bits; the others, among them the transparency flag,
  // stay as the encoder wrote them.
  bytes[first + 3] = static_cast<char>((bytes[first + 3] & ~0x1C) | (1 << 2));    // keep
  bytes[second + 3] = static_cast<char>((bytes[second + 3] & ~0x1C) | (3 << 2));  // restore the one before
  auto decoded = platform::DecodeGif(bytes, nullptr);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->frames.size(), 3u);
  EXPECT_EQ(PixelAt(decoded->frames[1].image, 0, 0), kBlue);
  // The hole in the third frame shows what lies beneath it: red, since blue has been undone. Blue
  // here would mean that the second frame was kept, zero alpha that it was cleared.
  EXPECT_EQ(PixelAt(decoded->frames[2].image, 0, 0), kRed);
  EXPECT_EQ(PixelAt(decoded->frames[2].image, 1, 0), kWhite);
}

TEST(DecodeGif, RejectsWhatIsNoGif) {
  // A screen of 128 x 128 pixels, shown 2,049 times: 32 Mi pixels and one frame more.
  GifAnimation many{128, 128,
                    std::vector<GifFrame>(2049, GifFrame{Solid(128, 128, std::vector<Rgba>(128 * 128, kRed)), 100})};
  // The header-only file is a valid start with no block after it. In the last case every frame is
  // small and the encoder accepts the animation; it is the sum over all frames that passes the
  // bound.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"png", kPng},
      {"garbage", "GIF? no, just words"},
      {"headerOnly", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13)},
      // A few bytes declaring a screen of 12288 x 16384 pixels, and one of 24640 x 17540.
      {"hugeScreen", std::string("GIF89a\x00\x30\x00\x40\xf2\x2e\x00\x03\x01\x00\x00\x00\x21\xf9\x04\x00\x00\xff"
                                 "\xff\x00\x41\x50\x2e\x30\x03\x01\x00\x00\x00\x04\x00\x2c",
                                 38)},
      {"hugerScreen",
       std::string("GIF89a\x40\x60\x84\x44\x00\x48\x68\xd1\x7e\x00\x00\x40\x60\x00\x00\x48\x44\x3b", 24)},
      {"tooManyFrames", Encode(many)},
  };
  for (const auto& [label, bytes] : cases) {
    std::string error;
    EXPECT_EQ(platform::DecodeGif(bytes, &error), std::nullopt) << label;
    EXPECT_FALSE(error.empty()) << label;
  }
}

// Palette sizes on both sides of each table size, and frames long enough to
// need many resets of the code table.
TEST(EncodeGif, RoundTripsEveryPaletteSize) {
  for (int colours : {1, 2, 3, 4, 5, 17, 128, 129, 255, 256}) {
    SCOPED_TRACE(colours);
    // 851 pixels, enough for every one of 256 colours to occur.
    const int w = 37, h = 23;
    Image image;
    image.width = w;
    image.height = h;
    for (int i = 0; i < w * h; ++i) {
      // The red byte is c itself, so two values of c never share a colour, even where c * 3 wraps
      // past 255.
      int c = (i * 7 + i / w) % colours;
      image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(255 - c),
                                           static_cast<std::uint8_t>(c * 3), 255});
    }
    auto decoded = platform::DecodeGif(Encode(GifAnimation{w, h, {GifFrame{image, 50}}}), nullptr);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->frames.size(), 1u);
    // Holds only if the encoder keeps each colour exactly and both sides change code width at the
    // same point.
    EXPECT_EQ(decoded->frames[0].image.rgba, image.rgba);
  }
}

TEST(EncodeGif, RefusesWhatAGifCannotHold) {
  // 257 different colours, one more than a GIF table holds. The green byte takes the ninth bit of
  // i, so pixel 256 is (0, 1, 0) and not a second (0, 0, 0).
  Image many;
  many.width = 257;
  many.height = 1;
  for (int i = 0; i < 257; ++i)
    many.rgba.insert(many.rgba.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0, 255});
  Image fullWithHole = many;
  fullWithHole.rgba[3] = 0;  // 256 colours left plus a transparent entry
  // Too many colours must be refused, not reduced to fit, and each frame must have the size of the
  // animation.
  const std::pair<const char*, GifAnimation> cases[] = {
      {"noFrames", GifAnimation{1, 1, {}}},
      {"zeroSize", GifAnimation{0, 1, {GifFrame{Solid(0, 1, {}), 100}}}},
      {"frameSizeMismatch", GifAnimation{2, 1, {GifFrame{Solid(1, 1, {kRed}), 100}}}},
      {"tooManyColours", GifAnimation{257, 1, {GifFrame{many, 100}}}},
      {"tooManyWithTransparency", GifAnimation{257, 1, {GifFrame{fullWithHole, 100}}}},
  };
  for (const auto& [label, animation] : cases) {
    std::string error;
    EXPECT_EQ(platform::EncodeGif(animation, &error), std::nullopt) << label;
    EXPECT_FALSE(error.empty()) << label;
  }
}

}  // namespace
