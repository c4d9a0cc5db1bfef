#pragma once
// The parts of the picture a frame changes. Each item a frame draws (a mesh,
// a particle, a 2D quad) comes with a key of everything that decides its
// pixels and the box of pixels it may touch. Against the frame before, an
// item that came, went, or moved in the drawing order relative to the items
// that stayed damages its box. A pixel outside every damaged box is covered
// by the same items, in the same order, as before, so it keeps its colour.
// What reaches every pixel (the camera, the lights, the clear colour, the
// passes) is the frame's layout: when it changes, the whole picture is
// damaged.
//
//   tracker.Begin(width, height, layoutKey);
//   tracker.Add(key, x0, y0, x1, y1);   // each item, in drawing order
//   for (const PixelRect& r : tracker.End()) ...  // clear and redraw r

#include <engine/gfx/GfxTypes.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::gfx {

// Pixels [x0, x1) x [y0, y1), from the bottom-left.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  std::int64_t Area() const { return Empty() ? 0 : std::int64_t{x1 - x0} * (y1 - y0); }
  bool Meets(const PixelBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  PixelBox Union(const PixelBox& o) const;
  bool operator==(const PixelBox&) const = default;
};

// Fewer boxes covering at least the same pixels: pairs whose union costs
// little more than the two are joined, then the cheapest pairs until at most
// `maxCount` are left.
std::vector<PixelBox> MergeBoxes(std::vector<PixelBox> boxes, std::size_t maxCount);

// A 64-bit hash of the bytes given, for item and layout keys.
class KeyHasher {
 public:
  template <class T>
  KeyHasher& Value(const T& v) {
    return Bytes(&v, sizeof v);
  }
  KeyHasher& Bytes(const void* data, std::size_t size);
  std::uint64_t Key() const;

 private:
  std::uint64_t state_ = 0x9e3779b97f4a7c15ull;
};

class DamageTracker {
 public:
  // Antialiased edges reach a pixel or so beyond an item's geometry.
  static constexpr int kMargin = 2;
  static constexpr std::size_t kMaxRegions = 6;
  // Past this share of the picture the whole is drawn: fewer passes over the scene.
  static constexpr double kWholeShare = 0.6;

  void Begin(int width, int height, std::uint64_t layout);
  // An item covering at most [x0, x1) x [y0, y1) in pixels, before the margin.
  void Add(std::uint64_t key, float x0, float y0, float x1, float y1);
  void AddWhole(std::uint64_t key);
  // The regions to draw again: none when nothing changed; the whole picture
  // after Forget, on the first frame, or when the layout or size changed.
  std::vector<PixelRect> End();
  // The next frame is drawn whole.
  void Forget() { known_ = false; }
  // The boxes of the items of the frame last ended, in the order they came.
  const std::vector<PixelBox>& boxes() const { return previousBoxes_; }

 private:
  int width_ = 0, height_ = 0;
  std::uint64_t layout_ = 0;
  bool known_ = false;  // the frame before is there to compare with
  std::vector<std::uint64_t> keys_, previousKeys_;
  std::vector<PixelBox> boxes_, previousBoxes_;
  int previousWidth_ = 0, previousHeight_ = 0;
  std::uint64_t previousLayout_ = 0;
};

}  // namespace engine::gfx
