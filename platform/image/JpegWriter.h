#pragma once
// JPEG pictures from RGBA pixels with libjpeg-turbo, for pictures sent often
// (the preview's rendered frames); alpha is dropped.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// `rgba` holds height rows of width pixels, `stride` bytes apart; `quality`
// from 1 to 100. nullopt for an empty picture or a short stride.
std::optional<std::string> EncodeJpeg(int width, int height, const std::uint8_t* rgba, std::size_t stride,
                                      int quality = 80);

}  // namespace platform
