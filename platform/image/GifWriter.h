#pragma once
// Writes a looping GIF89a: one global palette built from the frames' colours,
// full-canvas frames, no real compression (the LZW stream is reset before any
// code grows wider), which keeps the encoder tiny. Meant for small assets such
// as the loading animation and for test pictures.

#include <optional>
#include <string>

#include <platform/image/Gif.h>

namespace platform {

// Every frame must be animation.width x animation.height. A pixel with alpha
// below 128 is transparent; the others keep their RGB. At most 256 distinct
// colours (transparency takes one). Delays are stored in hundredths of a
// second, rounded. nullopt with a reason in *error (if given) otherwise.
std::optional<std::string> EncodeGif(const GifAnimation& animation, std::string* error);

}  // namespace platform
