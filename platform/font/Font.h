#pragma once
// A font face for measuring text: FreeType loads it, HarfBuzz shapes it, and
// fontconfig finds a CJK font on the system. A face is used by one thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct FontFile {
  std::string path;
  int index = 0;  // face within a collection (.ttc)
};

class FontFace {
 public:
  // Sizes are clamped to this so that FreeType's 26.6 sizes stay far from overflow.
  static constexpr int kMaxPixelSize = 1000;

  // nullptr with a reason when the file is missing or not a font FreeType reads.
  static std::unique_ptr<FontFace> Open(const FontFile& file, std::string* error);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // Pen advance of one line of UTF-8 text shaped at `pixelSize` (1 to
  // kMaxPixelSize), in pixels. Invalid UTF-8 shapes as replacement characters.
  double Advance(std::string_view line, int pixelSize);
  // Distance between baselines of two lines at `pixelSize`, in pixels.
  double LineHeight(int pixelSize);
  const FontFile& file() const { return file_; }

 private:
  struct Impl;
  FontFace(FontFile file, std::unique_ptr<Impl> impl);
  void SetSize(int pixelSize);
  FontFile file_;
  std::unique_ptr<Impl> impl_;
};

// The system's preferred font for Simplified Chinese, if fontconfig knows one
// that really has CJK glyphs. Asked once per process; later calls are free.
std::optional<FontFile> FindCjkFont();

}  // namespace platform
