#include <engine/core/Random.h>

#include <algorithm>

namespace engine {

std::uint64_t Random::FreshSeed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
  // Draws below 2^64 mod span would make the low values likelier; skip them.
  const std::uint64_t skip = (0 - span) % span;
  std::uint64_t x = bits_();
  while (x < skip) x = bits_();
  return static_cast<int>(minInclusive + static_cast<std::int64_t>(x % span));
}

float Random::value() {
  // 24 bits, a float's precision, spread over [0, 1] with both ends reachable.
  return static_cast<float>(static_cast<double>(bits_() >> 40) / static_cast<double>((1u << 24) - 1));
}

float Random::Range(float minInclusive, float maxInclusive) {
  double t = value();
  double v = minInclusive + (static_cast<double>(maxInclusive) - minInclusive) * t;
  float lo = std::min(minInclusive, maxInclusive), hi = std::max(minInclusive, maxInclusive);
  return std::clamp(static_cast<float>(v), lo, hi);
}

}  // namespace engine
