#pragma once
// The image carousel on "RotationChart": one image element per location of
// a list, pictures downloaded one after the other, then brought forward one
// at a time by a move tick every 3 s. An image rests hidden at the start
// point, jumps to the carousel's own position at its tick, stays there 3.5 s
// (so two overlap for 0.5 s) and jumps to the end point, hidden again.

#include <engine/core/Component.h>
#include <engine/core/Types.h>
#include <engine/core/Weak.h>
#include <engine/tween/Tween.h>
#include <engine/ui/Ui.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace runtime {

class RotationChartScript : public engine::Component {
  VSTUDIO_COMPONENT(RotationChartScript)
 public:
  static void Bind(engine::Handlers<RotationChartScript>& h);
  void Awake() override;
  void Start() override;
  void Update() override;

  void RoationImage(const std::string& list);
  void RotationEventType(const std::string& word);
  void PlayRotation();
  void OutRotation();
  void MoveImg();
  void RotationTime(float seconds);  // stored only: the tick period stays kTickSeconds

  std::vector<engine::Weak<engine::Image>> m_img;
  std::optional<std::vector<std::string>> Image_imag;       // absent until a list arrives
  std::optional<std::vector<std::string>> Image_imag_true;  // set once every download was tried
  engine::Vec3 imgMoveStaet{};
  std::deque<engine::Weak<engine::Image>> m_queue;
  bool isStartImplement = true;
  engine::Vec3 imgMoveEnd{};
  float image1_width = 0;
  float image1_higth = 0;
  float RotationChartTime = 0;

  static constexpr float kTickSeconds = 3.0f;
  static constexpr float kShownSeconds = 3.5f;
  static constexpr float kEventDelay = 1.0f;
  static constexpr char kCarouselPath[] = "PlayCanvas/ImageRotationChart/RotationChart";

 private:
  engine::Routine ImageRoutine(std::vector<std::string> pieces);
  void RemoveListElements();
  void RefreshElements();
  bool Queued(const engine::Image* image) const;

  // The elements made for the current list, and the moves started on them,
  // so that a new list can take them away again.
  std::vector<engine::Weak<engine::GameObject>> listObjects_;
  std::vector<engine::Tween> moves_;
  engine::RoutineId imageRoutine_ = 0;
  engine::RoutineId fetch_ = 0;
  bool emptyLogged_ = false;
};

}  // namespace runtime
