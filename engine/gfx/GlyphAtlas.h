#pragma once
// Rasterized glyphs packed into atlas pages: RGBA8 pictures, white with the
// glyph's coverage as alpha, so a tinted textured quad draws a glyph in any
// colour. Glyphs are cached by face, size and glyph; a page's version changes
// whenever a glyph is added, for the renderer to upload it again. When every
// page is full the atlas starts over at the next frame.

#include <engine/gfx/GfxTypes.h>

#include <platform/font/Font.h>

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace engine::gfx {

class GlyphAtlas {
 public:
  static constexpr int kPageSize = 1024;
  static constexpr std::size_t kMaxPages = 4;

  struct Glyph {
    std::size_t page = 0;
    int x = 0, y = 0, width = 0, height = 0;  // in the page, rows top-down
    int left = 0, top = 0;                    // from the glyph's origin, y up
  };
  struct Page {
    std::vector<std::uint8_t> rgba;
    std::uint64_t version = 0;
    int penX = 0, penY = 0, shelfHeight = 0;
  };

  // The glyph in the atlas, rasterizing it on first use; nullptr for a glyph
  // with no pixels (a space) or when the atlas is full for this frame.
  const Glyph* Find(int face, platform::FontFace& font, std::uint32_t glyph, int pixelSize);
  // Drops every glyph if the atlas ran full since the last call.
  void StartFrame();

  const std::vector<Page>& pages() const { return pages_; }
  std::size_t glyphCount() const { return glyphs_.size(); }
  // Changes when the atlas starts over; until then a placed glyph's pixels
  // stay as they are while others are added.
  std::uint64_t generation() const { return generation_; }

 private:
  bool Place(int width, int height, std::size_t& page, int& x, int& y);

  using Key = std::tuple<int, int, std::uint32_t>;  // face, size, glyph
  std::map<Key, std::optional<Glyph>> glyphs_;      // nullopt: nothing to draw
  std::vector<Page> pages_;
  bool full_ = false;
  std::uint64_t generation_ = 0;
};

}  // namespace engine::gfx
