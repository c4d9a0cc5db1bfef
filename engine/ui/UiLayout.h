#pragma once
// The UI layout pass: once per frame, after the late updates, it lays out
// the subtrees marked since the last pass (Transform::MarkLayoutDirty) and
// nothing else. Rectangle changes mark themselves; the inputs of the
// fitters that code writes directly (a text's font size, say) are watched
// here, so that an untouched frame lays out nothing.

#include <engine/core/Engine.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class GameObject;

// A component whose public fields feed the layout.
class LayoutInput {
 public:
  virtual ~LayoutInput() = default;
  // Whether the fields changed since the last call; the answer is taken.
  virtual bool LayoutInputChanged() = 0;
  virtual Transform& LayoutTransform() = 0;

 private:
  friend class UiLayout;
  std::size_t layoutSlot_ = 0;
};

class UiLayout : public FrameSystem {
 public:
  explicit UiLayout(Engine& e) : engine_(e) {}
  void AfterLate() override;
  // Lays out every active rectangle, marked or not (a forced pass).
  void LayOutAll() { Pass(true); }
  // Rectangles laid out by the passes so far, for tests of what a change costs.
  std::uint64_t laidOut() const { return laidOut_; }

  void Watch(LayoutInput& input);
  void Forget(LayoutInput& input);

 private:
  void Pass(bool all);
  void LayOut(GameObject& g, bool top, bool forced);

  Engine& engine_;
  std::vector<LayoutInput*> inputs_;
  std::uint64_t fontVersion_ = 0;
  std::uint64_t laidOut_ = 0;
};

}  // namespace engine
