/*
 * Keeps one RGBA buffer for the screen and draws GIF frames into it in turn. BeginFrame first
 * undoes the previous frame as that frame asked, then stores the new rectangle, its clipped part
 * and the palette, which DrawRow uses for each row that follows. Drawing changes the buffer in
 * place, so a caller that wants to keep a frame must copy it before the next BeginFrame.
 */
#include <platform/image/GifCanvas.h>

#include <algorithm>
#include <cstring>

namespace platform {

GifCanvas::GifCanvas(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      rgba_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0) {}

// The end is clamped from the start upward, so a clip is never negative. On a screen 100 wide,
// left 90 and width 20 give 90 to 100; left 120 gives the empty 100 to 100.
GifCanvas::Clip GifCanvas::ClipToScreen(const GifRect& rect) const {
  // Sides come from 16-bit fields, so their sums fit in an int.
  Clip clip;
  clip.x0 = std::clamp(rect.left, 0, width_);
  clip.y0 = std::clamp(rect.top, 0, height_);
  clip.x1 = std::clamp(rect.left + std::max(0, rect.width), clip.x0, width_);
  clip.y1 = std::clamp(rect.top + std::max(0, rect.height), clip.y0, height_);
  return clip;
}

void GifCanvas::Save(const Clip& clip, std::vector<std::uint8_t>& saved) const {
  saved.clear();
  if (clip.x0 == clip.x1 || clip.y0 == clip.y1) return;
  const std::size_t rowBytes = static_cast<std::size_t>(clip.x1 - clip.x0) * 4;
  saved.resize(rowBytes * static_cast<std::size_t>(clip.y1 - clip.y0));
  for (int y = clip.y0; y < clip.y1; ++y)
    std::memcpy(saved.data() + rowBytes * static_cast<std::size_t>(y - clip.y0),
                rgba_.data() + (static_cast<std::size_t>(y) * width_ + clip.x0) * 4, rowBytes);
}

void GifCanvas::Restore(const Clip& clip, const std::vector<std::uint8_t>& saved) {
  const std::size_t rowBytes = static_cast<std::size_t>(clip.x1 - clip.x0) * 4;
  // A size that does not match the clip means nothing usable was saved, and the screen is left as
  // it is.
  if (rowBytes == 0 || saved.size() != rowBytes * static_cast<std::size_t>(clip.y1 - clip.y0)) return;
  for (int y = clip.y0; y < clip.y1; ++y)
    std::memcpy(rgba_.data() + (static_cast<std::size_t>(y) * width_ + clip.x0) * 4,
                saved.data() + rowBytes * static_cast<std::size_t>(y - clip.y0), rowBytes);
}

// The switch must run before the assignments below: it needs the clip, disposal and saved pixels
// of the previous frame.
void GifCanvas::BeginFrame(const GifRect& rect, int disposal, const GifPalette& palette) {
  switch (disposal_) {
    case GifDisposal::kBackground:
      for (int y = clip_.y0; y < clip_.y1; ++y)
        std::fill_n(rgba_.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y) * width_ + clip_.x0) * 4),
                    static_cast<std::ptrdiff_t>(clip_.x1 - clip_.x0) * 4, std::uint8_t{0});
      break;
    case GifDisposal::kPrevious: Restore(clip_, before_); break;
    case GifDisposal::kNone:
    case GifDisposal::kKeep: break;
  }
  rect_ = rect;
  clip_ = ClipToScreen(rect);
  disposal_ = disposal >= 0 && disposal <= 3 ? static_cast<GifDisposal>(disposal) : GifDisposal::kNone;
  palette_ = palette;
  // Saved after the old frame's disposal and before any new row, so it holds exactly what this
  // frame will cover.
  if (disposal_ == GifDisposal::kPrevious)
    Save(clip_, before_);
  else
    before_.clear();
}

void GifCanvas::DrawRow(int row, const std::uint8_t* indices) {
  const int y = rect_.top + row;
  if (row < 0 || row >= rect_.height || y < clip_.y0 || y >= clip_.y1) return;
  std::uint8_t* out = rgba_.data() + (static_cast<std::size_t>(y) * width_ + clip_.x0) * 4;
  for (int x = clip_.x0; x < clip_.x1; ++x, out += 4) {
    // Indices count from the rectangle's own left edge, so columns cut off by the clip are skipped
    // in the row as well.
    const auto& colour = palette_[indices[x - rect_.left]];
    if (colour[3] != 0) std::memcpy(out, colour.data(), 4);
  }
}

}  // namespace platform
