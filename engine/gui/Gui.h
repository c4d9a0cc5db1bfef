#pragma once
// Immediate-mode GUI: labels declared from OnGUI, kept as that frame's list.
// Rectangles are in screen pixels with y running down from the top of the
// screen (unlike world and UI positions, whose y runs up from the bottom).
//
//   void OnGUI() override {
//     engine::GuiStyle style;
//     style.fontSize = 30;
//     engine().System<engine::Gui>().Label({sx, sy, 100, 50}, "This is a Cube!", style);
//   }

#include <engine/core/Engine.h>
#include <engine/core/Types.h>
#include <engine/ui/Ui.h>

#include <string>
#include <vector>

namespace engine {

struct GuiRect {
  float x = 0, y = 0, width = 0, height = 0;  // y from the top
  bool operator==(const GuiRect&) const = default;
};

struct GuiStyle {
  int fontSize = 14;
  Color textColor{1, 1, 1, 1};
  TextAnchor alignment = TextAnchor::UpperLeft;
};

struct GuiLabel {
  GuiRect rect;
  std::string text;
  GuiStyle style;
};

class Gui : public FrameSystem {
 public:
  explicit Gui(Engine& engine) : engine_(engine) {}

  static void Install(Engine& engine);

  // Valid inside OnGUI only; elsewhere logged and ignored.
  void Label(const GuiRect& rect, std::string text, const GuiStyle& style = {});
  // The labels of the latest GUI step: valid from the end of that step until
  // the next frame's GUI step begins.
  const std::vector<GuiLabel>& labels() const { return labels_; }

  // The id of the control the pointer is pressing; 0 when none. A control
  // sets it on press; it returns to 0 when the primary button is released.
  int hotControl() const { return hotControl_; }
  void SetHotControl(int id) { hotControl_ = id; }

  void AfterInput() override;
  void BeforeGui() override;
  void AfterLate() override;

 private:
  Engine& engine_;
  std::vector<GuiLabel> labels_;
  int hotControl_ = 0;
  bool inGui_ = false;
};

}  // namespace engine
