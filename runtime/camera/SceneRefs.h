#pragma once
// Small helpers of the camera and effect components: references to scene
// objects by path, one error line for a reference the scene left out, and
// vectors as log text.

#include <engine/core/Fields.h>
#include <engine/core/Types.h>
#include <engine/core/Weak.h>

#include <string>
#include <string_view>
#include <vector>

namespace runtime {

// A scene reference to an object, held weakly: it reads null once the object is destroyed.
void RefObject(engine::FieldVisitor& f, const char* name, engine::Weak<engine::GameObject>& field);

// Remembers which missing references a component has reported, so that a
// step run every frame writes its error once, not sixty times a second.
class MissingReferences {
 public:
  // True when `present`; else the first time for `what` one error line
  // "<Type> on '<object>' has no <what>; <consequence>." and false.
  bool Check(const engine::Component& c, bool present, std::string_view what,
             std::string_view consequence = "the step that needs it is skipped");

 private:
  std::vector<std::string> reported_;
};

// "(x, y, z)" with two decimals, the way the viewer's log lines show positions.
std::string VectorText(const engine::Vec3& v);

}  // namespace runtime
