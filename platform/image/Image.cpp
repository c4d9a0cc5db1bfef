#include <platform/image/Image.h>

#include <platform/image/Gif.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <cstdio>

#include <climits>
#include <csetjmp>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

// Both libraries report errors by a callback that must not return, so each
// decoder leaves it by longjmp to a setjmp in a member function of its own
// that holds no object with a destructor; what must be freed lives in the
// decoder, whose destructor runs in the caller as usual.

namespace platform {

namespace {

enum class Format { Png, Jpeg, Gif, Refused, Unknown };

struct Sniffed {
  Format format = Format::Unknown;
  const char* name = "";
  std::string refusal;  // why the bytes are not decoded, for the formats not read
};

Sniffed RefusedFormat(const char* name) {
  return {Format::Refused, name,
          std::string("The picture is a ") + name + ", which is not decoded here: pictures are PNG, JPEG or GIF."};
}

// Known by their first bytes. The refused ones are what other decoders read
// and hostile files broke; no picture of ours is in them.
Sniffed Sniff(std::string_view bytes) {
  if (bytes.empty()) return {Format::Unknown, "", "The picture data is empty."};
  if (bytes.size() > static_cast<std::size_t>(INT_MAX))
    return {Format::Unknown, "", "The picture data is too large to decode."};
  auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
  if (starts(std::string_view("\x89PNG\r\n\x1a\n", 8))) return {Format::Png, "PNG", {}};
  if (starts("\xFF\xD8\xFF")) return {Format::Jpeg, "JPEG", {}};
  if (starts("GIF87a") || starts("GIF89a")) return {Format::Gif, "GIF", {}};
  if (starts("BM")) return RefusedFormat("BMP");
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') return RefusedFormat("PNM");
  if (starts("8BPS")) return RefusedFormat("PSD");
  if (starts("#?RADIANCE") || starts("#?RGBE")) return RefusedFormat("HDR");
  if (starts("\x53\x80\xF6\x34")) return RefusedFormat("PIC");
  return {Format::Unknown, "", "The data is no PNG, JPEG or GIF picture."};
}

std::string TooManyPixels(int width, int height) {
  return "The picture declares " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
         std::to_string(kMaxImagePixels) + " decoded here.";
}

bool Oversized(int width, int height) { return static_cast<long long>(width) * height > kMaxImagePixels; }

// PNG through libpng: expanded to 8-bit RGBA whatever its type, depth or
// interlacing.
class PngDecoder {
 public:
  explicit PngDecoder(std::string_view bytes) : bytes_(bytes) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &PngDecoder::Fail, &PngDecoder::Warn);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~PngDecoder() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;

  // Reads the chunks before the pixels and sets the conversion to RGBA.
  bool ReadHeader() {
    if (!png_ || !info_) return Refuse("out of memory");
    if (setjmp(jump_)) return false;
    png_set_read_fn(png_, this, &PngDecoder::Read);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Mutated files rarely keep their checksums; the fuzzer goes past them.
    png_set_crc_action(png_, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(png_, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    // Text, profiles and the other chunks that change no pixel here are
    // skipped unread.
    static const png_byte kIgnored[] =
        "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0"
        "sPLT\0sRGB\0tEXt\0tIME\0zTXt\0";
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kIgnored, static_cast<int>(sizeof kIgnored / 5));
    png_set_chunk_malloc_max(png_, kMaxChunkBytes);
    png_read_info(png_, info_);
    width_ = static_cast<int>(png_get_image_width(png_, info_));
    height_ = static_cast<int>(png_get_image_height(png_, info_));
    png_set_expand(png_);
    png_set_scale_16(png_);
    png_set_gray_to_rgb(png_);
    png_set_add_alpha(png_, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    if (png_get_rowbytes(png_, info_) != static_cast<std::size_t>(width_) * 4) return Refuse("its rows are not RGBA");
    return true;
  }

  // Rows into out, width() * height() * 4 bytes.
  bool ReadPixels(std::vector<png_bytep>& rows) {
    if (setjmp(jump_)) return false;
    png_read_image(png_, rows.data());
    return true;
  }

  int width() const { return width_; }
  int height() const { return height_; }
  const char* message() const { return message_; }

 private:
  static constexpr png_alloc_size_t kMaxChunkBytes = 8'000'000;

  bool Refuse(const char* text) {
    std::snprintf(message_, sizeof message_, "%s", text);
    return false;
  }
  static void Fail(png_structp png, png_const_charp text) {
    auto* self = static_cast<PngDecoder*>(png_get_error_ptr(png));
    self->Refuse(text ? text : "unknown error");
    std::longjmp(self->jump_, 1);
  }
  static void Warn(png_structp, png_const_charp) {}
  static void Read(png_structp png, png_bytep out, std::size_t count) {
    auto* self = static_cast<PngDecoder*>(png_get_io_ptr(png));
    if (count > self->bytes_.size() - self->at_) png_error(png, "the data ends early");
    std::memcpy(out, self->bytes_.data() + self->at_, count);
    self->at_ += count;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::jmp_buf jump_;
  char message_[200] = "";
  int width_ = 0, height_ = 0;
};

// JPEG through libjpeg-turbo: baseline, progressive, greyscale and CMYK to
// 8-bit RGBA. A file that ends before its pixels do is refused, not padded.
class JpegDecoder {
 public:
  explicit JpegDecoder(std::string_view bytes) : bytes_(bytes) {
    info_.err = jpeg_std_error(&errors_.base);
    errors_.base.error_exit = &JpegDecoder::Fail;
    errors_.base.emit_message = &JpegDecoder::Message;
    errors_.base.output_message = [](j_common_ptr) {};
    errors_.self = this;
    progress_.progress_monitor = &JpegDecoder::Progress;
  }
  // Nothing to free while the memory manager is not made (mem null).
  ~JpegDecoder() { jpeg_destroy_decompress(&info_); }
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  bool ReadHeader() {
    if (setjmp(jump_)) return false;
    jpeg_create_decompress(&info_);
    info_.progress = &progress_;
    jpeg_mem_src(&info_, reinterpret_cast<const unsigned char*>(bytes_.data()),
                 static_cast<unsigned long>(bytes_.size()));
    if (jpeg_read_header(&info_, TRUE) != JPEG_HEADER_OK) return Refuse("it holds no picture");
    return true;
  }

  // Rows into out, width() * height() * 4 bytes.
  bool ReadPixels(std::uint8_t* out) {
    if (setjmp(jump_)) return false;
    const bool cmyk = info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK;
    info_.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    // Bounds the whole-image buffers of progressive files: a few bytes per
    // pixel for the usual components, more only for a crafted layout.
    const long long pixels = static_cast<long long>(width()) * height();
    info_.mem->max_memory_to_use = static_cast<long>(pixels * 8 + (16LL << 20));
    jpeg_start_decompress(&info_);
    if (static_cast<int>(info_.output_width) != width() || static_cast<int>(info_.output_height) != height() ||
        info_.output_components != 4)
      return Refuse("it decodes to another size than it declares");
    const std::size_t stride = static_cast<std::size_t>(width()) * 4;
    while (info_.output_scanline < info_.output_height) {
      JSAMPROW row = out + info_.output_scanline * stride;
      if (jpeg_read_scanlines(&info_, &row, 1) != 1) return Refuse("its rows end early");
    }
    // Adobe's CMYK, which libjpeg writes too, is stored inverted: 255 is no ink.
    if (cmyk)
      for (std::uint8_t* p = out; p != out + stride * static_cast<std::size_t>(height()); p += 4) {
        const unsigned k = p[3];
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * k + 127) / 255);
        p[3] = 0xFF;
      }
    return true;
  }

  int width() const { return static_cast<int>(info_.image_width); }
  int height() const { return static_cast<int>(info_.image_height); }
  const char* message() const { return message_; }

 private:
  // More scans than any encoder writes; each costs a pass over the picture.
  static constexpr int kMaxScans = 500;

  struct Errors {
    jpeg_error_mgr base;  // first, so libjpeg's pointer to it is one to this
    JpegDecoder* self = nullptr;
  };

  bool Refuse(const char* text) {
    std::snprintf(message_, sizeof message_, "%s", text);
    return false;
  }
  [[noreturn]] void Leave(const char* text) {
    Refuse(text);
    std::longjmp(jump_, 1);
  }
  static JpegDecoder& Of(j_common_ptr info) { return *reinterpret_cast<Errors*>(info->err)->self; }
  static void Fail(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    Of(info).Leave(text);
  }
  // Warnings about damaged data are borne, as browsers do; only the end of
  // the data before the pixels' end refuses the file.
  static void Message(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) Of(info).Leave("the data ends before its pixels do");
  }
  static void Progress(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
      Of(info).Leave("it has more scans than any encoder writes");
  }

  std::string_view bytes_;
  jpeg_decompress_struct info_{};
  Errors errors_{};
  jpeg_progress_mgr progress_{};
  std::jmp_buf jump_;
  char message_[JMSG_LENGTH_MAX + 40] = "";
};

template <typename Decoder>
std::optional<Image> DecodeWith(std::string_view bytes, const char* format, std::string* error) {
  auto fail = [&](std::string text) -> std::optional<Image> {
    if (error) *error = std::move(text);
    return std::nullopt;
  };
  Decoder decoder(bytes);
  if (!decoder.ReadHeader()) return fail(std::string("Cannot decode the ") + format + ": " + decoder.message() + ".");
  if (decoder.width() <= 0 || decoder.height() <= 0) return fail(std::string("The ") + format + " has no pixels.");
  if (Oversized(decoder.width(), decoder.height())) return fail(TooManyPixels(decoder.width(), decoder.height()));
  Image image;
  image.width = decoder.width();
  image.height = decoder.height();
  image.rgba.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
  bool read = false;
  if constexpr (std::is_same_v<Decoder, PngDecoder>) {
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (std::size_t y = 0; y < rows.size(); ++y)
      rows[y] = image.rgba.data() + y * static_cast<std::size_t>(image.width) * 4;
    read = decoder.ReadPixels(rows);
  } else {
    read = decoder.ReadPixels(image.rgba.data());
  }
  if (!read) return fail(std::string("Cannot decode the ") + format + ": " + decoder.message() + ".");
  return image;
}

template <typename Decoder>
std::optional<ImageSize> ProbeWith(std::string_view bytes, const char* format, std::string* error) {
  Decoder decoder(bytes);
  if (!decoder.ReadHeader()) {
    if (error) *error = std::string("Cannot read the ") + format + "'s header: " + decoder.message() + ".";
    return std::nullopt;
  }
  return ImageSize{decoder.width(), decoder.height()};
}

}  // namespace

std::optional<Image> DecodeImage(std::string_view bytes, std::string* error) {
  const Sniffed sniffed = Sniff(bytes);
  switch (sniffed.format) {
    case Format::Png: return DecodeWith<PngDecoder>(bytes, sniffed.name, error);
    case Format::Jpeg: return DecodeWith<JpegDecoder>(bytes, sniffed.name, error);
    case Format::Gif: {
      auto gif = DecodeGif(bytes, error);
      if (!gif) return std::nullopt;
      return std::move(gif->frames.front().image);
    }
    case Format::Refused:
    case Format::Unknown: break;
  }
  if (error) *error = sniffed.refusal;
  return std::nullopt;
}

std::optional<ImageSize> ProbeImage(std::string_view bytes, std::string* error) {
  Sniffed sniffed = Sniff(bytes);
  switch (sniffed.format) {
    case Format::Png: return ProbeWith<PngDecoder>(bytes, sniffed.name, error);
    case Format::Jpeg: return ProbeWith<JpegDecoder>(bytes, sniffed.name, error);
    case Format::Gif:
      // Every frame is composed onto the logical screen, whose size leads the file.
      if (bytes.size() >= 10)
        return ImageSize{static_cast<unsigned char>(bytes[6]) | static_cast<unsigned char>(bytes[7]) << 8,
                         static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8};
      sniffed.refusal = "The GIF ends inside its header.";
      break;
    case Format::Refused:
    case Format::Unknown: break;
  }
  if (error) *error = std::move(sniffed.refusal);
  return std::nullopt;
}

}  // namespace platform
