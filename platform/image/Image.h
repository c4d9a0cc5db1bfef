#pragma once
// Decoded pictures as 8-bit RGBA, rows top to bottom.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// A picture may declare a size its few bytes never hold; beyond this many
// pixels it is refused before any are decoded.
inline constexpr long long kMaxImagePixels = 1LL << 25;  // 128 MiB of RGBA

// PNG (libpng) and JPEG (libjpeg-turbo) of any type, depth, interlacing or
// colour space, and the first frame of a GIF (DecodeGif). nullopt with a
// reason in *error (if given) for a damaged, cut or oversized picture (more
// than kMaxImagePixels, refused before any pixel is decoded) and for every
// other format: BMP, PNM, TGA, PSD, HDR and the like are refused by name.
std::optional<Image> DecodeImage(std::string_view bytes, std::string* error);

struct ImageSize {
  int width = 0;
  int height = 0;
};

// The size a picture declares in its header, read without decoding it, so a
// caller can refuse a huge picture before paying for its pixels; what
// DecodeImage then gives is of this size. nullopt with a reason in *error (if
// given) when the bytes are no picture DecodeImage reads.
std::optional<ImageSize> ProbeImage(std::string_view bytes, std::string* error = nullptr);

}  // namespace platform
