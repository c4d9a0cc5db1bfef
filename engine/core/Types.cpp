/*
 * Vector and rotation math, plus text names for argument kinds and layers. The rotation functions
 * go through Normalize, so a degenerate quaternion ends as the identity instead of spreading NaN.
 * The two layer lookups read one constant table in opposite directions.
 */
#include <engine/core/Types.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace engine {

Vec3 Normalize(const Vec3& v) {
  float len = glm::length(v);
  // The test is negated so that a NaN length, which fails every comparison, is caught here too.
  if (!(len > 1e-12f) || !std::isfinite(len)) return Vec3(0);
  return v / len;
}

Quat Normalize(const Quat& q) {
  float len = glm::length(q);
  if (!(len > 1e-12f) || !std::isfinite(len)) return Quat(1, 0, 0, 0);
  return Quat(q.w / len, q.x / len, q.y / len, q.z / len);
}

float Lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }
Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

Quat Lerp(const Quat& a, const Quat& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  Quat e = glm::dot(a, b) < 0 ? -b : b;
  return Normalize(Quat(a.w + (e.w - a.w) * t, a.x + (e.x - a.x) * t, a.y + (e.y - a.y) * t, a.z + (e.z - a.z) * t));
}

Quat Slerp(const Quat& aIn, const Quat& bIn, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  Quat a = Normalize(aIn), b = Normalize(bIn);
  float d = glm::dot(a, b);
  if (d < 0) {
    b = -b;
    d = -d;
  }
  if (d > 0.9995f) return Lerp(a, b, t);  // nearly equal: the chord is the arc
  // d is at most 0.9995 here, so s stays clear of zero and can divide the weights. With theta at
  // 90 degrees and t = 0.5 both weights are about 0.707.
  float theta = std::acos(std::min(d, 1.0f));
  float s = std::sin(theta);
  float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
  return Normalize(Quat(a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb));
}

float Angle(const Quat& a, const Quat& b) {
  // The dot product is the cosine of half the angle, hence the doubling below: 0.7071 gives 90
  // degrees. The absolute value makes q and -q count as one rotation, and the cap keeps rounding
  // errors out of acos.
  float d = std::min(std::abs(glm::dot(Normalize(a), Normalize(b))), 1.0f);
  return 2 * std::acos(d) * 180.0f / 3.14159265358979323846f;
}

float MoveTowards(float current, float target, float maxStep) {
  if (std::abs(target - current) <= maxStep) return target;
  return current + (target > current ? maxStep : -maxStep);
}

Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxStep) {
  Vec3 d = target - current;
  float len = glm::length(d);
  // Equal points return before the division by len, even with a negative maxStep.
  if (len <= maxStep || len == 0) return target;
  return current + d / len * maxStep;
}

const char* ArgKindName(ArgKind k) {
  switch (k) {
    case ArgKind::None: return "no argument";
    case ArgKind::String: return "a string";
    case ArgKind::Int: return "an integer";
    case ArgKind::Float: return "a number";
    case ArgKind::StringOrNone: return "a string or nothing";
  }
  return "?";
}

namespace {
constexpr std::array<std::pair<std::string_view, int>, 10> kLayers{{
    {"Default", 0},
    {"TransparentFX", 1},
    {"Ignore Raycast", 2},
    {"Water", 4},
    {"UI", 5},
    {"Model", 8},
    {"Hotspot", 9},
    {"Effect", 10},
    {"wall", 11},
    {"floor", 12},
}};
}  // namespace

int LayerFromName(const std::string& name) {
  for (auto& [n, i] : kLayers)
    if (n == name) return i;
  return -1;
}

std::string LayerName(int layer) {
  for (auto& [n, i] : kLayers)
    if (i == layer) return std::string(n);
  // A number with no entry comes back as its digits, which LayerFromName does not turn back.
  return std::to_string(layer);
}

}  // namespace engine
