#pragma once
// The marquee title on "MarqueeShowText": a text element inside its panel
// (the parent of this component's object). A title that fits stands at the
// panel's left edge; a wider one scrolls left, 2 units a frame.

#include <engine/core/Component.h>
#include <engine/core/RectTransform.h>
#include <engine/ui/Ui.h>

#include <string>

namespace runtime {

class LatestNewsText : public engine::Component {
  VSTUDIO_COMPONENT(LatestNewsText)
 public:
  static void Bind(engine::Handlers<LatestNewsText>& h);
  void Fields(engine::FieldVisitor& f) override;
  void Start() override;
  void Update() override;

  void MarqueeTextLate(const std::string& text);
  void MarqueeTextColor(const std::string& colour);
  void MarqueeTextFontSize(int size);
  void MarqueeTtextAlignment(const std::string& word);
  void MyText();

  engine::Text* myText = nullptr;
  engine::RectTransform* rect = nullptr;
  engine::RectTransform* rectBg = nullptr;

  static constexpr float kScrollStep = 2.0f;  // units per frame
};

}  // namespace runtime
