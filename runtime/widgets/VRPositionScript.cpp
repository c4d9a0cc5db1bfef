/*
 * The position handlers all come down to SetCoordinate: each picks an object, finds the rectangle
 * to move and passes on an axis and a value. The logo, clock and marquee move by their own
 * rectangle, the subtitle by its parent's. A reference left empty in the scene becomes a null
 * rectangle on the way, and the call ends without effect.
 */
#include <runtime/widgets/VRPositionScript.h>

#include <runtime/widgets/OverlayPlacement.h>

#include <engine/core/Fields.h>

namespace runtime {

namespace {

enum class Axis { X, Y };

// Reads the point, replaces one coordinate and writes the whole point back: from (10, 20), Axis::Y
// with 5 gives (10, 5). X and Y can therefore arrive in either order.
void SetCoordinate(engine::RectTransform* rect, Axis axis, float value) {
  if (!rect) return;
  engine::Vec2 p = rect->anchoredPosition();
  (axis == Axis::X ? p.x : p.y) = value;
  rect->SetAnchoredPosition(p);
}

engine::RectTransform* RectOrNull(engine::GameObject* o) { return o ? RectOf(*o) : nullptr; }
engine::RectTransform* PanelOrNull(engine::GameObject* o) { return o ? ParentRectOf(*o) : nullptr; }

}  // namespace

void VRPositionScript::Fields(engine::FieldVisitor& f) {
  f.Ref("TV", TV);
  f.Ref("TVtime", TVtime);
  f.Ref("TVmarquee", TVmarquee);
  f.Ref("TVvrText", TVvrText);
}

void VRPositionScript::TVPosition_X(float x) { SetCoordinate(RectOrNull(TV), Axis::X, x); }
void VRPositionScript::TVPosition_Y(float y) { SetCoordinate(RectOrNull(TV), Axis::Y, y); }
void VRPositionScript::TVtimePosition_X(float x) { SetCoordinate(RectOrNull(TVtime), Axis::X, x); }
void VRPositionScript::TVtimePosition_Y(float y) { SetCoordinate(RectOrNull(TVtime), Axis::Y, y); }
void VRPositionScript::TVmarqueePosition_X(float x) { SetCoordinate(RectOrNull(TVmarquee), Axis::X, x); }
void VRPositionScript::TVmarqueePosition_Y(float y) { SetCoordinate(RectOrNull(TVmarquee), Axis::Y, y); }
// VRtext puts the text back to (0, 0) every frame while it fits the panel, so a coordinate set on
// the text itself would not last.
void VRPositionScript::VRTextPosition_X(float x) { SetCoordinate(PanelOrNull(TVvrText), Axis::X, x); }
void VRPositionScript::VRTextPosition_Y(float y) { SetCoordinate(PanelOrNull(TVvrText), Axis::Y, y); }

// The names are plain strings: renaming a method leaves its message as it was, while changing a
// string cuts off whoever sends it.
void VRPositionScript::Bind(engine::Handlers<VRPositionScript>& h) {
  h.Add("TVPosition_X", &VRPositionScript::TVPosition_X);
  h.Add("TVPosition_Y", &VRPositionScript::TVPosition_Y);
  h.Add("TVtimePosition_X", &VRPositionScript::TVtimePosition_X);
  h.Add("TVtimePosition_Y", &VRPositionScript::TVtimePosition_Y);
  h.Add("TVmarqueePosition_X", &VRPositionScript::TVmarqueePosition_X);
  h.Add("TVmarqueePosition_Y", &VRPositionScript::TVmarqueePosition_Y);
  h.Add("VRTextPosition_X", &VRPositionScript::VRTextPosition_X);
  h.Add("VRTextPosition_Y", &VRPositionScript::VRTextPosition_Y);
  h.Add("VR_model_Position_X", &VRPositionScript::VR_model_Position_X);
  h.Add("VR_model_Position_Y", &VRPositionScript::VR_model_Position_Y);
  h.Add("VR_model_Position_Z", &VRPositionScript::VR_model_Position_Z);
}

}  // namespace runtime
