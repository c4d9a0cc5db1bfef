/*
 * Finds which pixels may differ between two successive frames and returns them as a few
 * rectangles. Begin opens a frame, Add and AddWhole record each item's key and box at the same
 * index of two parallel lists, and End pairs them with the lists kept from the frame before. Boxes
 * the pairing finds changed go through MergeBoxes, which accepts extra pixels for fewer regions.
 */
#include <engine/gfx/DamageTracker.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace engine::gfx {

namespace {

// A region costs a clear, a resolve and a walk over the items besides its
// pixels: two boxes are drawn as one when their union adds no more than this.
constexpr std::int64_t kJoinSlack = 48 * 48;
// Boxes kept apart while they come in; more are joined, cheapest first.
constexpr std::size_t kWorkingBoxes = 32;

// Negative when the boxes overlap: two equal 10 x 10 boxes cost 100 - 200 = -100.
std::int64_t JoinCost(const PixelBox& a, const PixelBox& b) { return a.Union(b).Area() - a.Area() - b.Area(); }

// Joins the pair of `boxes` whose union adds the fewest pixels.
void JoinCheapest(std::vector<PixelBox>& boxes) {
  // Needs at least two boxes. bestJ is always above bestI, so erasing it leaves bestI's place
  // valid.
  std::size_t bestI = 0, bestJ = 1;
  std::int64_t best = JoinCost(boxes[0], boxes[1]);
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j)
      if (const std::int64_t cost = JoinCost(boxes[i], boxes[j]); cost < best) {
        best = cost;
        bestI = i;
        bestJ = j;
      }
  boxes[bestI] = boxes[bestI].Union(boxes[bestJ]);
  boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(bestJ));
}

// Adds `box`, joining it with every box it is cheap to join with.
void Absorb(std::vector<PixelBox>& boxes, PixelBox box) {
  for (std::size_t i = 0; i < boxes.size();) {
    if (JoinCost(boxes[i], box) <= kJoinSlack) {
      box = box.Union(boxes[i]);
      boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(i));
      // The grown box may now be cheap to join with one passed over earlier, so the scan starts
      // again. It ends because each join removes a box.
      i = 0;
    } else {
      ++i;
    }
  }
  boxes.push_back(box);
}

// Marks the entries of `sequence` outside one longest increasing subsequence.
std::vector<bool> OutOfOrder(const std::vector<std::uint32_t>& sequence) {
  std::vector<std::size_t> tails;  // index into sequence of the smallest tail of each length
  std::vector<std::size_t> before(sequence.size(), SIZE_MAX);
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    // A smaller tail leaves more room to extend a run, and `before` links each entry to the one it
    // follows. For 1, 2, 0 the walk back from the last tail goes over 2 and 1, so only 0 stays
    // marked.
    const auto at = std::lower_bound(tails.begin(), tails.end(), sequence[i],
                                     [&](std::size_t t, std::uint32_t v) { return sequence[t] < v; });
    if (at != tails.begin()) before[i] = *(at - 1);
    if (at == tails.end())
      tails.push_back(i);
    else
      *at = i;
  }
  std::vector<bool> out(sequence.size(), true);
  for (std::size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = before[i]) out[i] = false;
  return out;
}

}  // namespace

PixelBox PixelBox::Union(const PixelBox& o) const {
  // An empty box must not stretch the union to its own corners, such as the origin for a default
  // box.
  if (Empty()) return o;
  if (o.Empty()) return *this;
  return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

std::vector<PixelBox> MergeBoxes(std::vector<PixelBox> boxes, std::size_t maxCount) {
  std::vector<PixelBox> kept;
  for (const PixelBox& b : boxes) {
    if (b.Empty()) continue;
    Absorb(kept, b);
    if (kept.size() > kWorkingBoxes) JoinCheapest(kept);
  }
  while (kept.size() > std::max<std::size_t>(maxCount, 1)) JoinCheapest(kept);
  return kept;
}

KeyHasher& KeyHasher::Bytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  auto mix = [&](std::uint64_t word) {
    state_ ^= word;
    state_ *= 0xff51afd7ed558ccdull;
    state_ ^= state_ >> 32;
  };
  for (; size >= 8; p += 8, size -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    mix(word);
  }
  // The count of leftover bytes goes in ahead of them, so one zero byte (0x0100) and two
  // (0x020000) differ. It is mixed even when no bytes are left over.
  std::uint64_t tail = size;
  for (std::size_t i = 0; i < size; ++i) tail = (tail << 8) | p[i];
  mix(tail ^ 0xa5a5a5a5a5a5a5a5ull);
  return *this;
}

std::uint64_t KeyHasher::Key() const {
  std::uint64_t h = state_;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

void DamageTracker::Begin(int width, int height, std::uint64_t layout) {
  width_ = width;
  height_ = height;
  layout_ = layout;
  keys_.clear();
  boxes_.clear();
}

void DamageTracker::Add(std::uint64_t key, float x0, float y0, float x1, float y1) {
  PixelBox box;
  if (!(x0 < x1 && y0 < y1)) {
    // Draws nothing (NaN included).
  } else if (std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)) {
    // Clamped while still a float, as converting an out-of-range float to int is undefined. With
    // the margin, x0 = 10.3 and x1 = 20.6 give 8 to 23, cut to the picture.
    auto clampX = [&](float v) { return static_cast<int>(std::clamp(v, -1.0f, static_cast<float>(width_) + 1)); };
    auto clampY = [&](float v) { return static_cast<int>(std::clamp(v, -1.0f, static_cast<float>(height_) + 1)); };
    box = {std::max(0, clampX(std::floor(x0)) - kMargin), std::max(0, clampY(std::floor(y0)) - kMargin),
           std::min(width_, clampX(std::ceil(x1)) + kMargin), std::min(height_, clampY(std::ceil(y1)) + kMargin)};
  } else {
    box = {0, 0, width_, height_};
  }
  // Items that draw nothing are recorded too, with an empty box that MergeBoxes drops, so keys_
  // and boxes_ stay in step.
  keys_.push_back(key);
  boxes_.push_back(box);
}

void DamageTracker::AddWhole(std::uint64_t key) {
  keys_.push_back(key);
  boxes_.push_back({0, 0, width_, height_});
}

std::vector<PixelRect> DamageTracker::End() {
  const std::vector<PixelRect> whole{{0, 0, width_, height_}};
  const bool comparable =
      known_ && width_ == previousWidth_ && height_ == previousHeight_ && layout_ == previousLayout_;
  std::vector<PixelBox> damaged;
  if (comparable) {
    // Each item is matched with the first unmatched item of the same key before.
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> before;
    for (std::uint32_t i = 0; i < previousKeys_.size(); ++i) before[previousKeys_[i]].push_back(i);
    std::unordered_map<std::uint64_t, std::size_t> taken;
    std::vector<bool> stayed(previousKeys_.size(), false);
    std::vector<std::uint32_t> matchedOld;
    std::vector<std::size_t> matchedNew;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      const auto it = before.find(keys_[i]);
      // Equal keys are used up in order: with two old and three new items of one key, the third
      // new one is damaged.
      std::size_t& next = taken[keys_[i]];
      if (it == before.end() || next == it->second.size()) {
        damaged.push_back(boxes_[i]);
        continue;
      }
      const std::uint32_t old = it->second[next++];
      stayed[old] = true;
      matchedOld.push_back(old);
      matchedNew.push_back(i);
    }
    for (std::size_t i = 0; i < previousKeys_.size(); ++i)
      if (!stayed[i]) damaged.push_back(previousBoxes_[i]);
    // Items that stayed but changed places among the others.
    const std::vector<bool> moved = OutOfOrder(matchedOld);
    // With A, B, C before and B, C, A now, matchedOld is 1, 2, 0, so only A is damaged.
    for (std::size_t k = 0; k < moved.size(); ++k)
      if (moved[k]) damaged.push_back(boxes_[matchedNew[k]].Union(previousBoxes_[matchedOld[k]]));
  }
  known_ = true;
  previousWidth_ = width_;
  previousHeight_ = height_;
  previousLayout_ = layout_;
  // This frame becomes the one to compare with, even when it is drawn whole. Begin clears the
  // older lists that land in keys_ and boxes_.
  previousKeys_.swap(keys_);
  previousBoxes_.swap(boxes_);
  if (!comparable) return whole;

  const std::vector<PixelBox> merged = MergeBoxes(std::move(damaged), kMaxRegions);
  std::int64_t area = 0;
  for (const PixelBox& b : merged) area += b.Area();
  // For a 1000 x 500 picture, more than 300000 pixels means a whole redraw. With no damage the sum
  // is 0 and the returned list is empty.
  if (static_cast<double>(area) > kWholeShare * static_cast<double>(width_) * height_) return whole;
  std::vector<PixelRect> regions;
  for (const PixelBox& b : merged) regions.push_back({b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0});
  return regions;
}

}  // namespace engine::gfx
