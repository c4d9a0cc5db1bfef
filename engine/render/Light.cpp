/*
 * Reads and writes a light's state, with its type passing through the field visitor as a name.
 */
#include <engine/render/Light.h>

#include <engine/snapshot/SnapshotWriter.h>

#include <utility>

namespace engine {

bool ParseLightType(const std::string& s, Light::Type& out) {
  static const std::pair<const char*, Light::Type> kNames[] = {
      {"Directional", Light::Type::Directional}, {"Point", Light::Type::Point}, {"Spot", Light::Type::Spot}};
  for (auto& [name, type] : kNames)
    if (s == name) {
      out = type;
      return true;
    }
  return false;
}

void Light::Fields(FieldVisitor& f) {
  std::string kind;
  f("type", kind);
  // The type is changed only by a known name: an empty string is skipped, and ParseLightType
  // leaves its output alone when nothing matches.
  if (!kind.empty()) ParseLightType(kind, type);
  f("color", color);
  f("intensity", intensity);
  f("range", range);
  f("spotAngle", spotAngle);
}

void Light::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("on", IsOn());
  w.Field("color", color);
  w.Field("intensity", intensity);
  w.Field("position", transform().position());
}

}  // namespace engine
