#pragma once
// The logical screen of an animated GIF, onto which its frames are drawn one
// after another, each disposed of as it asks before the next is drawn.

#include <array>
#include <cstdint>
#include <vector>

namespace platform {

// A frame's colours by index, RGBA. Every byte is an index into it, so no
// index reads outside it; an entry with alpha 0 draws nothing (the
// transparent index, and indices the frame's colour table does not hold).
using GifPalette = std::array<std::array<std::uint8_t, 4>, 256>;

// What becomes of a frame's rectangle before the next frame is drawn, as its
// graphic control block says (the values the format gives them; the
// undefined ones 4 to 7 keep the frame, as 0 does).
enum class GifDisposal { kNone = 0, kKeep = 1, kBackground = 2, kPrevious = 3 };

// A frame's rectangle as its descriptor declares it, which may reach past the
// screen; only the part on the screen is drawn.
struct GifRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

class GifCanvas {
 public:
  // Starts fully transparent, as browsers show a GIF (its background colour
  // is not drawn).
  GifCanvas(int width, int height);

  // Disposes of the frame before, then gets ready to draw this one's rows.
  // Restoring to the background clears to transparent.
  void BeginFrame(const GifRect& rect, int disposal, const GifPalette& palette);

  // Row `row` of the current frame's rectangle (0 at its top): rect.width
  // indices.
  void DrawRow(int row, const std::uint8_t* indices);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The screen as shown while the current frame is up: width * height * 4 bytes.
  const std::vector<std::uint8_t>& Rgba() const { return rgba_; }

 private:
  struct Clip {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // on the screen, end exclusive
  };

  Clip ClipToScreen(const GifRect& rect) const;
  // Copies the clipped rectangle between the screen and `saved`, which holds
  // just its rows.
  void Save(const Clip& clip, std::vector<std::uint8_t>& saved) const;
  void Restore(const Clip& clip, const std::vector<std::uint8_t>& saved);

  int width_;
  int height_;
  std::vector<std::uint8_t> rgba_;
  GifRect rect_;
  Clip clip_;
  GifDisposal disposal_ = GifDisposal::kNone;
  GifPalette palette_{};
  // What the current frame's rectangle covered before it, while it asks to be
  // disposed of by restoring that.
  std::vector<std::uint8_t> before_;
};

}  // namespace platform
