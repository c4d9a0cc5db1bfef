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

// Frames are composed as browsers show them: the screen starts transparent,
// a frame's rectangle is clipped to the screen, its transparent index and any
// index its colour table does not hold draw nothing, and it is disposed of
// (kept, cleared to transparent, or restored to what it covered) before the
// next. A delay below 20 ms (0 included) becomes 100 ms. Frames past a damaged
// block are dropped. nullopt with a reason in *error (if given) when the bytes
// are not a GIF, when no frame decodes, or when its frames would decode to
// more than kMaxImagePixels (Image.h), kept at the screen's size or read at
// their own.
std::optional<GifAnimation> DecodeGif(std::string_view bytes, std::string* error);

}  // namespace platform
