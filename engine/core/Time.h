#pragma once

namespace engine {

// The frame's clocks. Game time follows the time scale; real time does not.
struct Time {
  double time = 0;       // game seconds since start
  double deltaTime = 0;  // unscaledDeltaTime * timeScale
  double unscaledTime = 0;
  double unscaledDeltaTime = 0;
  double realtimeSinceStartup = 0;  // as the driver measured it
  float timeScale = 1;
  long frameCount = 0;  // frames begun so far; the current one included
};

// Game-time comparisons tolerate the rounding of summed frame times, so that
// ten frames of 0.1 s make a full second.
inline constexpr double kTimeEpsilon = 1e-6;

}  // namespace engine
