#pragma once
// The engine's one source of random numbers. The generator is the standard
// 64-bit Mersenne Twister, whose output the C++ standard fixes; the mapping
// from its bits to ranges is our own, so a seed gives the same numbers with
// any standard library.

#include <cstdint>
#include <random>

namespace engine {

class Random {
 public:
  explicit Random(std::uint64_t seed) { Reseed(seed); }

  // A seed from the operating system's entropy, for runs given none.
  static std::uint64_t FreshSeed();

  void Reseed(std::uint64_t seed) {
    seed_ = seed;
    bits_.seed(seed);
  }
  std::uint64_t seed() const { return seed_; }

  int Range(int minInclusive, int maxExclusive);        // minInclusive when the range is empty
  float Range(float minInclusive, float maxInclusive);  // both bounds can come out
  float value();                                        // 0 to 1, both included

 private:
  std::uint64_t seed_ = 0;
  std::mt19937_64 bits_;
};

}  // namespace engine
