#pragma once
// The hover label sample: while the pointer is over the object's collider, a
// red label "This is a Cube！" is drawn near the object's place on screen.

#include <engine/core/Component.h>
#include <engine/gui/Gui.h>

namespace runtime {

class Cube : public engine::Component {
  VSTUDIO_COMPONENT(Cube)
 public:
  static void Bind(engine::Handlers<Cube>& h);
  void OnMouseEnter() { mouseIn = true; }
  void OnMouseExit() { mouseIn = false; }
  void OnGUI() override;

  bool hovered() const { return mouseIn; }

 private:
  bool mouseIn = false;
  engine::GuiStyle style;
};

}  // namespace runtime
