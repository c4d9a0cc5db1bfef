#pragma once
// Compares a rendered frame with its expected PNG in golden/ beside this file.
// Rasterizers round differently, so a pixel differs only when one of its
// channels is off by more than kChannelTolerance, and the frame matches while
// at most kDifferingShare of its pixels differ. A failed comparison writes
// NAME.actual.png and NAME.diff.png (differing pixels red) into
// <build>/tests/engine/gfx/.
//
// To make or refresh the expected pictures after a deliberate change, run the
// tests with VSTUDIO_UPDATE_GOLDEN=1 and look at every PNG before committing.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gfxtest {

inline constexpr int kChannelTolerance = 24;
inline constexpr double kDifferingShare = 0.01;

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top-down
};

// VSTUDIO_UPDATE_GOLDEN is set: comparisons write their picture instead.
bool UpdatingGoldens();

// `writeFiles` false: a comparison expected to fail leaves no files behind
// (and writes no expected picture).
::testing::AssertionResult MatchesGolden(const std::string& name, const Frame& frame, bool writeFiles = true);

// Share of pixels that differ beyond the tolerance (1 when the sizes differ).
double DifferingShare(const Frame& a, const Frame& b);

}  // namespace gfxtest
