#pragma once
// A font face for measuring text: FreeType loads it, HarfBuzz shapes it, and
// fontconfig finds a CJK font on the system. A face is used by one thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FontFile {
  std::string path;
  int index = 0;  // face within a collection (.ttc)
  bool operator==(const FontFile&) const = default;
};

// One glyph of a shaped line: its origin in pixels from the line's start on
// the baseline, y up.
struct ShapedGlyph {
  std::uint32_t glyph = 0;
  double x = 0;
  double y = 0;
};

struct ShapedLine {
  std::vector<ShapedGlyph> glyphs;
  double advance = 0;  // the same as Advance() of the line
};

// A glyph's coverage, rows top-down; `left` and `top` place its top-left
// pixel relative to the glyph's origin (y up).
struct GlyphBitmap {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  std::vector<std::uint8_t> coverage;
};

struct FontMetrics {
  double ascender = 0;   // above the baseline
  double descender = 0;  // below it, negative
  double lineHeight = 0;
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
  FontMetrics Metrics(int pixelSize);
  // The glyphs of one line as Advance shapes it, for drawing what was measured.
  ShapedLine Shape(std::string_view line, int pixelSize);
  // nullopt when the face has no such glyph or FreeType cannot render it.
  std::optional<GlyphBitmap> Rasterize(std::uint32_t glyph, int pixelSize);
  const FontFile& file() const { return file_; }

 private:
  struct Impl;
  FontFace(FontFile file, std::unique_ptr<Impl> impl);
  void SetSize(int pixelSize);
  unsigned int ShapeBuffer(std::string_view line, int pixelSize);
  FontFile file_;
  std::unique_ptr<Impl> impl_;
};

// The system's preferred font for Simplified Chinese, if fontconfig knows one
// that really has CJK glyphs. Asked once per process; later calls are free.
std::optional<FontFile> FindCjkFont();

}  // namespace platform
