#pragma once
// Taps on the 3D studio: a ray from the main camera through the tapped point
// picks the nearest collider, and the name of its own object decides what is
// shown. The presenter shows the presenter and hides the icon pop-up, the
// icon hotspot hides the presenter and shows the icon, the web hotspot hides
// both. The presenter is the instance "VR_model_1(Clone)" the studio makes at
// start-up, found by name while the scene sets none.

#include <runtime/camera/SceneRefs.h>

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/input/EventSystem.h>
#include <engine/input/GraphicRaycaster.h>
#include <engine/physics/Collider.h>

#include <optional>
#include <vector>

namespace runtime {

class HotspotPopUpWindow : public engine::Component {
  VSTUDIO_COMPONENT(HotspotPopUpWindow)
 public:
  static void Bind(engine::Handlers<HotspotPopUpWindow>& h);
  void Fields(engine::FieldVisitor& f) override;
  void Start() override;
  void Update() override;

  void VR_model_1True();
  void VR_model_1False();
  void VR_Icon_True();
  void VR_Icon_False();

  bool hotspotUsed() const { return hotspot; }
  const std::vector<engine::RaycastResult>& lastUiHits() const { return uiHits_; }

  engine::Weak<engine::GameObject> VR_model_1;         // the presenter; found by name when unset
  engine::Weak<engine::GameObject> VR_Icon_4;          // the icon pop-up
  engine::Weak<engine::GameObject> webButton;          // held for the scene
  engine::Weak<engine::EventSystem> eventSystem;       // key "_mEventSystem"
  engine::Weak<engine::GraphicRaycaster> uiRaycaster;  // key "gra"

 private:
  void TakePresenter();
  // Casts the pick ray through the pointer; true on a hit, kept in `hit`.
  bool Cast();
  void ApplyPick();
  void UiCheck();
  std::vector<engine::RaycastResult> GraphicRaycaster(engine::Vec2 pos);

  engine::Ray ray;
  std::optional<engine::RaycastHit> hit;
  engine::Weak<engine::GameObject> obj;
  bool hotspot = false;  // something was hidden through this component; never cleared
  std::vector<engine::RaycastResult> uiHits_;
  bool presenterTaken_ = false;
  MissingReferences missing_;
};

}  // namespace runtime
