// The GIF decoder of the loading animation.

#include <fuzz/FuzzSupport.h>

#include <platform/image/Gif.h>

// Decodes the input and aborts if a frame's RGBA buffer is not exactly width x height x 4 bytes or
// its delay is under 20 ms.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto gif = platform::DecodeGif(fuzz::Text(data, size), &error);
  if (!gif) return 0;
  for (const auto& frame : gif->frames)
    if (frame.image.rgba.size() != static_cast<std::size_t>(gif->width) * gif->height * 4 || frame.delayMs < 20)
      std::abort();
  return 0;
}
