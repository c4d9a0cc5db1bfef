/*
 * Keeps the marquee title placed inside its panel. Start looks up the two rectangles, and Update
 * measures and places the title from them each frame. The message handlers touch only the text
 * element, so their changes take effect on the layout at the next Update.
 */
#include <runtime/widgets/LatestNewsText.h>

#include <runtime/common/Messages.h>
#include <runtime/widgets/OverlayPlacement.h>
#include <runtime/widgets/TextStyle.h>

#include <engine/core/GameObject.h>

namespace runtime {

void LatestNewsText::Fields(engine::FieldVisitor& f) { f.Ref("myText", myText); }

void LatestNewsText::Start() {
  if (!myText) {
    LogError("LatestNewsText on '" + gameObject().name() + "' has no text element; set \"myText\" in the scene.");
    return;
  }
  FitTextNow(*myText);
  rect = RectOf(myText->gameObject());
  rectBg = ParentRectOf(gameObject());
}

void LatestNewsText::Update() {
  // Both stay null when Start found no text element, so this check also guards the use of myText
  // below.
  if (!rect || !rectBg) return;
  // The width of the text as it is now, not as the last layout pass left it,
  // so a new text is placed in the very next frame.
  FitTextNow(*myText);
  const float w = rect->rect().width;
  const float b = rectBg->rect().width;
  // With pivot x at 0 the anchored x is the title's left edge. A title 300 wide in a panel 400
  // wide gets x = -200 and ends at 100. Setting this each frame also brings back a title that was
  // scrolling before it became short.
  if (w <= b) {
    rect->SetPivot({0, rect->pivot().y});
    rect->SetAnchoredPosition({-b / 2, 0});
    return;
  }
  // For w = 500 and b = 400 the title runs from -200 down to -700, where its right edge meets the
  // panel's left edge. The next call puts it back to -200 and steps on to -202.
  ScrollWide(*rect, w, b, kScrollStep);
}

void LatestNewsText::MarqueeTextLate(const std::string& text) {
  // The position is kept, so a new wide title goes on scrolling from where the old one was.
  if (myText) myText->SetText(text);
  Log("跑马灯标题：" + (myText ? myText->text() : std::string()));
}

void LatestNewsText::MarqueeTextColor(const std::string& colour) { SetTextColor(myText, colour); }

void LatestNewsText::MarqueeTextFontSize(int size) { SetTextFontSize(myText, size); }

void LatestNewsText::MarqueeTtextAlignment(const std::string& word) { (void)SetTextAlignment(myText, word); }

void LatestNewsText::MyText() {
  if (myText) myText->SetText("");
}

void LatestNewsText::Bind(engine::Handlers<LatestNewsText>& h) {
  h.Add(kMarqueeTextLate, &LatestNewsText::MarqueeTextLate);
  h.Add(kMarqueeTextColor, &LatestNewsText::MarqueeTextColor);
  h.Add(kMarqueeTextFontSize, &LatestNewsText::MarqueeTextFontSize);
  h.Add("MarqueeTtextAlignment", &LatestNewsText::MarqueeTtextAlignment);
  h.Add("MyText", &LatestNewsText::MyText);
}

}  // namespace runtime
