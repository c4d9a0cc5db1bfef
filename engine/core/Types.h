#pragma once
// Value types shared by the whole engine layer.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <variant>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Color = glm::vec4;  // r, g, b, a in 0..1

// The one argument a scene object message or handler call may carry.
using Arg = std::variant<std::monostate, std::string, int, float>;

// StringOrNone is a parameter kind only: a string that may be missing (null).
enum class ArgKind { None, String, Int, Float, StringOrNone };

inline ArgKind KindOf(const Arg& a) { return static_cast<ArgKind>(a.index()); }
const char* ArgKindName(ArgKind k);

// Layers by name; the built-in ones keep their customary numbers.
int LayerFromName(const std::string& name);  // -1 when unknown
std::string LayerName(int layer);

}  // namespace engine
