/*
 * Creates tweens and advances them on the game clock. The free functions fill a TweenState and
 * pass it to the system, which owns it; handles refer to it weakly and go inert once it is
 * dropped. Completion, a kill and the destruction of the object merely set the done flag, and
 * Tweens removes the marked states after stepping the list, so a tween can be ended while the list
 * is being walked.
 */
#include <engine/tween/TweenSystem.h>

#include <engine/core/Time.h>
#include <engine/core/Transform.h>

#include <algorithm>

namespace engine {

float Evaluate(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    // Halfway through the time, t = 0.5 gives 0.5 * 1.5 = 0.75 of the way.
    case Ease::OutQuad: return t * (2 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
  }
  return t;
}

// ---------------------------------------------------------------- handles

bool Tween::IsActive() const {
  auto s = state_.lock();
  return s && !s->done;
}

void Tween::Kill() {
  if (auto s = state_.lock()) s->done = true;
}

Tween& Tween::SetDelay(float seconds) {
  // Refused once the tween has started: moving the start time then would make its progress jump.
  if (auto s = state_.lock(); s && !s->started) s->delay = std::max(0.0f, seconds);
  return *this;
}

Tween& Tween::SetEase(Ease ease) {
  if (auto s = state_.lock()) s->ease = ease;
  return *this;
}

namespace {
Tween Begin(TweenState::Kind kind, Transform& transform, const Vec3& to, float durationSeconds,
            RotateMode mode = RotateMode::Shortest) {
  TweenState s;
  s.kind = kind;
  s.mode = mode;
  // A plain pointer that does not keep the transform alive; ObjectDestroyed marks the tween done
  // so that Step no longer follows it.
  s.target = &transform;
  s.to = to;
  s.duration = std::max(0.0f, durationSeconds);
  return transform.gameObject().engine().System<TweenSystem>().Add(s);
}
}  // namespace

Tween MoveTo(Transform& transform, const Vec3& target, float durationSeconds) {
  return Begin(TweenState::Kind::Move, transform, target, durationSeconds);
}

Tween LocalRotateTo(Transform& transform, const Vec3& target, float durationSeconds, RotateMode mode) {
  return Begin(TweenState::Kind::LocalRotate, transform, target, durationSeconds, mode);
}

Tween LocalRotateBy(Transform& transform, const Vec3& angles, float durationSeconds) {
  return Begin(TweenState::Kind::LocalRotateBy, transform, angles, durationSeconds);
}

void KillTweens(Transform& transform) { transform.gameObject().engine().System<TweenSystem>().KillAll(transform); }

// ---------------------------------------------------------------- the system

void TweenSystem::Install(Engine& engine) { engine.AddSystem(std::make_shared<TweenSystem>(engine)); }

Tween TweenSystem::Add(TweenState state) {
  // The delay counts from this moment, not from the first step.
  state.createdAt = engine_.time().time;
  tweens_.push_back(std::make_shared<TweenState>(state));
  return Tween(tweens_.back());
}

void TweenSystem::KillAll(const Transform& target) {
  for (auto& t : tweens_)
    if (t->target == &target) t->done = true;
}

std::size_t TweenSystem::ActiveCount() const {
  return static_cast<std::size_t>(std::count_if(tweens_.begin(), tweens_.end(), [](auto& t) { return !t->done; }));
}

void TweenSystem::Tweens() {
  const double now = engine_.time().time;
  for (auto& t : tweens_) Step(*t, now);
  // remove_if keeps the remaining tweens in order, and that order decides which of several tweens
  // on one transform writes last.
  tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](auto& t) { return t->done; }), tweens_.end());
}

void TweenSystem::Step(TweenState& t, double now) {
  if (t.done) return;
  const double startAt = t.createdAt + t.delay;
  // The tolerance keeps a rounding error in the clock from putting the start off by a frame.
  if (now + kTimeEpsilon < startAt) return;
  Transform& tr = *t.target;
  if (!t.started) {
    t.started = true;
    if (t.kind == TweenState::Kind::Move)
      t.fromVector = tr.position();
    else if (t.mode == RotateMode::FullTurn)
      t.fromVector = tr.localEulerAngles();
    else
      t.fromRotation = tr.localRotation();
  }
  // Measured from the moment the delay ran out, not from the first step after it, so a late frame
  // does not lengthen the tween: due at 2.0 with a duration of 1, a step at 2.5 is already
  // halfway.
  const double elapsed = now - startAt;
  // A duration of 0 counts as finished here and so never reaches the division below. The last step
  // uses a share of 1 whatever the ease, which lands on the target.
  const bool finished = elapsed + kTimeEpsilon >= t.duration;
  const float e = finished ? 1.0f : Evaluate(t.ease, static_cast<float>(elapsed / t.duration));
  switch (t.kind) {
    case TweenState::Kind::Move: tr.SetPosition(t.fromVector + (t.to - t.fromVector) * e); break;
    case TweenState::Kind::LocalRotate:
      // Interpolating the angles themselves lets 0 to 360 pass through 180; a slerp between those
      // two equal orientations would not move at all.
      if (t.mode == RotateMode::FullTurn)
        tr.SetLocalEulerAngles(t.fromVector + (t.to - t.fromVector) * e);
      else
        tr.SetLocalRotation(glm::slerp(t.fromRotation, EulerToQuat(t.to), e));
      break;
    case TweenState::Kind::LocalRotateBy:
      // Only this step's share, composed after the rotation as it stands.
      tr.SetLocalRotation(glm::normalize(tr.localRotation() * EulerToQuat(t.to * (e - t.applied))));
      // Remembered so that the shares add up to the whole: if earlier steps reached 0.75 of a 360
      // degree turn, the last one adds the missing 90.
      t.applied = e;
      break;
  }
  if (finished) t.done = true;
}

void TweenSystem::ObjectDestroyed(GameObject& object) {
  // The done test has to come first: an ended tween stays listed until the next Tweens, and its
  // target may be gone by then.
  for (auto& t : tweens_)
    if (!t->done && &t->target->gameObject() == &object) t->done = true;
}

}  // namespace engine
