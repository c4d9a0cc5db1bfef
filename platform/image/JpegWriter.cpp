/*
 * Compresses RGBA rows into a JPEG in memory through libjpeg and returns a copy of the bytes.
 * Errors inside the library jump back to the setjmp in the encoder, which turns them into nullopt.
 */
#include <platform/image/JpegWriter.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace platform {
namespace {

// libjpeg reports errors by calling error_exit, which must not return.
struct ErrorManager {
  // Must stay the first member: OnError casts libjpeg's pointer to it back to the whole struct.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

}  // namespace

std::optional<std::string> EncodeJpeg(int width, int height, const std::uint8_t* rgba, std::size_t stride,
                                      int quality) {
  if (width <= 0 || height <= 0 || !rgba || stride < static_cast<std::size_t>(width) * 4) return std::nullopt;
  jpeg_compress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Nothing with a destructor lives between here and a longjmp.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    std::free(out);
    return std::nullopt;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBA;
  // Picks its defaults from in_color_space, so that is set first; it also resets the quality, so
  // jpeg_set_quality follows.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  // The library advances next_scanline with each row written.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgba + static_cast<std::size_t>(info.next_scanline) * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // The buffer and its size are final only after jpeg_finish_compress.
  std::string bytes(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

}  // namespace platform
