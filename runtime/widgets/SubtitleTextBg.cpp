/*
 * Awake hides the picture element when the room names no background; otherwise it shows the
 * element and starts a routine that hands the fetched sprite to ShowPicture with the fixed size.
 */
#include <runtime/widgets/SubtitleTextBg.h>

#include <runtime/common/RuntimeContext.h>
#include <runtime/widgets/PictureFetch.h>

#include <engine/core/Engine.h>

#include <fmt/format.h>

namespace runtime {

void SubtitleTextBg::Fields(engine::FieldVisitor& f) { f.Ref("image1", image1); }

void SubtitleTextBg::Awake() {
  if (!image1) {
    LogError("SubtitleTextBg on '" + gameObject().name() + "' has no picture element; set \"image1\" in the scene.");
    return;
  }
  // Global.title_bg stays empty when the room has no subtitle background.
  const std::string location = Context(*this).global.title_bg;
  if (location.empty()) {
    image1->gameObject().SetActive(false);
    return;
  }
  image1->gameObject().SetActive(true);
  Log("字幕背景图片地址" + location);
  StartRoutine(FetchPicture(engine(), location, [this](std::shared_ptr<engine::Sprite> sprite) {
    Log("大小" + fmt::format("{}", ShowPicture(*image1, std::move(sprite), {image1_width, image1_higth})));
    // Set only when the callback runs, so the tint given in the scene stays until then.
    image1->color = engine::Color(1, 1, 1, 1);
  }));
}

}  // namespace runtime
