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

// PNG, JPEG, BMP, TGA, PSD, GIF (first frame) and the other formats stb_image
// reads. nullopt with a reason in *error (if given) for anything else, and for
// a picture of more than kMaxImagePixels.
std::optional<Image> DecodeImage(std::string_view bytes, std::string* error);

struct ImageSize {
  int width = 0;
  int height = 0;
};

// The size a picture declares in its header, read without decoding it, so a
// caller can refuse a huge picture before paying for its pixels. nullopt when
// the bytes are no picture of a known format.
std::optional<ImageSize> ProbeImage(std::string_view bytes);

}  // namespace platform
