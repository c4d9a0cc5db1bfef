/*
 * Packs glyph coverage into square pages, shelf by shelf, and remembers where each glyph went.
 * Find answers from the map, or else rasterizes the glyph, has Place reserve a spot and copies the
 * pixels in. Once Place finds no room, new glyphs are refused until StartFrame wipes the pages;
 * the wipe waits for that call because quads laid out earlier in the frame still point into them.
 */
#include <engine/gfx/GlyphAtlas.h>

#include <algorithm>

namespace engine::gfx {

namespace {
constexpr int kPadding = 1;  // keeps linear filtering from reaching a neighbour
}

void GlyphAtlas::StartFrame() {
  if (!full_) return;
  full_ = false;
  // Tells users of the atlas that old places no longer hold the same pixels. The pages keep their
  // memory; their new versions get the wiped pictures uploaded.
  ++generation_;
  glyphs_.clear();
  for (Page& page : pages_) {
    std::fill(page.rgba.begin(), page.rgba.end(), 0);
    page.penX = page.penY = page.shelfHeight = 0;
    ++page.version;
  }
}

bool GlyphAtlas::Place(int width, int height, std::size_t& index, int& x, int& y) {
  const int w = width + kPadding, h = height + kPadding;
  for (index = 0;; ++index) {
    if (index == pages_.size()) {
      if (pages_.size() == kMaxPages) return false;
      Page fresh;
      fresh.rgba.assign(static_cast<std::size_t>(kPageSize) * kPageSize * 4, 0);
      pages_.push_back(std::move(fresh));
    }
    Page& page = pages_[index];
    // The shelf is closed even if the glyph then does not fit below it; a lower glyph may still
    // start the new shelf later. A 20 x 30 glyph takes 21 x 31.
    if (page.penX + w > kPageSize) {
      page.penY += page.shelfHeight;
      page.penX = 0;
      page.shelfHeight = 0;
    }
    if (page.penY + h <= kPageSize) {
      x = page.penX;
      y = page.penY;
      page.penX += w;
      page.shelfHeight = std::max(page.shelfHeight, h);
      return true;
    }
  }
}

const GlyphAtlas::Glyph* GlyphAtlas::Find(int face, platform::FontFace& font, std::uint32_t glyph, int pixelSize) {
  const Key key{face, pixelSize, glyph};
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second ? &*it->second : nullptr;
  // Glyphs already placed are still found above; only new ones have to wait.
  if (full_) return nullptr;
  std::optional<platform::GlyphBitmap> bitmap = font.Rasterize(glyph, pixelSize);
  // A glyph larger than a page is left out for good, not taken for a full atlas.
  if (!bitmap || bitmap->width == 0 || bitmap->height == 0 || bitmap->width + kPadding > kPageSize ||
      bitmap->height + kPadding > kPageSize) {
    // Remembered as empty, so a space is not rasterized again each time.
    glyphs_.emplace(key, std::nullopt);
    return nullptr;
  }
  Glyph placed;
  if (!Place(bitmap->width, bitmap->height, placed.page, placed.x, placed.y)) {
    full_ = true;
    return nullptr;
  }
  placed.width = bitmap->width;
  placed.height = bitmap->height;
  placed.left = bitmap->left;
  placed.top = bitmap->top;
  Page& page = pages_[placed.page];
  for (int row = 0; row < placed.height; ++row) {
    std::uint8_t* out = page.rgba.data() + (static_cast<std::size_t>(placed.y + row) * kPageSize + placed.x) * 4;
    const std::uint8_t* in = bitmap->coverage.data() + static_cast<std::size_t>(row) * placed.width;
    for (int col = 0; col < placed.width; ++col, out += 4) {
      out[0] = out[1] = out[2] = 255;
      out[3] = in[col];
    }
  }
  ++page.version;
  return &*glyphs_.emplace(key, placed).first->second;
}

}  // namespace engine::gfx
