#include <runtime/widgets/OverlayPlacement.h>

#include <engine/core/GameObject.h>

namespace runtime {

void FitTextNow(engine::Text& text) {
  for (auto* fitter : text.gameObject().GetComponents<engine::ContentSizeFitter>()) fitter->Fit();
}

engine::RectTransform* RectOf(engine::GameObject& object) {
  return dynamic_cast<engine::RectTransform*>(&object.transform());
}

engine::RectTransform* ParentRectOf(engine::GameObject& object) {
  return dynamic_cast<engine::RectTransform*>(object.transform().parent());
}

void ScrollWide(engine::RectTransform& text, float w, float b, float step) {
  const float leftEdge = -b / 2;
  text.SetPivot({0, text.pivot().y});
  // Wholly past the left edge: its right edge (x + w, pivot at its left) is
  // at or beyond the panel's left edge. It would otherwise never come back.
  if (text.anchoredPosition().x + w <= leftEdge) text.SetAnchoredPosition({leftEdge, 0});
  if (text.anchoredPosition().x > leftEdge) text.SetAnchoredPosition({leftEdge, 0});
  if (text.anchoredPosition().x <= leftEdge)
    text.SetAnchoredPosition({text.anchoredPosition().x - step, text.anchoredPosition().y});
}

}  // namespace runtime
