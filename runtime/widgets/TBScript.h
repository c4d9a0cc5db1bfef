#pragma once
// The station logo on "TV": a picture fetched from the room's logo location
// (preference "stationLogo") and a logo text with its style commands, which
// can turn around at a fixed interval.

#include <engine/core/Component.h>
#include <engine/core/Types.h>
#include <engine/ui/Ui.h>

#include <string>

namespace runtime {

class TBScript : public engine::Component {
  VSTUDIO_COMPONENT(TBScript)
 public:
  static void Bind(engine::Handlers<TBScript>& h);
  void Fields(engine::FieldVisitor& f) override;
  void Awake() override;

  void TBShow(const std::string& text);
  void TBShowTextColor(const std::string& colour);
  void TBShowTextFontSize(int size);
  void TBShowTtextAlignment(const std::string& word);
  void TB_Invoke(const std::string& style);
  // Turns every `seconds`, the first 1 s from now; replaces a running series.
  void TBAnimationStart(float seconds);
  void TB_style();  // one turn in the stored style
  // Not reachable by name: a message carries no angle.
  void TBAnimation(const engine::Vec3& angle, float seconds);

  engine::Text* TbShow = nullptr;
  std::string TBstyle;
  engine::Image* image1 = nullptr;
  float image1_width = 0;
  float image1_higth = 0;

  static constexpr float kTurnSeconds = 3.0f;
  static constexpr float kFirstTurnDelay = 1.0f;
};

}  // namespace runtime
