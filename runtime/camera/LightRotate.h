#pragma once
// A light strip that keeps turning about its vertical axis: one 12 s full
// turn after another, each started once the previous one is over.

#include <engine/core/Component.h>
#include <engine/core/Types.h>
#include <engine/tween/Tween.h>

namespace runtime {

class LightRotate : public engine::Component {
  VSTUDIO_COMPONENT(LightRotate)
 public:
  static void Bind(engine::Handlers<LightRotate>& h);
  void Update() override;

  void LightStrip();  // a turn to (0, -360, 0) over 12 s
  // A turn through the Euler angles `angle` over `time` seconds; two
  // arguments, so it is reached from code only.
  void LightStripAnimation(const engine::Vec3& angle, float time);

  const engine::Tween& stripTween() const { return strip_; }

 private:
  engine::Tween strip_;
};

}  // namespace runtime
