#pragma once
// PNG files from RGBA pixels, for pictures made on the spot (the backend
// simulator's demo pictures, tests).

#include <platform/image/Image.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

// nullopt when the image is empty or its pixels do not match its size.
std::optional<std::string> EncodePng(const Image& image);
// The same for pixels held elsewhere (width * height * 4 bytes).
std::optional<std::string> EncodePng(int width, int height, std::span<const std::uint8_t> rgba);

// A picture of one flat colour.
Image FlatImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

}  // namespace platform
