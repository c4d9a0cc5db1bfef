#pragma once
// Settings records of the two camera rigs: plain values, copied by value.
// The follow camera has its own types of the same layout, every field name
// ending in 2, so the scene files of the two rigs never mix them up.

#include <engine/core/Types.h>
#include <engine/core/Weak.h>

namespace engine {
class GameObject;
}

namespace runtime {

struct MouseSettings {
  MouseSettings(int mouseButtonID, float pointerSensitivity, float wheelSensitivity)
      : mouseButtonID(mouseButtonID), pointerSensitivity(pointerSensitivity), wheelSensitivity(wheelSensitivity) {}
  int mouseButtonID;
  float pointerSensitivity;  // degrees per unit of pointer axis
  float wheelSensitivity;    // distance per unit of wheel axis; also the pinch factor
};

struct Range {  // closed interval
  Range(float min, float max) : min(min), max(max) {}
  float min;
  float max;
};

struct PlaneArea {  // held for the scene; nothing reads it
  PlaneArea(engine::GameObject* center, float width, float length) : center(center), width(width), length(length) {}
  engine::Weak<engine::GameObject> center;
  float width;
  float length;
};

struct AlignTarget {  // held for the scene; nothing reads it
  AlignTarget(engine::GameObject* center, engine::Vec2 angles, float distance, Range angleRange, Range angleRangeLR,
              Range distanceRange)
      : center(center), angles(angles), distance(distance), angleRange(angleRange), angleRangeLR(angleRangeLR),
        distanceRange(distanceRange) {}
  engine::Weak<engine::GameObject> center;
  engine::Vec2 angles;
  float distance;
  Range angleRange;
  Range angleRangeLR;
  Range distanceRange;
};

struct MouseSettings2 {
  MouseSettings2(int mouseButtonID2, float pointerSensitivity2, float wheelSensitivity2)
      : mouseButtonID2(mouseButtonID2), pointerSensitivity2(pointerSensitivity2), wheelSensitivity2(wheelSensitivity2) {}
  int mouseButtonID2;
  float pointerSensitivity2;
  float wheelSensitivity2;
};

struct Range2 {
  Range2(float min2, float max2) : min2(min2), max2(max2) {}
  float min2;
  float max2;
};

struct PlaneArea2 {
  PlaneArea2(engine::GameObject* center2, float width2, float length2)
      : center2(center2), width2(width2), length2(length2) {}
  engine::Weak<engine::GameObject> center2;
  float width2;
  float length2;
};

struct AlignTarget2 {
  AlignTarget2(engine::GameObject* center2, engine::Vec2 angles2, float distance2, Range2 angleRange2,
               Range2 angleRangeLR2, Range2 distanceRange2)
      : center2(center2), angles2(angles2), distance2(distance2), angleRange2(angleRange2),
        angleRangeLR2(angleRangeLR2), distanceRange2(distanceRange2) {}
  engine::Weak<engine::GameObject> center2;
  engine::Vec2 angles2;
  float distance2;
  Range2 angleRange2;
  Range2 angleRangeLR2;
  Range2 distanceRange2;
};

}  // namespace runtime
