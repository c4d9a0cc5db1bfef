#pragma once
// A light switched on and off by the host and given a new random pastel
// colour (saturation 0.3, full value) at a fixed period.

#include <runtime/camera/SceneRefs.h>

#include <engine/core/Component.h>
#include <engine/core/Types.h>

#include <string>

namespace runtime {

class ChangeLightColor : public engine::Component {
  VSTUDIO_COMPONENT(ChangeLightColor)
 public:
  static void Bind(engine::Handlers<ChangeLightColor>& h);

  void PlayLight(const std::string& type);  // "play" shows the light's object, "stop" hides it
  void ChangeLightStart(float time);        // a new colour after 2 s, then every `time` s
  void ChangeImageColor();

  // The colour of hue h (0 to 1, both ends red) at saturation s and value v.
  static engine::Color HsvToRgb(float h, float s, float v);

 private:
  engine::Color RandomColor();
  MissingReferences missing_;
};

}  // namespace runtime
