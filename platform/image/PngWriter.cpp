/*
 * Turns RGBA pixels into PNG bytes through stb_image_write, compiled into this unit with internal
 * linkage, and makes single-colour pictures. Both encoder overloads end in the one that checks the
 * size.
 */
#include <platform/image/PngWriter.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace platform {

std::optional<std::string> EncodePng(const Image& image) { return EncodePng(image.width, image.height, image.rgba); }

std::optional<std::string> EncodePng(int width, int height, std::span<const std::uint8_t> rgba) {
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    return std::nullopt;
  std::string out;
  // The library takes a plain function pointer, so the lambda captures nothing and gets the string
  // through context.
  auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  if (!stbi_write_png_to_func(append, &out, width, height, 4, rgba.data(), width * 4)) return std::nullopt;
  return out;
}

Image FlatImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  Image image;
  // A negative side becomes 0, which gives an empty picture that EncodePng refuses.
  image.width = width > 0 ? width : 0;
  image.height = height > 0 ? height : 0;
  image.rgba.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
  for (int i = 0; i < image.width * image.height; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, a});
  return image;
}

}  // namespace platform
