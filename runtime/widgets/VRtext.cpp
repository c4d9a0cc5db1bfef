#include <runtime/widgets/VRtext.h>

#include <runtime/common/Messages.h>
#include <runtime/widgets/OverlayPlacement.h>
#include <runtime/widgets/TextStyle.h>

#include <engine/core/Engine.h>
#include <engine/ui/Utf16.h>

#include <algorithm>

namespace runtime {

void VRtext::Fields(engine::FieldVisitor& f) {
  f("charsPerSecond", charsPerSecond);
  f.Ref("myText", myText);
}

void VRtext::Start() {
  if (!myText) {
    LogError("VRtext on '" + gameObject().name() + "' has no text element; set \"myText\" in the scene.");
    return;
  }
  FitTextNow(*myText);
  rect = RectOf(myText->gameObject());
  rectBg = ParentRectOf(myText->gameObject());
}

void VRtext::Update() {
  Place();
  if (isActive) Step();
}

void VRtext::Place() {
  if (!rect || !rectBg) return;
  // The width of the text as it is now, not as the last layout pass left it,
  // so a new text is placed in the very next frame.
  FitTextNow(*myText);
  const float w = rect->rect().width;
  const float b = rectBg->rect().width;
  if (w <= b) {
    rect->SetAnchoredPosition({0, 0});
    rect->SetPivot({0.5f, rect->pivot().y});
    return;
  }
  ScrollWide(*rect, w, b, kScrollStep);
}

void VRtext::VRTextColor(const std::string& colour) { SetTextColor(myText, colour); }

void VRtext::VRTextFontSize(int size) { SetTextFontSize(myText, size); }

void VRtext::VRTtextAlignment(const std::string& word) {
  auto pivotX = SetTextAlignment(myText, word);
  if (pivotX && rect) rect->SetPivot({*pivotX, rect->pivot().y});
}

void VRtext::ShowTextStart(const std::string& text) {
  // A new text starts over: from its first character, and without the
  // emptying that the previous run scheduled.
  CancelInvoke(&VRtext::OnShow);
  if (myText) myText->SetText(text);
  isActive = true;
  timer = 0;
  currentPos = 0;
  charsPerSecond = std::max(kMinInterval, charsPerSecond);
  words = text;
}

void VRtext::StartEffect() { isActive = true; }

void VRtext::OnShow() {
  if (myText) myText->SetText("");
}

void VRtext::Step() {
  const int length = static_cast<int>(engine::Utf16Length(words));
  // Also ends a run whose text is empty or shorter than what was shown.
  if (currentPos >= length) {
    Finish();
    return;
  }
  timer += static_cast<float>(engine().time().deltaTime);
  if (timer < charsPerSecond) return;
  timer = 0;
  ++currentPos;
  std::string shown = engine::Utf16Prefix(words, static_cast<std::size_t>(currentPos));
  // A character of two units is revealed whole, never half of it.
  if (static_cast<int>(engine::Utf16Length(shown)) < currentPos) {
    ++currentPos;
    shown = engine::Utf16Prefix(words, static_cast<std::size_t>(currentPos));
  }
  if (myText) myText->SetText(shown);
  if (currentPos >= length) Finish();
}

void VRtext::Finish() {
  isActive = false;
  timer = 0;
  currentPos = 0;
  Invoke(&VRtext::OnShow, 1.0f);
}

void VRtext::Bind(engine::Handlers<VRtext>& h) {
  h.Add(kVRTextColor, &VRtext::VRTextColor);
  h.Add(kVRTextFontSize, &VRtext::VRTextFontSize);
  h.Add(kVRTtextAlignment, &VRtext::VRTtextAlignment);
  h.Add("ShowTextStart", &VRtext::ShowTextStart);
  h.Add("StartEffect", &VRtext::StartEffect);
  h.Add("OnShow", &VRtext::OnShow);
}

}  // namespace runtime
