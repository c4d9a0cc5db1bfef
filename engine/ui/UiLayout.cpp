#include <engine/ui/UiLayout.h>

#include <engine/core/GameObject.h>
#include <engine/core/Scene.h>
#include <engine/ui/TextMeasure.h>
#include <engine/ui/Ui.h>

namespace engine {

void UiLayout::Watch(LayoutInput& input) {
  input.layoutSlot_ = inputs_.size();
  inputs_.push_back(&input);
}

void UiLayout::Forget(LayoutInput& input) {
  const std::size_t slot = input.layoutSlot_;
  if (slot >= inputs_.size() || inputs_[slot] != &input) return;
  inputs_[slot] = inputs_.back();
  inputs_[slot]->layoutSlot_ = slot;
  inputs_.pop_back();
}

void UiLayout::AfterLate() {
  for (LayoutInput* input : inputs_)
    if (input->LayoutInputChanged()) input->LayoutTransform().MarkLayoutDirty();
  // A new font measures every text again.
  const std::uint64_t font = engine_.System<TextMeasure>().fontVersion();
  const bool all = font != fontVersion_;
  fontVersion_ = font;
  Pass(all);
}

void UiLayout::Pass(bool all) {
  // The roots in place, with no list made every frame: layout never adds,
  // removes or re-parents objects.
  for (auto& scene : engine_.loadedScenes())
    for (const auto& o : scene->Objects())
      if (!o->transform().parent() && !o->IsDestroyed()) LayOut(*o, true, all);
}

// From the roots down: a child is reached only under active parents, and
// only where it or something below it was marked (or the pass is forced).
// The marks of an inactive subtree stay; activating it marks it again.
// Canvases and fitters act only on rectangles, so other objects are only passed through.
void UiLayout::LayOut(GameObject& g, bool top, bool forced) {
  if (!(top ? g.activeInHierarchy() : g.activeSelf())) return;
  Transform& t = g.transform();
  auto* rt = t.AsRect();
  // A root canvas follows the screen every frame; that is a few comparisons.
  if (rt && !rt->parent())  // a canvas below another object is only a rectangle
    if (auto* canvas = g.GetComponent<Canvas>()) canvas->Fit();
  forced = forced || t.layoutDirty();
  if (!forced && !t.layoutBelow()) return;
  if (rt && forced) {
    for (auto* fitter : g.GetComponents<ContentSizeFitter>()) fitter->Fit();
    rt->Apply();
    ++laidOut_;
  }
  // Layout moves and sizes; it never changes the tree, so the children are not copied.
  const std::vector<Transform*>& kids = t.children();
  for (std::size_t i = 0; i < kids.size(); ++i) LayOut(kids[i]->gameObject(), false, forced);
  // Last: the fitters above mark what they resize while the pass is on it.
  t.ClearLayoutMarks();
}

}  // namespace engine
