#include <platform/image/Gif.h>

#include <platform/image/Image.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include <stb_image.h>

namespace platform {

namespace {

constexpr int kMinDelayMs = 20;
constexpr int kFallbackDelayMs = 100;

// A GIF without frames fails without stb naming a reason.
const char* FailureReason() {
  const char* reason = stbi_failure_reason();
  return reason ? reason : "no frames";
}

// The frames a GIF holds, by walking its blocks without decoding any: every
// frame is decoded at the size of the whole screen, so a few bytes can ask
// for gigabytes. Frames past a broken block are not counted (nor decoded).
std::size_t CountFrames(std::string_view b) {
  auto u8 = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(b[i])); };
  if (b.size() < 13) return 0;
  std::size_t at = 13;
  if (u8(10) & 0x80) at += std::size_t{3} << ((u8(10) & 7) + 1);  // the global colour table
  auto skipSubBlocks = [&] {
    while (at < b.size()) {
      const std::size_t n = u8(at++);
      if (n == 0) return true;
      at += n;
    }
    return false;
  };
  std::size_t frames = 0;
  while (at < b.size()) {
    switch (u8(at++)) {
      case 0x21:  // an extension: its label, then sub-blocks
        if (++at > b.size() || !skipSubBlocks()) return frames;
        break;
      case 0x2C: {  // a frame: its descriptor, a local colour table, the code size, then sub-blocks
        if (at + 9 > b.size()) return frames;
        const unsigned flags = u8(at + 8);
        at += 9;
        if (flags & 0x80) at += std::size_t{3} << ((flags & 7) + 1);
        ++frames;
        if (++at > b.size() || !skipSubBlocks()) return frames;
        break;
      }
      default:  // the trailer, or a block stb stops at as well
        return frames;
    }
  }
  return frames;
}

}  // namespace

std::optional<GifAnimation> DecodeGif(std::string_view bytes, std::string* error) {
  auto fail = [&](std::string text) -> std::optional<GifAnimation> {
    if (error) *error = std::move(text);
    return std::nullopt;
  };
  if (bytes.empty()) return fail("The GIF data is empty.");
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return fail("The GIF data is too large to decode.");
  // stb would take any picture format here; only a GIF has frames and delays.
  if (bytes.substr(0, 6) != "GIF87a" && bytes.substr(0, 6) != "GIF89a") return fail("The data is not a GIF.");
  if (bytes.size() >= 10) {
    const auto side = [&](std::size_t at) {
      return static_cast<long long>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    const long long screen = side(6) * side(8);
    const auto frames = static_cast<long long>(std::max<std::size_t>(1, CountFrames(bytes)));
    if (screen > kMaxImagePixels || screen * frames > kMaxImagePixels)
      return fail("The GIF declares " + std::to_string(frames) + " frames of " + std::to_string(side(6)) + " x " +
                  std::to_string(side(8)) + " pixels, more than the " + std::to_string(kMaxImagePixels) +
                  " decoded here.");
  }

  int* delays = nullptr;
  int width = 0, height = 0, count = 0, channels = 0;
  stbi_uc* pixels = stbi_load_gif_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                              static_cast<int>(bytes.size()), &delays, &width, &height, &count,
                                              &channels, 4);
  // On failure stb has already released the delays.
  if (!pixels) return fail(std::string("Cannot decode the GIF: ") + FailureReason());

  GifAnimation animation;
  animation.width = width;
  animation.height = height;
  const std::size_t frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  for (int i = 0; i < count; ++i) {
    GifFrame frame;
    frame.image.width = width;
    frame.image.height = height;
    const stbi_uc* start = pixels + frameBytes * static_cast<std::size_t>(i);
    frame.image.rgba.assign(start, start + frameBytes);
    int delay = delays ? delays[i] : 0;
    frame.delayMs = delay < kMinDelayMs ? kFallbackDelayMs : delay;
    animation.frames.push_back(std::move(frame));
  }
  stbi_image_free(pixels);
  std::free(delays);
  return animation;
}

}  // namespace platform
