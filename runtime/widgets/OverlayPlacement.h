#pragma once
// Placement rules shared by the two one-line texts (subtitle and marquee): a
// text element whose width follows its text, inside a background panel, both
// anchored so that the panel's left edge lies at x = -B/2 of the text's
// anchored position (B: the panel's width).

#include <engine/core/RectTransform.h>
#include <engine/ui/Ui.h>

namespace runtime {

// One forced horizontal pass of the text's content-size fitter, so its width
// is current at start.
void FitTextNow(engine::Text& text);

// The rectangle of an object, or nullptr for an object outside a canvas.
engine::RectTransform* RectOf(engine::GameObject& object);
engine::RectTransform* ParentRectOf(engine::GameObject& object);

// For a text of width w wider than its panel of width b: pivot x 0, the left
// edge put at the panel's left edge unless it is already there or further
// left, then one step of `step` units to the left. A text that has scrolled
// wholly past the panel's left edge starts again from that edge.
void ScrollWide(engine::RectTransform& text, float w, float b, float step);

}  // namespace runtime
