#include <engine/core/Types.h>

#include <array>
#include <string_view>

namespace engine {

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
constexpr std::array<std::pair<std::string_view, int>, 8> kLayers{{
    {"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4}, {"UI", 5},
    {"Model", 8}, {"Hotspot", 9}, {"Effect", 10},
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
  return std::to_string(layer);
}

}  // namespace engine
