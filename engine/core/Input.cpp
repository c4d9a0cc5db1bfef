#include <engine/core/Input.h>

namespace engine {

float Input::GetAxis(const std::string& name) const {
  auto it = axes_.find(name);
  if (it != axes_.end()) return it->second;
  if (name == "Mouse X") return mouseDelta_.x * pointerSensitivity;
  if (name == "Mouse Y") return mouseDelta_.y * pointerSensitivity;
  if (name == "Mouse ScrollWheel") return wheel_;
  return 0;
}

void Input::BeginFrame() {
  down_.clear();
  up_.clear();
  for (int i = 0; i < 3; ++i) mouseDown_[i] = mouseUp_[i] = false;
  axes_.clear();
  wheel_ = 0;
  Vec2 before = mousePosition_;
  // Touches that ended or were cancelled last frame are gone; the others stay
  // until an event moves them.
  std::vector<Touch> kept;
  for (auto& t : touches_)
    if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) {
      t.phase = TouchPhase::Stationary;
      t.deltaPosition = {0, 0};
      kept.push_back(t);
    }
  touches_ = std::move(kept);

  auto mouseButton = [&](int b, bool down) {
    if (b < 0 || b > 2) return;
    if (down && !mouseHeld_[b]) mouseDown_[b] = true;
    if (!down && mouseHeld_[b]) mouseUp_[b] = true;
    mouseHeld_[b] = down;
  };

  for (auto& e : queued_) {
    if (auto* t = std::get_if<TouchInput>(&e)) {
      for (const Touch& in : t->touches) {
        bool replaced = false;
        for (auto& have : touches_)
          if (have.fingerId == in.fingerId) {
            have = in;
            replaced = true;
          }
        if (!replaced) touches_.push_back(in);
        if (simulateMouseWithTouches && in.fingerId == touches_.front().fingerId) {
          mousePosition_ = in.position;
          if (in.phase == TouchPhase::Began) mouseButton(0, true);
          if (in.phase == TouchPhase::Ended || in.phase == TouchPhase::Canceled) mouseButton(0, false);
        }
      }
    } else if (auto* m = std::get_if<MouseInput>(&e)) {
      if (m->hasPosition) mousePosition_ = m->position;
      if (m->button >= 0) mouseButton(m->button, m->down);
      wheel_ += m->wheel;
    } else if (auto* k = std::get_if<KeyInput>(&e)) {
      if (k->down) {
        if (!held_.count(k->key)) down_.insert(k->key);
        held_.insert(k->key);
      } else if (held_.erase(k->key)) {
        up_.insert(k->key);
      }
    } else if (auto* a = std::get_if<AxisInput>(&e)) {
      axes_[a->name] = a->value;
    }
  }
  queued_.clear();
  mouseDelta_ = mousePosition_ - before;
}

}  // namespace engine
