#pragma once
// Lays text out as glyph quads: each line shaped by HarfBuzz on the same
// FreeType face (file and face index) that measures texts, so the pen
// advances and line heights are the ones layout measured. Lines are given by
// the caller, as layout wrapped them; a line is placed in its rectangle by
// the alignment, lines stacked one line height apart. Pen positions are
// rounded to whole pixels so that glyphs stay crisp.

#include <engine/gfx/GfxTypes.h>
#include <engine/gfx/GlyphAtlas.h>

#include <platform/font/Font.h>

#include <memory>
#include <string>
#include <string_view>

namespace engine::gfx {

enum class HAlign : std::uint8_t { Left, Center, Right };
enum class VAlign : std::uint8_t { Top, Middle, Bottom };

struct TextBlock {
  std::string_view text;  // the lines as laid out, "\n" or "\r\n" between them
  Rect rect;              // where they go, before the transform
  int fontSize = 14;      // pixels, 1 to FontFace::kMaxPixelSize
  Color color{1, 1, 1, 1};
  HAlign horizontal = HAlign::Left;
  VAlign vertical = VAlign::Top;
  float lineSpacing = 1;  // times the face's line height
  Transform2D transform;  // to screen pixels
};

struct GlyphQuad {
  std::size_t page = 0;
  Rect rect;  // before the block's transform
  Rect uv;    // in the page, from its top-left, as fractions
};

class TextPainter {
 public:
  // Takes effect for the blocks after it; false with the reason when the face cannot be opened.
  bool SetFont(const platform::FontFile& file, std::string* error);
  // The CJK face fontconfig prefers, unless a font was set; false with the reason when there is none.
  bool EnsureFont(std::string* error);
  const platform::FontFile* font() const { return face_ ? &face_->file() : nullptr; }

  // Appends the glyphs of `block`; nothing without a font.
  void Layout(const TextBlock& block, std::vector<GlyphQuad>& out);

  GlyphAtlas& atlas() { return atlas_; }
  const GlyphAtlas& atlas() const { return atlas_; }

 private:
  std::unique_ptr<platform::FontFace> face_;
  int faceId_ = 0;  // a new one for every face, keying the atlas
  GlyphAtlas atlas_;
};

}  // namespace engine::gfx
