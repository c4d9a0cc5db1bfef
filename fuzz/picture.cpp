// The picture decoder of the picture fetches.

#include <fuzz/FuzzSupport.h>

#include <platform/image/Image.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto image = platform::DecodeImage(fuzz::Text(data, size), &error);
  if (image && image->rgba.size() != static_cast<std::size_t>(image->width) * image->height * 4) std::abort();
  return 0;
}
