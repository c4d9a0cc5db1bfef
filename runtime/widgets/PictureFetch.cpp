/*
 * Fetches a picture in a coroutine and hands the finished sprite to the caller's callback.
 * FetchPicture decides whether there is anything to show, and ShowPicture is the step a callback
 * can use to put the sprite into an element at a fixed size.
 */
#include <runtime/widgets/PictureFetch.h>

#include <engine/core/Engine.h>
#include <engine/net/WebRequest.h>
#include <engine/ui/Ui.h>

namespace runtime {

engine::Routine FetchPicture(engine::Engine& engine, std::string url,
                             std::function<void(std::shared_ptr<engine::Sprite>)> show, std::function<void()> done) {
  // Runs on every way out, a stopped routine's destruction included.
  struct OnExit {
    std::function<void()> call;
    ~OnExit() {
      if (call) call();
    }
  } onExit{std::move(done)};
  // onExit is built before this first exit, so an empty location still calls done.
  if (url.empty()) co_return;
  auto request = engine::WebRequest::GetPicture(std::move(url), kMaxPictureSide);
  co_await request.Send(engine);
  if (request.failed()) co_return;
  auto texture = request.picture();
  // A request can succeed and still give no picture; only one over the limit is logged.
  if (!texture) {
    if (request.overLimit())
      engine.log().Error("The picture at '" + request.request().url + "' is not shown: " + request.decodeError());
    co_return;
  }
  show(engine::MakeCentredSprite(std::move(texture)));
  // Comes after show, when the element may have let go of its former picture.
  engine.UnloadUnusedAssets();
}

float ShowPicture(engine::Image& image, std::shared_ptr<engine::Sprite> sprite, engine::Vec2 size) {
  image.sprite = std::move(sprite);
  if (auto* rt = image.rectTransform()) {
    rt->SetSizeWithCurrentAnchors(true, size.x);
    rt->SetSizeWithCurrentAnchors(false, size.y);
    return rt->rect().width;
  }
  // An element without a rectangle still gets the sprite, but its size is not set and 0 is
  // returned.
  return 0;
}

}  // namespace runtime
