#pragma once
// Limits on what outside data may cost the device; settings with these
// defaults (see the app's settings).

#include <engine/net/NetLimits.h>

#include <cstdint>

namespace runtime {

struct UnpackLimits {
  std::uint64_t maxTotalBytes = std::uint64_t{2} << 30;   // every file of one package together
  std::uint64_t maxRatio = 100;                           // unpacked bytes per archive byte
  std::uint64_t keepFreeBytes = std::uint64_t{64} << 20;  // left free on the device after unpacking
};

}  // namespace runtime
