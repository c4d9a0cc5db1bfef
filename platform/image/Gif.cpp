#include <platform/image/Gif.h>

#include <climits>
#include <cstdlib>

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
