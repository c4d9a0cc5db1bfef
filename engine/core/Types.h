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

// Normalising never gives NaN: a zero (or non-finite) vector gives the zero
// vector, a zero quaternion the identity rotation.
Vec3 Normalize(const Vec3& v);
Quat Normalize(const Quat& q);

// Interpolation with the factor clamped to [0, 1]. The rotation forms take the
// shortest path: when the two quaternions have a negative dot product (the
// same or a near rotation, written with opposite signs) one is flipped first.
float Lerp(float a, float b, float t);
Vec3 Lerp(const Vec3& a, const Vec3& b, float t);
Quat Lerp(const Quat& a, const Quat& b, float t);   // component-wise, then normalised
Quat Slerp(const Quat& a, const Quat& b, float t);  // constant angular speed
// Angle in degrees between two rotations (0 to 180).
float Angle(const Quat& a, const Quat& b);

// Moves toward the target by at most maxStep, never past it.
float MoveTowards(float current, float target, float maxStep);
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxStep);

// A half-line; the direction is kept normalised.
struct Ray {
  Ray() = default;
  Ray(const Vec3& o, const Vec3& d) : origin(o), direction(Normalize(d)) {}
  Vec3 origin{0, 0, 0};
  Vec3 direction{0, 0, 1};
  Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Layers by name; the built-in ones keep their customary numbers.
int LayerFromName(const std::string& name);  // -1 when unknown
std::string LayerName(int layer);

}  // namespace engine
