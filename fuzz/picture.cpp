// The picture decoder of the picture fetches.

#include <fuzz/FuzzSupport.h>

#include <platform/image/Image.h>

// Instrumented, a picture of millions of pixels decodes for seconds, mostly
// in loops that differ only in their count; the fuzzer skips those between
// this size and the refusal above kMaxImagePixels, which it still drives.
constexpr long long kMaxFuzzedPixels = 1LL << 18;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::Text(data, size);
  if (auto declared = platform::ProbeImage(bytes)) {
    const long long pixels = static_cast<long long>(declared->width) * declared->height;
    if (pixels > kMaxFuzzedPixels && pixels <= platform::kMaxImagePixels) return 0;
  }
  std::string error;
  auto image = platform::DecodeImage(bytes, &error);
  if (image && image->rgba.size() != static_cast<std::size_t>(image->width) * image->height * 4) std::abort();
  return 0;
}
