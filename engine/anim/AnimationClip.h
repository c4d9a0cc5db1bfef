#pragma once
// What an animator state plays when it has more than a clock: a clip that
// poses objects at a time of its pass. The animator owns the clock (speed,
// enabled, time scale) and asks the clip for the pose once per animation step.

namespace engine {

class AnimationClip {
 public:
  virtual ~AnimationClip() = default;
  virtual double length() const = 0;       // seconds of one pass at speed 1
  virtual void Apply(double seconds) = 0;  // the pose at that time, 0 <= seconds <= length()
};

}  // namespace engine
