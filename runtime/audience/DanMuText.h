#pragma once
// Moves one barrage line toward the end of its run and hands it back to its
// controller's pool once there.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/core/Weak.h>

namespace runtime {

class Comment;

class DanMuText : public engine::Component {
  VSTUDIO_COMPONENT(DanMuText)
 public:
  void Update() override;
  // A new run from where the line was placed: horizontal, at the lane's
  // height, ending at local x -600. The line keeps its controller, so no
  // frame looks it up by name.
  void Begin(Comment& controller);

  int speed = 0;            // local units per second
  engine::Vec3 position{};  // end of the run, in the parent's local space

 private:
  engine::Weak<Comment> controller_;
};

}  // namespace runtime
