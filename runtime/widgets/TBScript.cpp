/*
 * Awake measures the picture element and fetches the logo into it, while the handlers style the
 * text and turn the component's own transform. TB_Invoke only stores a style word and
 * TBAnimationStart schedules the repeated call. TB_style reads the word afresh each time, so a new
 * style takes hold at the next turn without a restart.
 */
#include <runtime/widgets/TBScript.h>

#include <runtime/common/Messages.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/RuntimeContext.h>
#include <runtime/widgets/PictureFetch.h>
#include <runtime/widgets/TextStyle.h>

#include <engine/core/Engine.h>
#include <engine/tween/Tween.h>

#include <cmath>

#include <fmt/format.h>

namespace runtime {

void TBScript::Fields(engine::FieldVisitor& f) {
  f.Ref("TbShow", TbShow);
  f("TBstyle", TBstyle);
  f.Ref("image1", image1);
}

void TBScript::Awake() {
  if (!image1) {
    LogError("TBScript on '" + gameObject().name() + "' has no picture element; set \"image1\" in the scene.");
    return;
  }
  // Measured before the fetch starts, because the callback passes this size to ShowPicture;
  // without a rect transform both keep their initial 0.
  if (auto* rt = image1->rectTransform()) {
    image1_width = rt->rect().width;
    image1_higth = rt->rect().height;
  }
  // The store reads a missing key as "", never as absent, so the element is
  // always shown; an empty location simply brings no picture.
  std::string location = Context(*this).prefs.GetString(kStationLogo);
  image1->gameObject().SetActive(true);
  StartRoutine(FetchPicture(engine(), std::move(location), [this](std::shared_ptr<engine::Sprite> sprite) {
    Log("大小" + fmt::format("{}", ShowPicture(*image1, std::move(sprite), {image1_width, image1_higth})));
    image1->color = engine::Color(1, 1, 1, 1);
  }));
}

void TBScript::TBShow(const std::string& text) {
  if (TbShow) TbShow->SetText(text);
}

void TBScript::TBShowTextColor(const std::string& colour) { SetTextColor(TbShow, colour); }

void TBScript::TBShowTextFontSize(int size) { SetTextFontSize(TbShow, size); }

// The returned pivot x is dropped: the text's anchor changes, its rectangle keeps its pivot.
void TBScript::TBShowTtextAlignment(const std::string& word) { (void)SetTextAlignment(TbShow, word); }

void TBScript::TB_Invoke(const std::string& style) { TBstyle = style; }

void TBScript::TBAnimationStart(float seconds) {
  // NaN and infinity fail the first test, 0 and negative values the second. The return comes
  // before CancelInvoke, so a rejected value leaves a running series going.
  if (!std::isfinite(seconds) || seconds <= 0) {
    LogError(fmt::format("The station logo turns at an interval of seconds above 0; {} starts no turns.", seconds));
    return;
  }
  // One series at a time: each start would otherwise add turns for good.
  CancelInvoke(&TBScript::TB_style);
  // With an interval of 5 s the turns begin 1, 6 and 11 s from now.
  InvokeRepeating(&TBScript::TB_style, kFirstTurnDelay, seconds);
}

// Any word but these two turns nothing, though the series goes on calling.
void TBScript::TB_style() {
  if (TBstyle == "style_1") engine::LocalRotateBy(transform(), {0, 360, 0}, kTurnSeconds);
  if (TBstyle == "style_2") engine::LocalRotateBy(transform(), {-360, 0, 0}, kTurnSeconds);
}

void TBScript::TBAnimation(const engine::Vec3& angle, float seconds) {
  engine::LocalRotateTo(transform(), angle, seconds, engine::RotateMode::FullTurn);
}

void TBScript::Bind(engine::Handlers<TBScript>& h) {
  h.Add(kTBShow, &TBScript::TBShow);
  h.Add(kTBShowTextColor, &TBScript::TBShowTextColor);
  h.Add(kTBShowTextFontSize, &TBScript::TBShowTextFontSize);
  h.Add(kTBShowTtextAlignment, &TBScript::TBShowTtextAlignment);
  h.Add(kTB_Invoke, &TBScript::TB_Invoke);
  h.Add(kTBAnimationStart, &TBScript::TBAnimationStart);
  h.Add("TB_style", &TBScript::TB_style);
}

}  // namespace runtime
