/*
 * Draws the animation pixel by pixel. Each frame starts fully transparent, then gets its discs
 * painted opaque, shaded by how far each one trails the dot that leads in that frame.
 */
#include <tests/support/LoadingSpinner.h>

#include <cmath>
#include <cstdint>

namespace testsupport {

platform::GifAnimation MakeLoadingSpinner() {
  constexpr double kPi = 3.14159265358979323846;
  constexpr int kDots = 8;
  constexpr double kRing = 22, kDot = 6;
  // Brightest first; the trail fades behind the leading dot.
  constexpr std::uint8_t kShades[][3] = {{255, 255, 255}, {190, 214, 255}, {130, 170, 235}, {90, 120, 190}};
  platform::GifAnimation a;
  a.width = a.height = kSpinnerSize;
  for (int f = 0; f < kSpinnerFrames; ++f) {
    platform::GifFrame frame;
    frame.delayMs = kSpinnerDelayMs;
    frame.image.width = frame.image.height = kSpinnerSize;
    frame.image.rgba.assign(static_cast<std::size_t>(kSpinnerSize * kSpinnerSize * 4), 0);
    for (int d = 0; d < kDots; ++d) {
      const double angle = 2 * kPi * d / kDots;
      // Image rows grow downwards, so subtracting the cosine puts dot 0 at the top, (32, 10), and
      // dot 2 at the right, (54, 32): the ring runs clockwise.
      const double cx = kSpinnerSize / 2.0 + kRing * std::sin(angle), cy = kSpinnerSize / 2.0 - kRing * std::cos(angle);
      // Adding kDots keeps the remainder from going negative: in frame 0, dot 7 gives 1, just
      // behind the leader, and dot 1 gives 7, the dimmest shade.
      const int behind = (f - d + kDots) % kDots;
      const auto& shade = kShades[behind < 3 ? behind : 3];
      for (int y = 0; y < kSpinnerSize; ++y)
        for (int x = 0; x < kSpinnerSize; ++x) {
          const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
          if (dx * dx + dy * dy > kDot * kDot) continue;
          std::uint8_t* px = &frame.image.rgba[static_cast<std::size_t>((y * kSpinnerSize + x) * 4)];
          px[0] = shade[0];
          px[1] = shade[1];
          px[2] = shade[2];
          px[3] = 255;
        }
    }
    a.frames.push_back(std::move(frame));
  }
  return a;
}

}  // namespace testsupport
