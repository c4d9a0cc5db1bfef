#pragma once
// Every frame of an animated GIF, composed onto the full canvas.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <platform/image/Image.h>

namespace platform {

struct GifFrame {
  Image image;      // the whole canvas as shown while this frame is up
  int delayMs = 0;  // how long it stays up
};

struct GifAnimation {
  int width = 0;
  int height = 0;
  std::vector<GifFrame> frames;
};

// A delay below 20 ms (0 included) becomes 100 ms, as browsers show it.
// nullopt with a reason in *error (if given) when the bytes are not a GIF,
// or when its frames would decode to more than kMaxImagePixels (Image.h).
std::optional<GifAnimation> DecodeGif(std::string_view bytes, std::string* error);

}  // namespace platform
