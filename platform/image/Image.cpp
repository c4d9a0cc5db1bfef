#include <platform/image/Image.h>

#include <climits>
#include <cstdlib>
#include <string>

#include <stb_image.h>

namespace platform {

std::optional<Image> DecodeImage(std::string_view bytes, std::string* error) {
  auto fail = [&](std::string text) -> std::optional<Image> {
    if (error) *error = std::move(text);
    return std::nullopt;
  };
  if (bytes.empty()) return fail("The picture data is empty.");
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return fail("The picture data is too large to decode.");

  int width = 0, height = 0, channels = 0;
  if (stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &width,
                            &height, &channels) &&
      static_cast<long long>(width) * height > kMaxImagePixels)
    return fail("The picture declares " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels, more than the " + std::to_string(kMaxImagePixels) + " decoded here.");
  stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &width, &height, &channels, 4);
  if (!pixels) return fail(std::string("Cannot decode the picture: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown format"));

  Image image;
  image.width = width;
  image.height = height;
  image.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  stbi_image_free(pixels);
  return image;
}

std::optional<ImageSize> ProbeImage(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  ImageSize size;
  int channels = 0;
  if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                             &size.width, &size.height, &channels))
    return std::nullopt;
  return size;
}

}  // namespace platform
