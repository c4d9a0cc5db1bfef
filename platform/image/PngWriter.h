#pragma once
// PNG files from RGBA pixels, for pictures made on the spot (the backend
// simulator's demo pictures, tests).

#include <platform/image/Image.h>

#include <optional>
#include <string>

namespace platform {

// nullopt when the image is empty or its pixels do not match its size.
std::optional<std::string> EncodePng(const Image& image);

// A picture of one flat colour.
Image FlatImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

}  // namespace platform
