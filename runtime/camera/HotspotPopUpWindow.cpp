/*
 * Turns a tap or click into a ray from the main camera and shows or hides the presenter and the
 * icon pop-up by the name of the object hit. Update detects the press, Cast stores the hit, and
 * ApplyPick acts on it. The show and hide methods are also bound as handlers, so they can run
 * without a pick. The presenter is held by reference from the moment it is found, because hiding
 * it defeats a search by name.
 */
#include <runtime/camera/HotspotPopUpWindow.h>

#include <runtime/common/SceneNames.h>

#include <engine/core/Engine.h>
#include <engine/physics/Physics.h>
#include <engine/render/Camera.h>

namespace runtime {

namespace {
constexpr char kPresenterTemplateName[] = "VR_model_1";
constexpr char kIconHotspot[] = "IconHotspot";
constexpr char kWebHotspot[] = "WebHotspot";
constexpr char kWebButtonName[] = "WebButtonOn";

// Binds a reference to a component: the scene names an object, and the callback takes the T on it,
// returning false if it has none. The field is captured by reference, so it must outlive the
// callback.
template <class T>
void RefComponent(engine::FieldVisitor& f, const char* name, engine::Weak<T>& field) {
  f.Reference(name, T::kTypeName, [&field](engine::GameObject* o) {
    field = o->GetComponent<T>();
    return field.get() != nullptr;
  });
}
}  // namespace

void HotspotPopUpWindow::Fields(engine::FieldVisitor& f) {
  RefObject(f, "VR_model_1", VR_model_1);
  RefObject(f, "VR_Icon_4", VR_Icon_4);
  RefObject(f, "webButton", webButton);
  RefComponent(f, "_mEventSystem", eventSystem);
  RefComponent(f, "gra", uiRaycaster);
}

void HotspotPopUpWindow::Start() {
  uiHits_.clear();
  TakePresenter();
}

// A hidden object can no longer be found by name, so the presenter is taken
// while it is still shown: at start, or in the first frame it exists.
void HotspotPopUpWindow::TakePresenter() {
  if (presenterTaken_) return;
  // A presenter assigned by the scene wins; the search by name is the fallback.
  if (!VR_model_1) VR_model_1 = engine().Find(kPresenterObject);
  presenterTaken_ = VR_model_1.get() != nullptr;
}

void HotspotPopUpWindow::Update() {
  TakePresenter();
  const engine::Input& input = engine().input();
  // Touch and mouse are tested separately, so a frame that reports both runs both branches. The
  // phase test limits a held finger to one pick.
  if (input.touchCount() > 0 && input.GetTouch(0).phase == engine::TouchPhase::Began) {
    if (hotspot) UiCheck();
    Log("第二步检测点击");
    if (Cast()) {
      Log("第三步检测射线");
      ApplyPick();
    }
  }
  if (input.GetMouseButtonDown(0)) {
    if (hotspot) UiCheck();
    if (Cast()) ApplyPick();
  }
}

bool HotspotPopUpWindow::Cast() {
  engine::Camera* camera = engine::Camera::Main(engine());
  if (!missing_.Check(*this, camera != nullptr, "main camera", "taps pick nothing")) return false;
  ray = camera->ScreenPointToRay(engine().input().mousePosition());
  auto found = engine::Physics::Raycast(engine(), ray);
  // A miss leaves the previous hit in place, so the return value, not hit, tells whether this
  // press struck something.
  if (!found) return false;
  hit = found;
  return true;
}

// Call after a successful Cast, since hit is dereferenced unchecked. A name outside the cases
// below changes nothing.
void HotspotPopUpWindow::ApplyPick() {
  obj = &hit->gameObject();
  const std::string& name = obj->name();
  if (name == kPresenterObject || name == kPresenterTemplateName) {
    // The other window is closed first, so a pick never leaves both open. The show methods do not
    // do this themselves.
    VR_Icon_False();
    VR_model_1True();
  }
  if (name == kIconHotspot) {
    VR_model_1False();
    VR_Icon_True();
  }
  // Closes both windows and opens neither.
  if (name == kWebHotspot) {
    VR_model_1False();
    VR_Icon_False();
  }
}

// Looks for the web button under the pointer; no step depends on it yet.
void HotspotPopUpWindow::UiCheck() {
  uiHits_ = GraphicRaycaster(engine().input().mousePosition());
  bool onWebButton = false;
  for (const engine::RaycastResult& r : uiHits_)
    if (r.gameObject && r.gameObject->name() == kWebButtonName) onWebButton = true;
  (void)onWebButton;
}

std::vector<engine::RaycastResult> HotspotPopUpWindow::GraphicRaycaster(engine::Vec2 pos) {
  std::vector<engine::RaycastResult> results;
  // Without a ray caster the caller gets an empty list, the same as for a tap that meets no UI.
  if (!missing_.Check(*this, uiRaycaster.get() != nullptr, "UI ray caster (gra)",
                      "the UI under a tap is not looked at"))
    return results;
  engine::PointerEventData data;
  data.position = pos;
  uiRaycaster->Raycast(data, results);
  return results;
}

void HotspotPopUpWindow::VR_model_1True() {
  if (missing_.Check(*this, VR_model_1.get() != nullptr, "presenter (VR_model_1)", "it cannot be shown or hidden"))
    VR_model_1->SetActive(true);
}

void HotspotPopUpWindow::VR_model_1False() {
  // A handler may call this before Start or Update has found the presenter, so the search gets its
  // last chance here.
  TakePresenter();
  if (missing_.Check(*this, VR_model_1.get() != nullptr, "presenter (VR_model_1)", "it cannot be shown or hidden"))
    VR_model_1->SetActive(false);
  // Set even if there was nothing to hide. No method here clears it, so from the first hide on
  // each press also runs UiCheck.
  hotspot = true;
}

void HotspotPopUpWindow::VR_Icon_True() {
  if (missing_.Check(*this, VR_Icon_4.get() != nullptr, "icon pop-up (VR_Icon_4)", "it cannot be shown or hidden"))
    VR_Icon_4->SetActive(true);
}

void HotspotPopUpWindow::VR_Icon_False() {
  if (missing_.Check(*this, VR_Icon_4.get() != nullptr, "icon pop-up (VR_Icon_4)", "it cannot be shown or hidden"))
    VR_Icon_4->SetActive(false);
  hotspot = true;
}

// These strings are the names callers use, so renaming a method must leave them unchanged.
void HotspotPopUpWindow::Bind(engine::Handlers<HotspotPopUpWindow>& h) {
  h.Add("VR_model_1True", &HotspotPopUpWindow::VR_model_1True);
  h.Add("VR_model_1False", &HotspotPopUpWindow::VR_model_1False);
  h.Add("VR_Icon_True", &HotspotPopUpWindow::VR_Icon_True);
  h.Add("VR_Icon_False", &HotspotPopUpWindow::VR_Icon_False);
}

}  // namespace runtime
