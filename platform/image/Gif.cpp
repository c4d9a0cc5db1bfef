#include <platform/image/Gif.h>

#include <platform/image/Image.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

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

// What walking a GIF's blocks tells before any is decoded: how many frames
// it holds (every frame is decoded at the size of the whole screen, so a few
// bytes can ask for gigabytes), and where a frame asks to be disposed of by
// restoring the one before it. Frames past a broken block are not counted
// (nor decoded).
struct GifLayout {
  std::size_t frames = 0;
  std::vector<std::size_t> restorePrevious;  // offsets of the graphic control bytes asking for it
};

GifLayout WalkGif(std::string_view b) {
  GifLayout layout;
  auto u8 = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(b[i])); };
  if (b.size() < 13) return layout;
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
  while (at < b.size()) {
    switch (u8(at++)) {
      case 0x21: {  // an extension: its label, then sub-blocks
        if (at >= b.size()) return layout;
        const bool control = u8(at++) == 0xF9;
        // A graphic control block: size 4, then the packed byte with the disposal in bits 2 to 4.
        if (control && at + 1 < b.size() && u8(at) == 4 && ((u8(at + 1) >> 2) & 7) == 3)
          layout.restorePrevious.push_back(at + 1);
        if (!skipSubBlocks()) return layout;
        break;
      }
      case 0x2C: {  // a frame: its descriptor, a local colour table, the code size, then sub-blocks
        if (at + 9 > b.size()) return layout;
        const unsigned flags = u8(at + 8);
        at += 9;
        if (flags & 0x80) at += std::size_t{3} << ((flags & 7) + 1);
        ++layout.frames;
        if (++at > b.size() || !skipSubBlocks()) return layout;
        break;
      }
      default:  // the trailer, or a block stb stops at as well
        return layout;
    }
  }
  return layout;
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
  const GifLayout layout = WalkGif(bytes);
  // stb restores the frame before the last one from memory outside its buffer;
  // restoring what the last frame covered to what was there before it is the
  // same picture in stb's model of disposal, and stays inside.
  std::string patched;
  if (!layout.restorePrevious.empty()) {
    patched.assign(bytes);
    for (std::size_t at : layout.restorePrevious) patched[at] = static_cast<char>((patched[at] & ~0x1C) | (2 << 2));
    bytes = patched;
  }
  if (bytes.size() >= 10) {
    const auto side = [&](std::size_t at) {
      return static_cast<long long>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    const long long screen = side(6) * side(8);
    const auto frames = static_cast<long long>(std::max<std::size_t>(1, layout.frames));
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
