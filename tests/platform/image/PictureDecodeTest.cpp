// PNG and JPEG pictures of every kind decode to the pixels they hold; hostile
// ones and the formats not read here are refused cleanly and cheaply.

#include <gtest/gtest.h>

#include <tests/support/MediaFixtures.h>

#include <platform/image/Image.h>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>
#include <cstdio>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes two digits at a time, so "5036" gives the bytes 0x50 0x36. A last unpaired digit is left
// out, and std::stoi throws on a pair in which it finds no number.
std::string FromHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// One picture as libpng is to store it. rows must hold height entries, each long enough for a
// packed row: five pixels of 2 bits are 10 bits, so 2 bytes.
struct PngShape {
  int width = 0, height = 0;
  int colorType = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  bool interlaced = false;
  std::vector<Bytes> rows;  // packed as the file stores them (16-bit big-endian)
  std::vector<png_color> palette;
  // For a palette picture, one alpha byte per entry from entry 0 on. Entries past its end are
  // opaque, so {255, 64} changes entry 1 alone.
  Bytes transparency;
};

bool WritePngTo(const PngShape& shape, std::string* out) {
  std::vector<png_bytep> rows;
  // libpng's write calls take non-const row pointers though they do not change the rows. The
  // pointers borrow from shape, which must outlive the write.
  for (const Bytes& row : shape.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // No error handler was given, so libpng reports a failure by jumping back to here, where setjmp
  // then returns non-zero. The row list, png and info are all set up before this point and not
  // reassigned after it, so they are still valid for the cleanup.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  // The output string is libpng's io pointer; the callback appends each block as it comes, so
  // after a failure out may hold the start of a file.
  png_set_write_fn(
      png, out,
      [](png_structp p, png_bytep data, std::size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(shape.width), static_cast<png_uint_32>(shape.height), shape.depth,
               shape.colorType, shape.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!shape.palette.empty()) png_set_PLTE(png, info, shape.palette.data(), static_cast<int>(shape.palette.size()));
  if (!shape.transparency.empty())
    png_set_tRNS(png, info, shape.transparency.data(), static_cast<int>(shape.transparency.size()), nullptr);
  // Writes the header together with the palette and transparency set above, which must stand ahead
  // of the pixel data in the file.
  png_write_info(png, info);
  // Takes the whole picture and makes the Adam7 passes itself, so an interlaced shape lists its
  // rows just as a plain one does.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::string WritePng(const PngShape& shape) {
  std::string out;
  // EXPECT, not ASSERT: a fatal assertion returns without a value and so cannot stand in a
  // function that returns a string.
  EXPECT_TRUE(WritePngTo(shape, &out));
  return out;
}

// Full quality, no chroma subsampling: flat 8 x 8 blocks come back within a
// step or two of what went in.
std::string WriteJpeg(int width, int height, J_COLOR_SPACE space, int components, const Bytes& pixels,
                      bool progressive) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The stock handler ends the process on a fatal error, so there is no failure path here. errors
  // must live as long as info, which points to it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates its own and grows it as needed. It sets buffer and size
  // to their final values in jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = space;
  // Reads in_color_space, which must be set by now, and chooses how the file stores it: RGB input
  // becomes YCbCr, while grey and CMYK stay as they are. The quality, sampling and progression
  // calls below adjust these defaults and so must follow.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  // The defaults would halve the colour resolution of a YCbCr file; 1 x 1 for each component keeps
  // it whole, so one 8-pixel block's colour does not bleed into the next.
  for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, so the loop needs no counter. For 16 RGB pixels a
  // row is 48 bytes, and row 2 starts at byte 96.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(pixels.data() + info.next_scanline * static_cast<std::size_t>(width * components));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  // The buffer came from malloc inside libjpeg and jpeg_destroy_compress leaves it alone, so it is
  // freed here, once its bytes have been copied to out.
  std::free(buffer);
  return out;
}

// A chunk with its length and checksum.
std::string Chunk(std::string_view type, std::string_view data, std::uint32_t length) {
  // PNG stores numbers with the high byte first: 13 becomes 00 00 00 0D.
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  std::string body = std::string(type) + std::string(data);
  // The checksum covers the type and the data but not the length. The length is written as the
  // caller gives it, not measured from data.
  const auto crc =
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return be32(length) + body + be32(crc);
}

std::string Ihdr(std::uint32_t width, std::uint32_t height) {
  std::string data;
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) data += static_cast<char>(v >> shift);
  // The explicit count of 5 keeps the zero bytes, at which a plain C string would end. With two
  // 4-byte sizes before them the data comes to the 13 bytes declared below.
  data += std::string("\x08\x06\x00\x00\x00", 5);
  return Chunk("IHDR", data, 13);
}

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// A failed ASSERT leaves this helper only; the calling test goes on. The sizes are compared first
// so that the loop never indexes past the decoded pixels. Byte 9 is reported as pixel 2, channel
// 1.
void ExpectPixels(const std::optional<platform::Image>& image, int width, int height, const Bytes& rgba, int tolerance,
                  const char* label) {
  ASSERT_TRUE(image) << label;
  EXPECT_EQ(image->width, width) << label;
  EXPECT_EQ(image->height, height) << label;
  ASSERT_EQ(image->rgba.size(), rgba.size()) << label;
  for (std::size_t i = 0; i < rgba.size(); ++i)
    ASSERT_NEAR(image->rgba[i], rgba[i], tolerance) << label << ": pixel " << i / 4 << " channel " << i % 4;
}

TEST(PictureDecode, PngsOfEveryTypeDecodeToTheirPixels) {
  // 9 x 9, so the interlaced one has rows and columns in every pass.
  PngShape interlaced{9, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, {}, {}, {}};
  Bytes interlacedRgba;
  for (int y = 0; y < 9; ++y) {
    // Every channel varies in its own way, so swapped channels or misplaced rows show up: the
    // pixel at x 3, y 2 is 60, 40, 5, 252.
    Bytes row;
    for (int x = 0; x < 9; ++x)
      row.insert(row.end(), {static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 20),
                             static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(255 - x)});
    interlacedRgba.insert(interlacedRgba.end(), row.begin(), row.end());
    interlaced.rows.push_back(row);
  }
  // Packed pixels are read from the high bits down. In palette2 the byte 0b00011011 gives entries
  // 0, 1, 2, 3 and the fifth pixel takes entry 0 from the next byte; in grey1 the bits 101 give
  // white, black, white.
  const struct {
    const char* label;
    PngShape shape;
    Bytes rgba;
  } cases[] = {
      {"rgb8",
       {2, 1, PNG_COLOR_TYPE_RGB, 8, false, {{10, 20, 30, 40, 50, 60}}, {}, {}},
       {10, 20, 30, 255, 40, 50, 60, 255}},
      // 16 bits a channel, each value k * 257, comes back as k.
      {"rgba16",
       {2,
        1,
        PNG_COLOR_TYPE_RGB_ALPHA,
        16,
        false,
        {{0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80, 0x01, 0x01, 0x12, 0x12, 0x34, 0x34, 0x56, 0x56, 0x78, 0x78}},
        {},
        {}},
       {255, 0, 128, 1, 0x12, 0x34, 0x56, 0x78}},
      // Two bits a pixel, four to a byte; entry 1 is a quarter opaque.
      {"palette2",
       {5,
        1,
        PNG_COLOR_TYPE_PALETTE,
        2,
        false,
        {{0b00011011, 0b00000000}},
        {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}},
        {255, 64}},
       {255, 0, 0, 255, 0, 255, 0, 64, 0, 0, 255, 255, 9, 9, 9, 255, 255, 0, 0, 255}},
      {"greyAlpha8",
       {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {{0x30, 0x80, 0xF0, 0x00}}, {}, {}},
       {0x30, 0x30, 0x30, 0x80, 0xF0, 0xF0, 0xF0, 0x00}},
      {"grey1",
       {3, 1, PNG_COLOR_TYPE_GRAY, 1, false, {{0b10100000}}, {}, {}},
       {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"grey16", {1, 1, PNG_COLOR_TYPE_GRAY, 16, false, {{0x40, 0x40}}, {}, {}}, {0x40, 0x40, 0x40, 255}},
      {"interlacedRgba8", interlaced, interlacedRgba},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::string bytes = WritePng(c.shape);
    // PNG is lossless, so the tolerance is 0. The size query further down must agree with the full
    // decode on the same bytes.
    ExpectPixels(platform::DecodeImage(bytes, &error), c.shape.width, c.shape.height, c.rgba, 0, c.label);
    EXPECT_EQ(error, "") << c.label;
    const auto size = platform::ProbeImage(bytes);
    ASSERT_TRUE(size) << c.label;
    EXPECT_EQ(size->width, c.shape.width) << c.label;
    EXPECT_EQ(size->height, c.shape.height) << c.label;
  }
}

TEST(PictureDecode, JpegsOfEveryKindDecodeToTheirPixels) {
  // 16 x 8: a flat block on the left, another on the right.
  auto blocks = [](std::initializer_list<std::uint8_t> left, std::initializer_list<std::uint8_t> right) {
    Bytes pixels;
    // Goes row by row, eight pixels from each side. Each side then fills one 8 x 8 JPEG block with
    // a single colour, which survives the lossy coding nearly unchanged.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) pixels.insert(pixels.end(), x < 8 ? left : right);
    return pixels;
  };
  const Bytes rgb = blocks({200, 40, 90}, {20, 160, 240});
  const Bytes rgbExpected = blocks({200, 40, 90, 255}, {20, 160, 240, 255});
  // In the cmyk case each colour is scaled by the fourth channel over 255: on the left 255 leaves
  // 255, 128, 0 as they are, on the right 255 * 128 / 255 gives 128.
  const struct {
    const char* label;
    J_COLOR_SPACE space;
    int components;
    Bytes pixels;
    bool progressive;
    Bytes rgba;
  } cases[] = {
      {"baseline", JCS_RGB, 3, rgb, false, rgbExpected},
      {"progressive", JCS_RGB, 3, rgb, true, rgbExpected},
      {"greyscale", JCS_GRAYSCALE, 1, blocks({70}, {230}), false, blocks({70, 70, 70, 255}, {230, 230, 230, 255})},
      // Stored as Adobe's inverted CMYK: 255 is no ink.
      {"cmyk", JCS_CMYK, 4, blocks({255, 128, 0, 255}, {255, 255, 255, 128}), false,
       blocks({255, 128, 0, 255}, {128, 128, 128, 255})},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::string bytes = WriteJpeg(16, 8, c.space, c.components, c.pixels, c.progressive);
    ExpectPixels(platform::DecodeImage(bytes, &error), 16, 8, c.rgba, 3, c.label);
    EXPECT_EQ(error, "") << c.label;
    const auto size = platform::ProbeImage(bytes);
    ASSERT_TRUE(size) << c.label;
    EXPECT_EQ(size->width, 16) << c.label;
    EXPECT_EQ(size->height, 8) << c.label;
  }
}

// Each of these made the former decoder read or write outside its memory, ask
// for gigabytes or run for seconds; the other formats are refused by name.
TEST(PictureDecode, HostileAndUnreadFormatsAreRefusedCheaply) {
  std::string bmp = "BM";
  bmp += std::string("\x3c\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 16);
  // Numbers are low byte first, so 30 75 is 0x7530, or 30000. Even at one byte a pixel such a
  // picture would need 900 million bytes.
  bmp += std::string("\x30\x75\0\0\x30\x75\0\0\x01\0\x08\0\x01\0\0\0", 16);  // 30000 x 30000, RLE8
  bmp.resize(60, '\0');
  const std::string jpeg = WriteJpeg(16, 8, JCS_GRAYSCALE, 1, Bytes(128, 90), false);
  // reason is a piece of text the error must contain. The pngTooManyPixels chunks carry correct
  // lengths and checksums, so it is the size that is refused: 8192 * 8192 * 4 bytes would be 256
  // MiB, eight times the bound checked below.
  const struct {
    const char* label;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"pnm16", FromHex("5036360a0a0a0b0a0a0a0a31313131310a0b0a0a0a0a31313131317fff"), "PNM"},
      {"jpegHuffmanTable", FromHex("ffd8ffc4ff01013b00ffd8ffc4ff01013b00"), "JPEG"},
      // A data chunk of almost 2 GiB in a 98-byte file.
      {"pngDataLength",
       [] {
         // The declared length 0x7ffffff0 is just under the 2^31 - 1 that PNG allows. The
         // signature, header chunk and these 8 bytes take 41 bytes, so only 57 bytes follow.
         std::string png = kPngSignature + Ihdr(1, 1) + std::string("\x7f\xff\xff\xf0IDAT", 8);
         png.resize(98, '\x01');
         return png;
       }(),
       "PNG"},
      {"bmpRle", bmp, "BMP"},
      {"pngTooManyPixels", kPngSignature + Ihdr(8192, 8192) + Chunk("IDAT", "\x78\x9c", 2) + Chunk("IEND", "", 0),
       "8192 x 8192"},
      {"pngCut", WritePng({2, 1, PNG_COLOR_TYPE_RGB, 8, false, {{1, 2, 3, 4, 5, 6}}, {}, {}}).substr(0, 50), "PNG"},
      {"jpegCut", jpeg.substr(0, jpeg.size() / 2), "ends before its pixels"},
      {"psd", std::string("8BPS\0\x01", 6) + std::string(40, '\0'), "PSD"},
      {"hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 9999 +X 9999\n", "HDR"},
      {"pic", std::string("\x53\x80\xF6\x34", 4) + std::string(100, '\0'), "PIC"},
      {"tga", std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x10\0\x10\0\x20\x08", 18) + std::string(64, '\0'),
       "no PNG, JPEG or GIF"},
  };
  for (const auto& c : cases) {
    // Reset for each case, before the reading below, so that the peak of an earlier case or of
    // building the table cannot hide what this one uses.
    testsupport::ResetPeakMemory();
    const std::uint64_t before = testsupport::PeakMemoryBytes();
    std::string error;
    EXPECT_EQ(platform::DecodeImage(c.bytes, &error), std::nullopt) << c.label;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.label << ": " << error;
    EXPECT_LT(testsupport::PeakMemoryBytes() - before, 32u << 20) << c.label;
  }
}

TEST(PictureDecode, TheHeaderQueryRefusesWhatTheDecoderRefuses) {
  // cutPng keeps the 8-byte signature, all of the header data up to byte 29 and one byte of its
  // checksum: the size is there, yet the query refuses it. cutGif ends after one of the two bytes
  // of the width.
  const struct {
    const char* label;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"bmp", testsupport::OrangePng(1, 1).replace(0, 8, "BM\0\0\0\0\0\0"), "BMP"},
      {"pnm", "P6\n2 2\n255\n" + std::string(12, '\x7f'), "PNM"},
      {"text", "<html>not found</html>", "no PNG, JPEG or GIF"},
      {"cutPng", testsupport::OrangePng(3, 3).substr(0, 30), "PNG"},
      {"cutGif", "GIF89a\x01", "GIF"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(platform::ProbeImage(c.bytes, &error), std::nullopt) << c.label;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.label << ": " << error;
  }
}

}  // namespace
