#pragma once
// The loading animation shipped in assets/loading/spinner.gif: eight dots on
// a ring, the bright one going round. Kept as code so the asset can be
// checked against it and made again.

#include <platform/image/Gif.h>

namespace testsupport {

inline constexpr int kSpinnerSize = 64;
inline constexpr int kSpinnerFrames = 8;
inline constexpr int kSpinnerDelayMs = 100;

platform::GifAnimation MakeLoadingSpinner();

}  // namespace testsupport
