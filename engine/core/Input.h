#pragma once
// Input state of the current frame, built in the input step from the events
// the driver queued for it.

#include <engine/core/Types.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position{0, 0};       // pixels from the bottom-left corner
  Vec2 deltaPosition{0, 0};  // movement since the last frame
  TouchPhase phase = TouchPhase::Began;
};

// One finger as a driver reports it. Without a movement, the movement is taken
// from the finger's last known position (zero for a new finger).
struct TouchReport {
  int fingerId = 0;
  Vec2 position{0, 0};
  std::optional<Vec2> deltaPosition;
  TouchPhase phase = TouchPhase::Began;
};

struct TouchInput {
  std::vector<TouchReport> touches;
};
struct MouseInput {
  int button = -1;  // -1: no button change
  bool down = false;
  bool hasPosition = false;
  Vec2 position{0, 0};
  float wheel = 0;
};
struct KeyInput {
  std::string key;
  bool down = false;
};
struct AxisInput {
  std::string name;
  float value = 0;
};
// Text typed into the focused input field; `submit` ends the edit after it.
struct TextInput {
  std::string text;
  bool submit = false;
};
using InputEvent = std::variant<TouchInput, MouseInput, KeyInput, AxisInput, TextInput>;

class Input {
 public:
  void Queue(InputEvent e) { queued_.push_back(std::move(e)); }  // for the next frame

  bool GetKey(const std::string& key) const { return held_.count(key) > 0; }
  bool GetKeyDown(const std::string& key) const { return down_.count(key) > 0; }
  bool GetKeyUp(const std::string& key) const { return up_.count(key) > 0; }
  bool GetMouseButton(int b) const { return b >= 0 && b < 3 && mouseHeld_[b]; }
  bool GetMouseButtonDown(int b) const { return b >= 0 && b < 3 && mouseDown_[b]; }
  bool GetMouseButtonUp(int b) const { return b >= 0 && b < 3 && mouseUp_[b]; }
  Vec2 mousePosition() const { return mousePosition_; }
  // Whether a mouse, or a touch standing in for it, has been reported. A
  // phone has none until the first touch; until then no pointer hovers.
  bool mousePresent() const { return mousePresent_; }
  float GetAxis(const std::string& name) const;  // "Mouse X", "Mouse Y", "Mouse ScrollWheel", others as fed
  int touchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& GetTouch(int i) const { return touches_.at(static_cast<std::size_t>(i)); }
  const std::vector<Touch>& touches() const { return touches_; }
  // Typed text of this frame, in arrival order; the UI hands it to the focused field.
  const std::vector<TextInput>& textInput() const { return text_; }

  bool simulateMouseWithTouches = true;  // a touch also drives mouse button 0, as on a phone
  float pointerSensitivity = 0.1f;       // pixels to "Mouse X"/"Mouse Y" units

  void BeginFrame();  // the engine's input step

 private:
  std::vector<InputEvent> queued_;
  std::set<std::string> held_, down_, up_;
  bool mouseHeld_[3] = {false, false, false};
  bool mouseDown_[3] = {false, false, false};
  bool mouseUp_[3] = {false, false, false};
  Vec2 mousePosition_{0, 0};
  bool mousePresent_ = false;
  Vec2 mouseDelta_{0, 0};
  float wheel_ = 0;
  std::map<std::string, float> axes_;
  std::vector<Touch> touches_;
  std::vector<TextInput> text_;
};

}  // namespace engine
