#pragma once
// The subtitle background: a picture fetched once from the room's subtitle
// background location (Global.title_bg), shown at a fixed 650 x 60.

#include <engine/core/Component.h>
#include <engine/ui/Ui.h>

namespace runtime {

class SubtitleTextBg : public engine::Component {
  VSTUDIO_COMPONENT(SubtitleTextBg)
 public:
  void Fields(engine::FieldVisitor& f) override;
  void Awake() override;

  engine::Image* image1 = nullptr;
  float image1_width = 650;
  float image1_higth = 60;
};

}  // namespace runtime
