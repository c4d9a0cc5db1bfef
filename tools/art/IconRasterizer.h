#pragma once
// Draws an SVG file into a PNG of a given size with librsvg; the picture is
// scaled to fill the size.

#include <string>

namespace art {

// Returns false with `error` set when the SVG does not read or the PNG
// cannot be written.
bool RasterizeSvg(const std::string& svgPath, int width, int height, const std::string& pngPath, std::string* error);

}  // namespace art
