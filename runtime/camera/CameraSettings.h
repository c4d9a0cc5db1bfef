#pragma once
// Settings records of the two camera rigs: plain values, copied by value.
// Both rigs take the same settings; only their scene keys differ. The studio's
// orbit camera writes them bare ("angleRange.min"), the follow camera with a
// suffix on the record and on each field ("angleRange2.min2"), so the scene
// files of the two rigs never mix them up.

#include <runtime/camera/Orbit.h>

#include <engine/core/Fields.h>
#include <engine/core/Types.h>
#include <engine/core/Weak.h>

#include <string_view>

namespace engine {
class GameObject;
}

namespace runtime {

struct MouseSettings {
  int mouseButtonID = 0;
  float pointerSensitivity = 10;  // degrees per unit of pointer axis
  float wheelSensitivity = 10;    // distance per unit of wheel axis; also the pinch factor
};

struct Range {  // closed interval
  float min = 0;
  float max = 0;
};

struct PlaneArea {  // held for the scene; nothing reads it
  engine::Weak<engine::GameObject> center;
  float width = 0;
  float length = 0;
};

struct AlignTarget {  // held for the scene; nothing reads it
  engine::Weak<engine::GameObject> center;
  engine::Vec2 angles{0, 0};
  float distance = 0;
  Range angleRange;
  Range angleRangeLR;
  Range distanceRange;
};

// What a rig lets the viewer do, and round what.
struct OrbitSettings {
  bool canRotationX = true;  // key "canRotation_X"
  bool canRotationY = true;  // key "canRotation_Y"
  bool canScale = true;
  engine::Weak<engine::GameObject> target;  // the orbit centre
  MouseSettings mouseSettings;
  Range angleRange{-90, 90};
  Range angleRangeLR{-90, 90};
  Range distanceRange{0, 10};
  runtime::PlaneArea planeArea;      // key "PlaneArea"
  runtime::AlignTarget alignTarget;  // key "AlignTarget"
  float damper = 5;

  // Binds every setting under its scene key, each key ending in `suffix`.
  void Fields(engine::FieldVisitor& f, std::string_view suffix);
  // The limits of the orbit step; the yaw is held to `angleRangeLR`.
  OrbitLimits Limits() const;
};

}  // namespace runtime
