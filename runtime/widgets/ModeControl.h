#pragma once
// The single image on "ImageControl1": one picture downloaded into `image1`
// and stretched to the element's size, shown and hidden by event words, and
// two full turns about y.

#include <engine/core/Component.h>
#include <engine/core/Types.h>
#include <engine/ui/Ui.h>

#include <optional>
#include <string>

namespace runtime {

class ModeControl : public engine::Component {
  VSTUDIO_COMPONENT(ModeControl)
 public:
  static void Bind(engine::Handlers<ModeControl>& h);
  void Fields(engine::FieldVisitor& f) override;
  void Awake() override;

  void ResourceMode1(const std::optional<std::string>& location);  // none: hides the element
  void ImageEventType_1(const std::string& word);
  void ImageShow();
  void ImageOnShow();
  void Image_Invoke(const std::string& style);
  // Not reachable by name: a message carries no angle.
  void ImageAnimation(const engine::Vec3& angle, float seconds);

  engine::Image* image1 = nullptr;
  float image1_width = 0;
  float image1_higth = 0;

  static constexpr float kEventDelay = 1.0f;
  static constexpr float kTurnSeconds = 3.0f;
};

}  // namespace runtime
