/*
 * Opens a font file with FreeType, shapes lines of text with HarfBuzz and rasterizes the resulting
 * glyphs; it also looks up a Chinese-capable system font through fontconfig. A FontFace has one
 * FreeType face, one HarfBuzz font and one buffer, which its methods share and change. Each
 * measuring or drawing method therefore sets the size first, and one face must not be used from
 * two threads at once.
 */
#include <platform/font/Font.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace platform {

// Owns the library handles. Open fills them in one by one, so the destructor has to cope with a
// partly built set.
struct FontFace::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t* font = nullptr;
  hb_buffer_t* buffer = nullptr;
  int size = 0;

  ~Impl() {
    if (buffer) hb_buffer_destroy(buffer);
    if (font)
      hb_font_destroy(font);  // releases the face it references
    else if (face)
      FT_Done_Face(face);
    // Last, because the face belongs to the library and must be released before it.
    if (library) FT_Done_FreeType(library);
  }
};

FontFace::FontFace(FontFile file, std::unique_ptr<Impl> impl) : file_(std::move(file)), impl_(std::move(impl)) {}
FontFace::~FontFace() = default;

// Every early return destroys impl and with it whatever was opened so far. The caller gets
// nullptr, and the reason if error is given.
std::unique_ptr<FontFace> FontFace::Open(const FontFile& file, std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<FontFace> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) return fail("FreeType cannot start");
  if (FT_New_Face(impl->library, file.path.c_str(), file.index, &impl->face) != 0)
    return fail("the font file '" + file.path + "' cannot be read");
  if (!FT_IS_SCALABLE(impl->face)) return fail("the font file '" + file.path + "' has no scalable outlines");
  // Takes a reference of its own on the face, so impl->face stays usable for as long as this font
  // lives.
  impl->font = hb_ft_font_create_referenced(impl->face);
  FT_Done_Face(impl->face);  // the HarfBuzz font holds its own reference now
  // Unhinted advances grow linearly with the size, as layout expects.
  hb_ft_font_set_load_flags(impl->font, FT_LOAD_NO_HINTING);
  impl->buffer = hb_buffer_create();
  if (!hb_buffer_allocation_successful(impl->buffer)) return fail("HarfBuzz has no memory for a buffer");
  return std::unique_ptr<FontFace>(new FontFace(file, std::move(impl)));
}

void FontFace::SetSize(int pixelSize) {
  pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
  // The size starts at 0 and the clamped value is at least 1, so the first call always gets past
  // this check.
  if (pixelSize == impl_->size) return;
  FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixelSize));
  // HarfBuzz keeps its own scale for the font and has to be told after FreeType's size changes;
  // otherwise shaping would go on with the old one.
  hb_ft_font_changed(impl_->font);
  impl_->size = pixelSize;
}

// Leaves the shaped glyphs in the shared buffer and returns their count. The next call clears
// them, so Advance and Shape read the results at once.
unsigned int FontFace::ShapeBuffer(std::string_view line, int pixelSize) {
  SetSize(pixelSize);
  hb_buffer_t* b = impl_->buffer;
  hb_buffer_clear_contents(b);
  // HarfBuzz takes the length as an int, so a longer line is cut at INT32_MAX bytes.
  hb_buffer_add_utf8(b, line.data(), static_cast<int>(std::min<std::size_t>(line.size(), INT32_MAX)), 0, -1);
  // Sets script, direction and language from the text; hb_shape needs a direction.
  hb_buffer_guess_segment_properties(b);
  hb_shape(impl_->font, b, nullptr, 0);
  return hb_buffer_get_length(b);
}

double FontFace::Advance(std::string_view line, int pixelSize) {
  unsigned int count = ShapeBuffer(line, pixelSize);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(impl_->buffer, nullptr);
  // 64-bit sum: a long line at a large size passes 2^31 in 26.6 units.
  std::int64_t sum = 0;
  for (unsigned int i = 0; i < count; ++i) sum += pos[i].x_advance;
  // Positions are in 26.6 fixed point, 64 units to a pixel: a sum of 1600 is 25.0 pixels.
  return static_cast<double>(sum) / 64.0;
}

// Turns advances into glyph positions. With advances of 640 and 704 units and no offsets, the
// glyphs stand at x = 0 and 10, and the line's advance is 21.
ShapedLine FontFace::Shape(std::string_view line, int pixelSize) {
  unsigned int count = ShapeBuffer(line, pixelSize);
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(impl_->buffer, nullptr);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(impl_->buffer, nullptr);
  ShapedLine shaped;
  shaped.glyphs.reserve(count);
  std::int64_t penX = 0, penY = 0;
  for (unsigned int i = 0; i < count; ++i) {
    // After shaping, codepoint holds the font's glyph index, no longer a character; Rasterize
    // takes that index. The offset moves this glyph alone and does not enter the pen position.
    shaped.glyphs.push_back({info[i].codepoint, static_cast<double>(penX + pos[i].x_offset) / 64.0,
                             static_cast<double>(penY + pos[i].y_offset) / 64.0});
    penX += pos[i].x_advance;
    penY += pos[i].y_advance;
  }
  shaped.advance = static_cast<double>(penX) / 64.0;
  return shaped;
}

// Takes a glyph index, not a character. The bitmap is copied out because FreeType reuses the
// face's glyph slot on the next load.
std::optional<GlyphBitmap> FontFace::Rasterize(std::uint32_t glyph, int pixelSize) {
  SetSize(pixelSize);
  // Light hinting snaps only vertically, so the shaped advances still hold.
  if (FT_Load_Glyph(impl_->face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return std::nullopt;
  const FT_GlyphSlot slot = impl_->face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  // Coverage is one byte per pixel, which the copy below relies on; other pixel modes are refused.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return std::nullopt;
  GlyphBitmap out;
  out.width = static_cast<int>(bitmap.width);
  out.height = static_cast<int>(bitmap.rows);
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.coverage.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int row = 0; row < out.height; ++row) {
    // A negative pitch keeps the bottom row first in memory.
    const std::ptrdiff_t memoryRow = bitmap.pitch < 0 ? out.height - 1 - row : row;
    // The pitch may include padding, so rows are stepped by pitch but copied by width. With height
    // 3 and a negative pitch, output row 0 comes from memory row 2.
    const unsigned char* src = bitmap.buffer + memoryRow * std::abs(bitmap.pitch);
    std::copy(src, src + out.width, out.coverage.begin() + static_cast<std::ptrdiff_t>(row) * out.width);
  }
  return out;
}

// Converts the face's 26.6 metrics to pixels. FreeType measures the descender upwards from the
// baseline, so it is normally negative.
FontMetrics FontFace::Metrics(int pixelSize) {
  SetSize(pixelSize);
  const FT_Size_Metrics& m = impl_->face->size->metrics;
  return {static_cast<double>(m.ascender) / 64.0, static_cast<double>(m.descender) / 64.0,
          static_cast<double>(m.height) / 64.0};
}

double FontFace::LineHeight(int pixelSize) {
  SetSize(pixelSize);
  return static_cast<double>(impl_->face->size->metrics.height) / 64.0;
}

// Searches once per process and keeps the outcome, even a failed one, so a font installed later is
// not seen until a restart. call_once makes concurrent first calls wait for the same search.
std::optional<FontFile> FindCjkFont() {
  static std::once_flag once;
  static std::optional<FontFile> found;
  std::call_once(once, [] {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"));
    // Both substitutions must come before FcFontMatch, which expects a completed pattern.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (match) {
      // fontconfig always matches something; only a face with Han glyphs will do.
      FcChar8* file = nullptr;
      FcCharSet* chars = nullptr;
      int index = 0;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
          FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch && FcCharSetHasChar(chars, 0x4E2D) &&
          FcCharSetHasChar(chars, 0x6F14)) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // The file name belongs to match, so it is copied before the pattern is destroyed. The
        // index selects the face in a collection file and stays 0 if the pattern has none.
        found = FontFile{reinterpret_cast<const char*>(file), index};
      }
      FcPatternDestroy(match);
    }
    FcConfigDestroy(config);
  });
  return found;
}

}  // namespace platform
