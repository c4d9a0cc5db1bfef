#pragma once
// The subtitle line on "VRShowText": the text element inside its background
// panel, its style commands, its per-frame placement (centred when it fits
// the panel, scrolling left when wider) and a typewriter that reveals a text
// one character at a time.

#include <engine/core/Component.h>
#include <engine/core/RectTransform.h>
#include <engine/ui/Ui.h>

#include <string>

namespace runtime {

class VRtext : public engine::Component {
  VSTUDIO_COMPONENT(VRtext)
 public:
  static void Bind(engine::Handlers<VRtext>& h);
  void Fields(engine::FieldVisitor& f) override;
  void Start() override;
  void Update() override;

  void VRTextColor(const std::string& colour);
  void VRTextFontSize(int size);
  void VRTtextAlignment(const std::string& word);  // also moves the text's own pivot x
  void ShowTextStart(const std::string& text);
  void StartEffect();
  void OnShow();

  float charsPerSecond = 0;  // seconds between two revealed characters, despite the name
  std::string words;
  bool isActive = false;
  float timer = 0;
  engine::Text* myText = nullptr;
  int currentPos = 0;  // UTF-16 units revealed
  engine::RectTransform* rect = nullptr;
  engine::RectTransform* rectBg = nullptr;

  static constexpr float kScrollStep = 1.2f;  // units per frame
  static constexpr float kMinInterval = 0.3f;

 private:
  void Place();
  void Step();
  void Finish();
};

}  // namespace runtime
