/*
 * Maps one settings record to scene keys and to the limits of the orbit step. Both rigs share the
 * field list; the suffix passed to Fields is the one thing that tells their keys apart. Keys are
 * composed one at a time in a single reused string, so each must be consumed before the next is
 * built.
 */
#include <runtime/camera/CameraSettings.h>

#include <runtime/camera/SceneRefs.h>

#include <string>

namespace runtime {

namespace {

// Keys "<name><suffix>" and "<record><suffix>.<field><suffix>".
class SuffixedKeys {
 public:
  explicit SuffixedKeys(std::string_view suffix) : suffix_(suffix) {}
  // With suffix "2", "canScale" becomes "canScale2". The returned pointer holds until the next
  // call on this object.
  const char* operator()(std::string_view name) {
    key_.assign(name).append(suffix_);
    return key_.c_str();
  }
  // The suffix goes on both parts: "angleRange" and "min" with "2" give "angleRange2.min2".
  const char* operator()(std::string_view record, std::string_view field) {
    key_.assign(record).append(suffix_).append(".").append(field).append(suffix_);
    return key_.c_str();
  }

 private:
  // A view, not a copy: the caller's text must outlive this object.
  std::string_view suffix_;
  std::string key_;  // the visitor copies a key before the next one is made
};

}  // namespace

void OrbitSettings::Fields(engine::FieldVisitor& f, std::string_view suffix) {
  SuffixedKeys key(suffix);
  f(key("canRotation_X"), canRotationX);
  f(key("canRotation_Y"), canRotationY);
  f(key("canScale"), canScale);
  RefObject(f, key("target"), target);
  f(key("mouseSettings", "mouseButtonID"), mouseSettings.mouseButtonID);
  f(key("mouseSettings", "pointerSensitivity"), mouseSettings.pointerSensitivity);
  f(key("mouseSettings", "wheelSensitivity"), mouseSettings.wheelSensitivity);
  // The pairs hold pointers, so the visitor reaches the members themselves and not copies.
  for (auto [name, range] : {std::pair{"angleRange", &angleRange}, std::pair{"angleRangeLR", &angleRangeLR},
                             std::pair{"distanceRange", &distanceRange}}) {
    f(key(name, "min"), range->min);
    f(key(name, "max"), range->max);
  }
  RefObject(f, key("PlaneArea", "center"), planeArea.center);
  f(key("PlaneArea", "width"), planeArea.width);
  f(key("PlaneArea", "length"), planeArea.length);
  RefObject(f, key("AlignTarget", "center"), alignTarget.center);
  f(key("AlignTarget", "angles"), alignTarget.angles);
  f(key("AlignTarget", "distance"), alignTarget.distance);
  f(key("damper"), damper);
}

OrbitLimits OrbitSettings::Limits() const {
  OrbitLimits l;
  l.canRotationX = canRotationX;
  l.canRotationY = canRotationY;
  l.canScale = canScale;
  l.mouseButton = mouseSettings.mouseButtonID;
  l.pointerSensitivity = mouseSettings.pointerSensitivity;
  l.wheelSensitivity = mouseSettings.wheelSensitivity;
  l.pitchMin = angleRange.min;
  l.pitchMax = angleRange.max;
  // Set here for every rig; one whose yaw turns freely has to clear it afterwards.
  l.yawRange = engine::Vec2(angleRangeLR.min, angleRangeLR.max);
  l.distanceMin = distanceRange.min;
  l.distanceMax = distanceRange.max;
  l.damper = damper;
  return l;
}

}  // namespace runtime
