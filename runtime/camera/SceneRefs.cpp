/*
 * Binds object references for the scene reader, limits missing-reference errors to one per name,
 * and formats vectors for the log.
 */
#include <runtime/camera/SceneRefs.h>

#include <engine/core/Component.h>
#include <engine/core/GameObject.h>

#include <algorithm>

#include <fmt/format.h>

namespace runtime {

void RefObject(engine::FieldVisitor& f, const char* name, engine::Weak<engine::GameObject>& field) {
  // The callback holds `field` by reference, so the field must still exist when the reference is
  // resolved.
  f.Reference(name, "object", [&field](engine::GameObject* o) {
    field = o;
    return true;
  });
}

bool MissingReferences::Check(const engine::Component& c, bool present, std::string_view what,
                              std::string_view consequence) {
  if (present) return true;
  // Names are not removed again, so a reference that is found and then lost stays silent.
  if (std::find(reported_.begin(), reported_.end(), what) == reported_.end()) {
    reported_.emplace_back(what);
    c.LogError(fmt::format("{} on '{}' has no {}; {}.", c.TypeName(), c.gameObject().name(), what, consequence));
  }
  return false;
}

std::string VectorText(const engine::Vec3& v) { return fmt::format("({:.2f}, {:.2f}, {:.2f})", v.x, v.y, v.z); }

}  // namespace runtime
