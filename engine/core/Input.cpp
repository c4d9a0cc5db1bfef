#include <engine/core/Input.h>

#include <algorithm>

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

  text_.clear();
  std::vector<InputEvent> events = std::move(queued_);
  queued_.clear();
  std::vector<InputEvent> later;  // ends of touches that began in this frame
  std::set<int> waiting;          // fingers whose reports now wait for the next frame
  for (auto& e : events) {
    if (auto* t = std::get_if<TouchInput>(&e)) {
      TouchInput deferred;
      for (const TouchReport& in : t->touches) {
        auto have =
            std::find_if(touches_.begin(), touches_.end(), [&](const Touch& k) { return k.fingerId == in.fingerId; });
        bool ends = in.phase == TouchPhase::Ended || in.phase == TouchPhase::Canceled;
        if (waiting.count(in.fingerId) || (have != touches_.end() && have->phase == TouchPhase::Began && ends)) {
          // A tap inside one frame still shows its press: the end (and what
          // follows it) waits a frame.
          waiting.insert(in.fingerId);
          deferred.touches.push_back(in);
          continue;
        }
        if (have == touches_.end()) {
          touches_.push_back(Touch{in.fingerId, in.position, in.deltaPosition.value_or(Vec2(0, 0)), in.phase});
        } else {
          // Several reports in one frame add up to the frame's movement.
          have->deltaPosition += in.deltaPosition.value_or(in.position - have->position);
          have->position = in.position;
          if (have->phase != TouchPhase::Began) have->phase = in.phase;
        }
        if (simulateMouseWithTouches && in.fingerId == touches_.front().fingerId) {
          mousePosition_ = in.position;
          mousePresent_ = true;
          if (in.phase == TouchPhase::Began) mouseButton(0, true);
          if (ends) mouseButton(0, false);
        }
      }
      if (!deferred.touches.empty()) later.push_back(std::move(deferred));
    } else if (auto* m = std::get_if<MouseInput>(&e)) {
      mousePresent_ = true;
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
    } else if (auto* x = std::get_if<TextInput>(&e)) {
      text_.push_back(std::move(*x));
    }
  }
  // Anything queued meanwhile stays behind the carried-over ends.
  for (auto& e : queued_) later.push_back(std::move(e));
  queued_ = std::move(later);
  mouseDelta_ = mousePosition_ - before;
}

}  // namespace engine
