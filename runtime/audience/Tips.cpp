/*
 * Moves the object a little each frame, scaled by the frame time so that the speed does not depend
 * on the frame rate.
 */
#include <runtime/audience/Tips.h>

#include <engine/core/Engine.h>

namespace runtime {

void Tips::Update() {
  engine::Transform& t = transform();
  t.SetPosition(t.position() - t.right() * static_cast<float>(120.0 * engine().time().deltaTime));
}

}  // namespace runtime
