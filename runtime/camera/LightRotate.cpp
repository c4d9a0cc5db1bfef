#include <runtime/camera/LightRotate.h>

namespace runtime {

namespace {
constexpr float kStripSeconds = 12;
const engine::Vec3 kStripTurn{0, -360, 0};
}  // namespace

// One turn at a time: a new tween every frame would pile up without bound
// while the game clock stands still.
void LightRotate::Update() {
  if (!strip_.IsActive()) LightStrip();
}

void LightRotate::LightStrip() {
  strip_.Kill();
  strip_ = engine::LocalRotateTo(transform(), kStripTurn, kStripSeconds, engine::RotateMode::FullTurn);
}

void LightRotate::LightStripAnimation(const engine::Vec3& angle, float time) {
  engine::LocalRotateTo(transform(), angle, time, engine::RotateMode::FullTurn);
}

void LightRotate::Bind(engine::Handlers<LightRotate>& h) { h.Add("LightStrip", &LightRotate::LightStrip); }

}  // namespace runtime
