/*
 * Shows a single downloaded picture in image1. Awake records the element's size, and ResourceMode1
 * fetches a picture and stretches it to that recorded size. Event words show or hide the element
 * after kEventDelay, and Image_Invoke turns it. Without image1, Awake logs an error and the
 * handlers leave the scene unchanged.
 */
#include <runtime/widgets/ModeControl.h>

#include <runtime/common/EventWord.h>
#include <runtime/common/Messages.h>
#include <runtime/widgets/PictureFetch.h>

#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>
#include <engine/tween/Tween.h>

#include <fmt/format.h>

namespace runtime {

void ModeControl::Bind(engine::Handlers<ModeControl>& h) {
  h.Add(kResourceMode1, &ModeControl::ResourceMode1);
  h.Add(kImageEventType_1, &ModeControl::ImageEventType_1);
  h.Add("ImageShow", &ModeControl::ImageShow);
  h.Add("ImageOnShow", &ModeControl::ImageOnShow);
  h.Add("Image_Invoke", &ModeControl::Image_Invoke);
}

void ModeControl::Fields(engine::FieldVisitor& f) { f.Ref("image1", image1); }

void ModeControl::Awake() {
  if (!image1) {
    LogError("ModeControl on '" + gameObject().name() + "' has no picture element; set \"image1\" in the scene.");
    return;
  }
  if (auto* rt = image1->rectTransform()) {
    // Measured once, before any picture is shown, so that each picture is fitted to the same size.
    // Without a rectangle both values stay 0.
    image1_width = rt->rect().width;
    image1_higth = rt->rect().height;
  }
}

void ModeControl::ResourceMode1(const std::optional<std::string>& location) {
  if (!image1) return;
  // No argument at all hides the element at once and starts no download.
  if (!location) {
    image1->gameObject().SetActive(false);
    return;
  }
  // An empty location makes no request and leaves the element without a picture.
  image1->gameObject().SetActive(true);
  // The callback captures this, which holds because the routine belongs to this component and ends
  // with it. The element is already active while the download runs.
  StartRoutine(FetchPicture(engine(), *location, [this](std::shared_ptr<engine::Sprite> sprite) {
    Log("大小" + fmt::format("{}", ShowPicture(*image1, std::move(sprite), {image1_width, image1_higth})));
  }));
}

void ModeControl::ImageEventType_1(const std::string& word) {
  switch (ParseEventWord(word)) {
    case EventWord::Play: Invoke(&ModeControl::ImageShow, kEventDelay); break;
    case EventWord::Stop: Invoke(&ModeControl::ImageOnShow, kEventDelay); break;
    // The other event words have no effect on the single image.
    default: break;
  }
}

void ModeControl::ImageShow() {
  if (image1) image1->gameObject().SetActive(true);
}

void ModeControl::ImageOnShow() {
  if (image1) image1->gameObject().SetActive(false);
}

void ModeControl::Image_Invoke(const std::string& style) {
  // The two styles turn in opposite directions about y over the same time; any other style does
  // nothing.
  if (style == "style_1") ImageAnimation({0, 360, 0}, kTurnSeconds);
  if (style == "style_2") ImageAnimation({0, -360, 0}, kTurnSeconds);
}

void ModeControl::ImageAnimation(const engine::Vec3& angle, float seconds) {
  // A turn of 360 degrees ends at the orientation it began with, so FullTurn is passed to have the
  // whole angle travelled.
  if (image1) engine::LocalRotateTo(image1->transform(), angle, seconds, engine::RotateMode::FullTurn);
}

}  // namespace runtime
