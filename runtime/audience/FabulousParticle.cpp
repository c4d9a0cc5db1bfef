/*
 * Turns two quick presses on the 3D view into a like message for the button object and a particle
 * burst. Start looks up the particle system and the like switch; Update then holds each press
 * against the UI, the camera and the switch before it compares times, so a press dropped by one of
 * these tests leaves t1 as it was.
 */
#include <runtime/audience/FabulousParticle.h>

#include <runtime/audience/AudienceMessages.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/RuntimeContext.h>
#include <runtime/common/SceneNames.h>

#include <engine/core/Engine.h>
#include <engine/gui/Gui.h>
#include <engine/input/PointerDispatcher.h>
#include <engine/render/Camera.h>
#include <engine/render/ParticleSystem.h>

namespace runtime {

void FabulousParticle::Start() {
  L = GetComponent<engine::ParticleSystem>();
  fabulous = ReadSwitch(Context(*this).prefs, kFabulous);
}

void FabulousParticle::Update() {
  const engine::Input& input = engine().input();
  const bool mousePress = input.GetMouseButtonDown(0);
  const bool touchPress = input.touchCount() > 0 && input.GetTouch(0).phase == engine::TouchPhase::Began;
  if (!mousePress && !touchPress) return;
  // With fingers on the screen the first finger is the press; a mouse press
  // without touches is judged by the pointer.
  const int pointer = input.touchCount() > 0 ? input.GetTouch(0).fingerId : -1;
  if (engine().System<engine::PointerDispatcher>().IsPointerOverGameObject(pointer)) return;
  if (pointer == -1 && engine().System<engine::Gui>().hotControl() != 0) return;
  engine::Camera* camera = engine::Camera::Main(engine());
  if (!once_.Check(*this, camera != nullptr, "main camera", "double taps")) return;
  if (camera->depth != 1 || fabulous != Switch::On) return;

  // Half of real time makes the 0.2 below mean 0.4 seconds: presses at 10.0 s and 10.3 s give 5.0
  // and 5.15, and the difference of 0.15 counts as a double tap.
  const double now = engine().time().realtimeSinceStartup * 0.5;
  t2 = now;
  if (now - t1 < 0.2) {
    engine().SendMessage(kFabulousButtonObject, kFabulousAppearButton);
    if (once_.Check(*this, L != nullptr, "particle system", "the burst")) L->Play();
  }
  // Stored after a double tap as well, so a third quick press pairs with the second and sends
  // another like message.
  t1 = now;
}

}  // namespace runtime
