#pragma once
// Pictures and sound made on the spot for the encoding tests, and what the
// tests read back from the files: pictures by their grey, sound by its
// loudness, the order of an MP4 file's top-level boxes.

#include <platform/video/PatternVideo.h>
#include <platform/video/VideoDecoder.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Picture `n`: the left half one flat grey, PatternGrey(n), that tells which
// picture it is; a bar that moves across the right half; with `noise`, the
// rest random, so pictures compress poorly and files grow fast.
inline std::vector<std::uint8_t> MovingPattern(int width, int height, int n, int stride = 0, bool noise = false) {
  if (stride <= 0) stride = width * 4;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(stride) * height, 0);
  const int grey = platform::PatternGrey(n);
  const int bar = width / 2 + (n * 4) % (width / 2);
  std::uint32_t seed = 2166136261u ^ static_cast<std::uint32_t>(n);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = rgba.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
      std::uint8_t v = 0;
      if (x < width / 2) {
        v = static_cast<std::uint8_t>(grey);
      } else if (x >= bar && x < bar + 4) {
        v = 255;
      } else if (noise) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(seed >> 24);
      }
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  return rgba;
}

// Mono sound for frame `n` at `fps`: a 440 Hz tone of amplitude 0.5 where the
// clock is inside [toneFrom, toneTo), silence elsewhere.
inline std::vector<float> ToneFor(int n, int fps, int rate, double toneFrom, double toneTo) {
  const auto first = static_cast<std::int64_t>(n) * rate / fps;
  const auto last = static_cast<std::int64_t>(n + 1) * rate / fps;
  std::vector<float> out;
  for (std::int64_t i = first; i < last; ++i) {
    const double t = static_cast<double>(i) / rate;
    out.push_back(t >= toneFrom && t < toneTo ? static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * t)) : 0.0f);
  }
  return out;
}

// What a decoder reads from a file: the grey in the middle of each picture's
// left half, and the sound (mono) from the file's time 0.
struct DecodedMedia {
  std::vector<int> greys;
  std::vector<double> seconds;
  double duration = 0;
  std::vector<float> sound;
  std::string error;
};

inline DecodedMedia DecodeAll(const std::string& path, int audioRate) {
  DecodedMedia media;
  platform::VideoOpenOptions options;
  options.audioRate = audioRate;
  auto decoder = platform::VideoDecoder::Open(path, options, &media.error);
  if (!decoder) return media;
  media.duration = decoder->duration();
  auto take = [&] {
    double at = 0;
    auto part = decoder->TakeAudio(&at);
    if (part.empty()) return;
    const auto start = static_cast<std::size_t>(std::max(0.0, at) * audioRate + 0.5);
    if (media.sound.size() < start) media.sound.resize(start, 0.0f);
    media.sound.insert(media.sound.end(), part.begin(), part.end());
  };
  while (auto picture = decoder->Next(&media.error)) {
    const std::size_t at = (static_cast<std::size_t>(picture->height / 2) * picture->width + picture->width / 4) * 4;
    media.greys.push_back(picture->rgba[at]);
    media.seconds.push_back(picture->seconds);
    take();
  }
  take();
  return media;
}

// Root-mean-square of sound[from * rate, to * rate).
inline double Rms(const std::vector<float>& sound, int rate, double from, double to) {
  const auto a = static_cast<std::size_t>(from * rate), b = std::min(sound.size(), static_cast<std::size_t>(to * rate));
  if (b <= a) return 0;
  double sum = 0;
  for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(sound[i]) * sound[i];
  return std::sqrt(sum / static_cast<double>(b - a));
}

// The four-letter types of an MP4 file's top-level boxes, in order.
inline std::vector<std::string> TopLevelBoxes(const std::string& bytes) {
  std::vector<std::string> types;
  std::size_t at = 0;
  auto be = [&](std::size_t p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<std::uint8_t>(bytes[p + i]);
    return v;
  };
  while (at + 8 <= bytes.size()) {
    std::uint64_t size = be(at, 4);
    types.push_back(bytes.substr(at + 4, 4));
    if (size == 1 && at + 16 <= bytes.size()) size = be(at + 8, 8);
    if (size == 0) size = bytes.size() - at;
    if (size < 8) break;
    at += size;
  }
  return types;
}

}  // namespace testsupport
