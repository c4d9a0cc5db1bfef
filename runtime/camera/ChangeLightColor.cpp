/*
 * Recolours the light on its own object from a repeating timer and switches that object on or off
 * by an event word. ChangeLightStart sets up the timer, and each tick draws a random hue and
 * converts it with fixed saturation and value.
 */
#include <runtime/camera/ChangeLightColor.h>

#include <runtime/common/EventWord.h>

#include <engine/core/Engine.h>
#include <engine/render/Light.h>

#include <cmath>

#include <fmt/format.h>

namespace runtime {

namespace {
constexpr float kFirstChangeSeconds = 2;
constexpr float kSaturation = 0.3f;
constexpr float kValue = 1;
}  // namespace

void ChangeLightColor::PlayLight(const std::string& type) {
  const EventWord word = ParseEventWord(type);
  // Any other word leaves the object as it is.
  if (word == EventWord::Play) gameObject().SetActive(true);
  if (word == EventWord::Stop) gameObject().SetActive(false);
}

void ChangeLightColor::ChangeLightStart(float time) {
  // Written as a negation so that NaN is refused along with zero and negative periods.
  if (!(time > 0)) {
    LogError(fmt::format("ChangeLightStart needs a period above 0 seconds, got {}; the colour stays.", time));
    return;
  }
  InvokeRepeating(&ChangeLightColor::ChangeImageColor, kFirstChangeSeconds, time);
}

void ChangeLightColor::ChangeImageColor() {
  auto* light = GetComponent<engine::Light>();
  if (!missing_.Check(*this, light != nullptr, "light", "its colour cannot change")) return;
  light->color = RandomColor();
}

engine::Color ChangeLightColor::RandomColor() { return HsvToRgb(engine().random().value(), kSaturation, kValue); }

// Hue 0.5 at saturation 0.3 and value 1 gives sector 3 and f 0, so p is 0.7 and q is 1: the colour
// is (0.7, 1, 1). Negative hues count as 0.
engine::Color ChangeLightColor::HsvToRgb(float h, float s, float v) {
  float sector = std::fmod(std::max(0.0f, h) * 6, 6.0f);  // hue 1 is hue 0 again
  int i = static_cast<int>(sector);
  float f = sector - static_cast<float>(i);
  float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0: return {v, t, p, 1};
    case 1: return {q, v, p, 1};
    case 2: return {p, v, t, 1};
    case 3: return {p, q, v, 1};
    case 4: return {t, p, v, 1};
    // Sector 5, as fmod keeps the sector below 6.
    default: return {v, p, q, 1};
  }
}

void ChangeLightColor::Bind(engine::Handlers<ChangeLightColor>& h) {
  h.Add("PlayLight", &ChangeLightColor::PlayLight);
  h.Add("ChangeLightStart", &ChangeLightColor::ChangeLightStart);
  h.Add("ChangeImageColor", &ChangeLightColor::ChangeImageColor);
}

}  // namespace runtime
