// A Yuv420 read-back is the frame's RGBA picture converted as an H.264
// encoder takes it: BT.709 limited range, each chroma sample the mean of its
// 2 x 2 pixels, planes top-down, for sides that fill the device's packed rows
// and for those that leave padding, odd ones included; and it shares the
// read buffers with RGBA reads without mixing them up.

#include <gtest/gtest.h>

#include <engine/gfx/Renderer.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace engine::gfx;

// Every pixel different in each channel, so a chroma sample taken from the
// wrong block, row or plane shows.
std::vector<std::uint8_t> Pattern(int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
      p[2] = static_cast<std::uint8_t>((x * 37 + y * 91) % 256);
      p[3] = 255;
    }
  return rgba;
}

// The planes computed from the RGBA rows in double precision.
std::vector<double> Expected(const std::vector<std::uint8_t>& rgba, int width, int height) {
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  std::vector<double> out;
  auto at = [&](int x, int y, int c) {
    x = std::min(x, width - 1);
    y = std::min(y, height - 1);
    return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + c] / 255.0;
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.push_back(16 + 219 * (0.2126 * at(x, y, 0) + 0.7152 * at(x, y, 1) + 0.0722 * at(x, y, 2)));
  for (int plane = 0; plane < 2; ++plane)
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        double rgb[3] = {};
        for (int c = 0; c < 3; ++c)
          rgb[c] =
              (at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) + at(2 * x + 1, 2 * y + 1, c)) /
              4;
        const double u = (-0.2126 * rgb[0] - 0.7152 * rgb[1]) / 1.8556 + 0.5 * rgb[2];
        const double v = 0.5 * rgb[0] - (0.7152 * rgb[1] + 0.0722 * rgb[2]) / 1.5748;
        out.push_back(128 + 224 * (plane == 0 ? u : v));
      }
  return out;
}

TEST(YuvRead, ThePlanesAreTheRgbaPictureConvertedAtEverySize) {
  std::string error;
  auto renderer = Renderer::Open({320, 180}, &error);
  ASSERT_TRUE(renderer) << error;
  const TextureId texture = renderer->CreateTexture();
  int version = 0;
  // 322 and 321 leave the packed rows padded; 321 x 181 has odd chroma edges.
  for (const auto& [width, height] :
       {std::pair{320, 180}, std::pair{322, 182}, std::pair{321, 181}, std::pair{64, 36}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    ASSERT_TRUE(renderer->Resize(width, height, &error)) << error;
    const auto pattern = Pattern(width, height);
    ASSERT_TRUE(renderer->UpdateTexture(texture, ++version, {width, height, 0, pattern.data()}));
    renderer->BeginFrame({0, 0, 0, 1});
    renderer->Begin2D();
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    renderer->DrawQuad({{0, 0, w, h}, {}, {1, 1, 1, 1}, texture});
    renderer->End2D();

    // Both formats open at once, in the device's read buffers.
    auto yuvTicket = renderer->BeginRead(ReadFormat::Yuv420);
    auto rgbaTicket = renderer->BeginRead(ReadFormat::Rgba);
    ASSERT_TRUE(yuvTicket && rgbaTicket);
    std::vector<std::uint8_t> yuv(ReadBytes(ReadFormat::Yuv420, width, height) + 1, 7);
    std::vector<std::uint8_t> rgba(ReadBytes(ReadFormat::Rgba, width, height));
    ASSERT_TRUE(renderer->EndRead(*yuvTicket, yuv.data(), width, height, static_cast<std::size_t>(width)));
    ASSERT_TRUE(renderer->EndRead(*rgbaTicket, rgba.data(), width, height, static_cast<std::size_t>(width) * 4));
    EXPECT_EQ(yuv.back(), 7) << "nothing written past the planes";
    yuv.pop_back();
    std::vector<std::uint8_t> read(rgba.size());
    ASSERT_TRUE(renderer->ReadPixels(read.data(), width, height, static_cast<std::size_t>(width) * 4));
    EXPECT_EQ(rgba, read);

    const auto expected = Expected(rgba, width, height);
    ASSERT_EQ(expected.size(), yuv.size());
    std::size_t off = 0, first = yuv.size();
    for (std::size_t i = 0; i < yuv.size(); ++i)
      if (std::abs(yuv[i] - expected[i]) > 1.0) {
        ++off;
        first = std::min(first, i);
      }
    EXPECT_EQ(off, 0u) << "first at byte " << first << " of " << yuv.size() << ": "
                       << (first < yuv.size() ? int(yuv[first]) : 0) << " for "
                       << (first < yuv.size() ? expected[first] : 0);
  }
}

TEST(YuvRead, AYuvReadBackRefusesAnotherSizeOrRowLength) {
  std::string error;
  auto renderer = Renderer::Open({64, 36}, &error);
  ASSERT_TRUE(renderer) << error;
  renderer->BeginFrame({1, 0, 0, 1});
  std::vector<std::uint8_t> yuv(ReadBytes(ReadFormat::Yuv420, 64, 36));
  const struct {
    int width, height;
    std::size_t stride;
  } cases[] = {{62, 36, 62}, {64, 34, 64}, {64, 36, 256}};
  for (const auto& c : cases) {
    auto ticket = renderer->BeginRead(ReadFormat::Yuv420);
    ASSERT_TRUE(ticket);
    EXPECT_FALSE(renderer->EndRead(*ticket, yuv.data(), c.width, c.height, c.stride)) << c.width << " " << c.stride;
  }
  auto ticket = renderer->BeginRead(ReadFormat::Yuv420);
  ASSERT_TRUE(ticket);
  ASSERT_TRUE(renderer->EndRead(*ticket, yuv.data(), 64, 36, 64));
  // Red: Y 63, U 102, V 240 in BT.709 limited range.
  EXPECT_NEAR(yuv[0], 63, 1);
  EXPECT_NEAR(yuv[64 * 36], 102, 1);
  EXPECT_NEAR(yuv[64 * 36 + 32 * 18], 240, 1);
}

// A partly redrawn frame converts only what changed: a small square moves
// over the pattern to odd places, some frames are read as RGBA alone, and each
// YUV read is still the whole RGBA picture converted.
TEST(YuvRead, APartlyRedrawnFrameGivesThePlanesOfTheWholePicture) {
  constexpr int kW = 321, kH = 181;
  std::string error;
  auto renderer = Renderer::Open({kW, kH}, &error);
  ASSERT_TRUE(renderer) << error;
  const TextureId texture = renderer->CreateTexture();
  const auto pattern = Pattern(kW, kH);
  ASSERT_TRUE(renderer->UpdateTexture(texture, 1, {kW, kH, 0, pattern.data()}));
  const struct {
    float x, y;
    bool yuv;  // else read as RGBA alone
  } frames[] = {{0, 0, true},    {13, 7, true},   {171, 90, false}, {301, 160, true},
                {5, 170, false}, {150, 3, false}, {299, 1, true},   {299, 1, true}};
  for (std::size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    renderer->BeginFrame({0, 0, 0, 1});
    renderer->Begin2D();
    renderer->DrawQuad({{0, 0, kW, kH}, {}, {1, 1, 1, 1}, texture});
    renderer->DrawQuad({{frames[i].x, frames[i].y, 17, 11}, {}, {0.9f, 0.2f, 0.6f, 1}, 0});
    renderer->End2D();
    std::vector<std::uint8_t> rgba(ReadBytes(ReadFormat::Rgba, kW, kH));
    if (!frames[i].yuv) {
      ASSERT_TRUE(renderer->ReadPixels(rgba.data(), kW, kH, static_cast<std::size_t>(kW) * 4));
      continue;
    }
    auto ticket = renderer->BeginRead(ReadFormat::Yuv420);
    ASSERT_TRUE(ticket);
    if (i > 0) {
      EXPECT_LT(renderer->stats().drawnShare, 0.2);
    }
    std::vector<std::uint8_t> yuv(ReadBytes(ReadFormat::Yuv420, kW, kH));
    ASSERT_TRUE(renderer->EndRead(*ticket, yuv.data(), kW, kH, static_cast<std::size_t>(kW)));
    ASSERT_TRUE(renderer->ReadPixels(rgba.data(), kW, kH, static_cast<std::size_t>(kW) * 4));
    const auto expected = Expected(rgba, kW, kH);
    std::size_t off = 0, first = yuv.size();
    for (std::size_t b = 0; b < yuv.size(); ++b)
      if (std::abs(yuv[b] - expected[b]) > 1.0) {
        ++off;
        first = std::min(first, b);
      }
    EXPECT_EQ(off, 0u) << "first at byte " << first << " of " << yuv.size();
  }
}

}  // namespace
