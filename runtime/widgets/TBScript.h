#pragma once
// The station logo on "TV": a picture fetched from the room's logo location
// (preference "stationLogo") and a logo text with its style commands, which
// can turn around at a fixed interval.
//
// Each turn is one whole turn (360 degrees about its style's axis, over 3 s)
// from wherever the logo stands when it begins, added to any turn still
// running: with an interval under 3 s the turns overlap and the logo spins
// faster for a while, but no turn is cut short, and once the last has ended
// the logo stands as it stood before the first. (Aiming each turn at the
// absolute angle 360 instead would make a turn that starts from 320 degrees
// a turn of 40.) The logo turns about the centre of its rectangle, which the
// scene sets as its pivot, so it stays where it is on the screen.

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
  void TB_style();  // one whole turn in the stored style, from where the logo stands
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
