/*
 * Turns a block of text into quads that point into atlas pages, leaving the drawing to the caller.
 * Layout splits the text at newlines, has the face shape each line that is not empty and looks the
 * glyphs up in the atlas under the face's id and the pixel size. A font has to be in place first,
 * through SetFont or EnsureFont; without one Layout appends nothing.
 */
#include <engine/gfx/TextPainter.h>

#include <algorithm>
#include <cmath>

namespace engine::gfx {

bool TextPainter::SetFont(const platform::FontFile& file, std::string* error) {
  // The font already open keeps its id, so setting it again leaves its atlas entries in use.
  if (face_ && face_->file() == file) return true;
  auto face = platform::FontFace::Open(file, error);
  if (!face) return false;
  face_ = std::move(face);
  // The atlas outlives the face, so a new id keeps the old face's glyphs from being found for the
  // new one.
  ++faceId_;
  return true;
}

bool TextPainter::EnsureFont(std::string* error) {
  if (face_) return true;
  auto file = platform::FindCjkFont();
  if (!file) {
    if (error) *error = "fontconfig knows no CJK font (the Debian package fonts-wqy-microhei has one)";
    return false;
  }
  return SetFont(*file, error);
}

void TextPainter::Layout(const TextBlock& block, std::vector<GlyphQuad>& out) {
  if (!face_ || block.fontSize < 1) return;
  const int size = std::min(block.fontSize, platform::FontFace::kMaxPixelSize);
  const platform::FontMetrics metrics = face_->Metrics(size);
  const double step = metrics.lineHeight * block.lineSpacing;

  std::vector<std::string_view> lines;
  for (std::string_view rest = block.text;;) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  const double blockHeight = step * static_cast<double>(lines.size());
  const Rect& r = block.rect;
  double top = r.top();
  if (block.vertical == VAlign::Middle)
    top = r.y + (r.height + blockHeight) / 2;
  else if (block.vertical == VAlign::Bottom)
    top = r.y + blockHeight;
  // The face's ascent and descent sit in the middle of each line's height.
  const double baselineDrop = metrics.ascender + (metrics.lineHeight - (metrics.ascender - metrics.descender)) / 2;
  const double inv = 1.0 / GlyphAtlas::kPageSize;

  for (std::size_t i = 0; i < lines.size(); ++i) {
    // An empty line still takes up its height, as the baseline follows from i.
    if (lines[i].empty()) continue;
    const platform::ShapedLine shaped = face_->Shape(lines[i], size);
    double x = r.x;
    if (block.horizontal == HAlign::Center)
      x = r.x + (r.width - shaped.advance) / 2;
    else if (block.horizontal == HAlign::Right)
      x = r.right() - shaped.advance;
    const double penX = std::round(x);
    const double baseline = std::round(top - static_cast<double>(i) * step - baselineDrop);
    for (const platform::ShapedGlyph& g : shaped.glyphs) {
      const GlyphAtlas::Glyph* glyph = atlas_.Find(faceId_, *face_, g.glyph, size);
      // Shaped positions count from the line's start, so a skipped glyph does not shift those
      // after it.
      if (!glyph) continue;
      const double left = penX + std::round(g.x) + glyph->left;
      const double glyphTop = baseline + std::round(g.y) + glyph->top;
      GlyphQuad quad;
      quad.page = glyph->page;
      quad.rect = {static_cast<float>(left), static_cast<float>(glyphTop - glyph->height),
                   static_cast<float>(glyph->width), static_cast<float>(glyph->height)};
      quad.uv = {static_cast<float>(glyph->x * inv), static_cast<float>(glyph->y * inv),
                 static_cast<float>(glyph->width * inv), static_cast<float>(glyph->height * inv)};
      out.push_back(quad);
    }
  }
}

}  // namespace engine::gfx
