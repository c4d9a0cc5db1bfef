#include <runtime/widgets/PictureFetch.h>

#include <engine/core/Engine.h>
#include <engine/net/WebRequest.h>
#include <engine/ui/Ui.h>
#include <platform/image/Image.h>

namespace runtime {

std::shared_ptr<engine::Texture2D> DecodePicture(std::string_view bytes) {
  auto size = platform::ProbeImage(bytes);
  if (!size || size->width <= 0 || size->height <= 0 || size->width > kMaxPictureSide ||
      size->height > kMaxPictureSide)
    return nullptr;
  auto image = platform::DecodeImage(bytes, nullptr);
  if (!image) return nullptr;
  auto texture = std::make_shared<engine::Texture2D>();
  texture->width = image->width;
  texture->height = image->height;
  texture->rgba = std::move(image->rgba);
  return texture;
}

engine::Routine FetchPicture(engine::Engine& engine, std::string url,
                             std::function<void(std::shared_ptr<engine::Sprite>)> show,
                             std::function<void()> done) {
  // Runs on every way out, a stopped routine's destruction included.
  struct OnExit {
    std::function<void()> call;
    ~OnExit() {
      if (call) call();
    }
  } onExit{std::move(done)};
  if (url.empty()) co_return;
  auto request = engine::WebRequest::Get(std::move(url), engine::AnswerKind::Media);
  co_await request.Send(engine);
  if (request.failed()) co_return;
  auto texture = DecodePicture(request.text());
  if (!texture) co_return;
  show(engine::MakeCentredSprite(std::move(texture)));
  engine.UnloadUnusedAssets();
}

float ShowPicture(engine::Image& image, std::shared_ptr<engine::Sprite> sprite, engine::Vec2 size) {
  image.sprite = std::move(sprite);
  if (auto* rt = image.rectTransform()) {
    rt->SetSizeWithCurrentAnchors(true, size.x);
    rt->SetSizeWithCurrentAnchors(false, size.y);
    return rt->rect().width;
  }
  return 0;
}

}  // namespace runtime
