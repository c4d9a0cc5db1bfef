#pragma once
// The background video of 2D studios: plays "studio.mp4" of the studio's
// scene folder when the studio type is "2D背景" and switches its part of the
// scene (its parent object) off otherwise. Nothing sends it messages; scene
// controls may call its handlers.

#include <runtime/widgets/VideoControls.h>

#include <string>

namespace runtime {

class SceneMp4 : public VideoControls {
  VSTUDIO_COMPONENT(SceneMp4)
 public:
  static void Bind(engine::Handlers<SceneMp4>& h);
  void Awake() override;
  void Start() override;

  void PlayVide(const std::string& location);
  void PlayVideButton();
  void LoopVideButton();

  static constexpr char kVideoFile[] = "/studio.mp4";
};

}  // namespace runtime
