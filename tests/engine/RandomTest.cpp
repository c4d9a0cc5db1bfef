/*
 * Checks the engine's random number service: a fixed seed must repeat exactly, ranges must keep
 * their bounds, and a seed picked at run time must be readable from the log. The pinned numbers
 * depend on the order of the draws, so a draw added before them shifts every value that follows.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>
#include <engine/core/Random.h>

#include <climits>
#include <string>
#include <vector>

using namespace engine;

namespace {

TEST(Random, TheSameSeedGivesTheSameNumbersOnAnyLibrary) {
  // Pinned: the generator's bits are fixed by the standard and the mapping
  // to ranges is ours, so these hold with every standard library.
  Random r(20240607);
  std::vector<int> ints;
  for (int i = 0; i < 6; ++i) ints.push_back(r.Range(0, 100));
  EXPECT_EQ(ints, (std::vector<int>{0, 23, 33, 7, 82, 61}));
  EXPECT_FLOAT_EQ(r.Range(0.0f, 1.0f), 0.030825796f);
  EXPECT_FLOAT_EQ(r.Range(-5.0f, 5.0f), -1.1427608f);

  Random again(20240607);
  for (int expected : ints) EXPECT_EQ(again.Range(0, 100), expected);
  // Six integer and two float draws have moved r on, so only a return to the start of the sequence
  // gives ints[0] again.
  r.Reseed(20240607);
  EXPECT_EQ(r.Range(0, 100), ints[0]);

  // The engine's service follows its seed option.
  EngineOptions options;
  options.randomSeed = 20240607;
  Engine seeded(options);
  EXPECT_EQ(seeded.random().seed(), 20240607u);
  EXPECT_EQ(seeded.random().Range(0, 100), ints[0]);
}

TEST(Random, IntegerRangesExcludeTheUpperBoundFloatRangesIncludeBoth) {
  Random r(7);
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 2000; ++i) {
    int v = r.Range(0, 100);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 100);
    sawLow |= v == 0;
    sawHigh |= v == 99;
    int n = r.Range(-3, -1);
    ASSERT_TRUE(n == -3 || n == -2) << n;
    // The span is 2^32 - 1, more than an int holds, so working it out in signed arithmetic would
    // overflow.
    int wide = r.Range(INT_MIN, INT_MAX);
    ASSERT_LT(wide, INT_MAX);
    float f = r.Range(-2.5f, 4.0f);
    ASSERT_GE(f, -2.5f);
    ASSERT_LE(f, 4.0f);
    float reversed = r.Range(1.0f, -1.0f);
    ASSERT_GE(reversed, -1.0f);
    ASSERT_LE(reversed, 1.0f);
  }
  EXPECT_TRUE(sawLow);
  EXPECT_TRUE(sawHigh);
  EXPECT_EQ(r.Range(5, 5), 5);
  // An empty or reversed integer range gives its first argument, while the reversed float range
  // above still draws between its two bounds.
  EXPECT_EQ(r.Range(5, 2), 5);
  EXPECT_EQ(r.Range(2.0f, 2.0f), 2.0f);
}

TEST(Random, WithoutASeedTheFreshOneIsLogged) {
  auto sink = std::make_shared<platform::CaptureSink>();
  EngineOptions options;
  options.logger = std::make_shared<platform::Logger>();
  options.logger->AddSink(sink);
  Engine e(options);
  EXPECT_TRUE(sink->Contains("Random seed: " + std::to_string(e.random().seed()))) << sink->Joined();
}

}  // namespace
