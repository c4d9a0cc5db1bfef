/*
 * Lets a press that began off the UI steer the camera around a target, and hops between four fixed
 * seats while nobody steers. Update turns presses and releases into isCanvas; LateUpdate acts on
 * it, setting isCamera while steering and clearing it by timer after a cool-down. RandomCamera
 * does nothing while isCamera is set.
 */
#include <runtime/camera/CameraController.h>

#include <runtime/common/PrefKeys.h>
#include <runtime/common/RuntimeContext.h>

#include <engine/core/Engine.h>
#include <engine/input/PointerDispatcher.h>

namespace runtime {

namespace {
constexpr float kCoolDownSeconds = 15;
constexpr float kFirstHopSeconds = 3;
constexpr float kHopPeriodSeconds = 5;
}  // namespace

void CameraController::Fields(engine::FieldVisitor& f) { settings.Fields(f, ""); }

// Read afresh at each call, so a changed studio type affects steering at once, whereas Start
// decides only once whether hops are scheduled.
bool CameraController::Is3D() { return Context(*this).prefs.GetString(kStudioType) == kStudioType3D; }

void CameraController::Start() {
  if (!Is3D()) return;
  engine::Vec3 angles = transform().eulerAngles();
  // Target and current values start equal and match the scene's pose, leaving no difference to
  // work off before anyone steers.
  orbit_.targetAngles = orbit_.currentAngles = {SignedAngle(angles.x), SignedAngle(angles.y)};
  if (missing_.Check(*this, settings.target.get() != nullptr, "target", "the camera cannot orbit"))
    orbit_.targetDistance = orbit_.currentDistance =
        glm::distance(transform().position(), settings.target->transform().position());
  Log("摄像机位置" + VectorText(transform().localPosition()));
  Log("摄像机旋转角度" + VectorText(angles));
  // Hops are tried 3, 8, 13 seconds after Start and so on.
  InvokeRepeating(&CameraController::RandomCamera, kFirstHopSeconds, kHopPeriodSeconds);
}

void CameraController::Update() {
  const engine::Input& input = engine().input();
  const int touches = input.touchCount();
  const engine::Touch* first = touches > 0 ? &input.GetTouch(0) : nullptr;
  if (input.GetMouseButtonDown(0) || (first && first->phase == engine::TouchPhase::Began)) {
    // A mouse press has no touch to ask about; it is the default pointer.
    int pointer = first ? first->fingerId : -1;
    // The UI is asked only at the press, so dragging onto it later does not end the steering.
    isCanvas = !engine().System<engine::PointerDispatcher>().IsPointerOverGameObject(pointer);
  }
  // A cancelled touch counts as a release; otherwise steering would stay on after the system takes
  // the touch away.
  if (input.GetMouseButtonUp(0) ||
      (first && (first->phase == engine::TouchPhase::Ended || first->phase == engine::TouchPhase::Canceled)))
    isCanvas = false;
}

void CameraController::LateUpdate() {
  // True only in the first LateUpdate after steering ends, so idle frames do not keep restarting
  // the cool-down.
  const bool released = wasCanvas_ && !isCanvas;
  wasCanvas_ = isCanvas;
  if (!isCanvas) {
    if (released) {
      CancelInvoke(&CameraController::InvokeCanvas);
      Invoke(&CameraController::InvokeCanvas, kCoolDownSeconds);
    }
  } else {
    // Steering again: the cool-down starts over at the next release.
    if (IsInvoking(&CameraController::InvokeCanvas)) CancelInvoke(&CameraController::InvokeCanvas);
    isCamera = true;
    if (Is3D()) AroundByMobileInput();
  }
  // Recorded last and whether steering or not, so the next orbit step finds the count of the frame
  // before.
  orbit_.lastFrameTouches = engine().input().touchCount();
}

void CameraController::AroundByMobileInput() {
  if (!missing_.Check(*this, settings.target.get() != nullptr, "target", "the camera cannot orbit")) return;
  TouchOrbitStep(engine().input(), static_cast<float>(engine().time().deltaTime), settings.Limits(), orbit_);
  PlaceOnOrbit(transform(), settings.target->transform().position(), orbit_);
}

void CameraController::AroundByMouseInput() {
  if (!missing_.Check(*this, settings.target.get() != nullptr, "target", "the camera cannot orbit")) return;
  MouseOrbitStep(engine().input(), static_cast<float>(engine().time().deltaTime), settings.Limits(), orbit_);
  PlaceOnOrbit(transform(), settings.target->transform().position(), orbit_);
}

// Runs 15 seconds after a release unless a new press cancels it. The camera then waits for the
// next hop tick, up to 5 seconds more.
void CameraController::InvokeCanvas() { isCamera = false; }

// The tests run from the top down, so each needs only its lower bound: a draw of 60 fails the
// first, passes the second and gives seat 2.
int CameraController::SeatFor(int draw) {
  if (draw >= 76) return 1;
  if (draw >= 51) return 2;
  if (draw >= 26) return 3;
  return 4;
}

void CameraController::RandomCamera() {
  if (isCamera) return;
  switch (SeatFor(engine().random().Range(0, 100))) {
    case 1: CameraSeat1(); break;
    case 2: CameraSeat2(); break;
    case 3: CameraSeat3(); break;
    default: CameraSeat4(); break;
  }
}

// A seat leaves the orbit state alone: the next steering press takes the
// camera back to its orbit pose.
void CameraController::Seat(const engine::Vec3& localPosition, const engine::Vec3& worldAngles) {
  // The position is relative to the parent but the angles are world angles, so turning the parent
  // moves a seat without turning its view.
  transform().SetLocalPosition(localPosition);
  transform().SetEulerAngles(worldAngles);
}

void CameraController::CameraSeat1() { Seat({-7, 1.4f, 10}, {6.4f, 32.4f, 0}); }
void CameraController::CameraSeat2() { Seat({-4.941f, 1.766f, 10}, {5.5f, -26.93f, 0}); }
void CameraController::CameraSeat3() { Seat({-5.9f, 1.6f, 10.1f}, {6.4f, 0, 0}); }
void CameraController::CameraSeat4() { Seat({-5.9f, 1.4f, 8.8f}, {6.4f, 0, 0}); }

// The host sends RandomCamera and the seat names as strings, so these must stay the same even if
// the methods are renamed.
void CameraController::Bind(engine::Handlers<CameraController>& h) {
  h.Add("InvokeCanvas", &CameraController::InvokeCanvas);
  h.Add("RandomCamera", &CameraController::RandomCamera);
  h.Add("CameraSeat1", &CameraController::CameraSeat1);
  h.Add("CameraSeat2", &CameraController::CameraSeat2);
  h.Add("CameraSeat3", &CameraController::CameraSeat3);
  h.Add("CameraSeat4", &CameraController::CameraSeat4);
}

}  // namespace runtime
