/*
 * Joins a running runtime to its browser page, in both directions. Host calls and log lines come
 * in through two taps that hold the shared feed weakly, so they may outlive the preview and then
 * do nothing for it. The rest happens once per frame: the clock is stored, posted lines are
 * dispatched, texture requests are answered, and a rendered frame and a scene snapshot are handed
 * over. Clock and lines come first, so events carry this frame's time and the snapshot already
 * shows what the lines changed. Encoding and sending are left to the server's threads.
 */
#include <app/preview/Preview.h>

#include <app/protocol/HostProtocol.h>

#include <engine/snapshot/SceneSnapshot.h>
#include <engine/ui/TextMeasure.h>
#include <platform/json/Json.h>

#include <nlohmann/json.hpp>

namespace app {
namespace {

constexpr auto kScenePeriod = std::chrono::milliseconds(33);

std::string Dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

// Preview::Feed is private, so its type arrives as a template argument from Preview's own members,
// which may name it.
template <class Feed>
class TeeHost : public runtime::HostActivity {
 public:
  TeeHost(std::shared_ptr<runtime::HostActivity> host, std::weak_ptr<Feed> feed)
      : host_(std::move(host)), feed_(std::move(feed)) {}
  void Call(const std::string& method, const std::vector<std::string>& args) override {
    // The host is called first and whatever becomes of the feed, so a call gets through even after
    // the preview is gone.
    host_->Call(method, args);
    auto feed = feed_.lock();
    if (!feed) return;
    std::string detail;
    // Arguments {"a", "b"} become "a | b".
    for (std::size_t i = 0; i < args.size(); ++i) detail += (i > 0 ? " | " : "") + args[i];
    feed->Timeline("runtime->host", method, detail);
  }

 private:
  std::shared_ptr<runtime::HostActivity> host_;
  std::weak_ptr<Feed> feed_;
};

template <class Feed>
class LogTail : public platform::LogSink {
 public:
  explicit LogTail(std::weak_ptr<Feed> feed) : feed_(std::move(feed)) {}
  void Write(const platform::LogLine& line) override {
    // The locked pointer keeps the server alive until this line is delivered, even if the preview
    // goes away meanwhile.
    auto feed = feed_.lock();
    if (!feed) return;
    feed->server->AddEvent(
        "log", Dump({{"t", feed->now.load()}, {"level", platform::LogLevelName(line.level)}, {"text", line.text}}));
  }

 private:
  std::weak_ptr<Feed> feed_;
};

std::unique_ptr<Preview> Preview::Start(int port, const std::string& assetsDir, std::string* error) {
  auto server = PreviewServer::Start(port, assetsDir + "/preview", error);
  if (!server) return nullptr;
  return std::unique_ptr<Preview>(new Preview(std::move(server)));
}

std::shared_ptr<runtime::HostActivity> Preview::Tee(std::shared_ptr<runtime::HostActivity> host) {
  return std::make_shared<TeeHost<Feed>>(std::move(host), feed_);
}

std::shared_ptr<platform::LogSink> Preview::LogSink() { return std::make_shared<LogTail<Feed>>(feed_); }

void Preview::Feed::Timeline(const std::string& direction, const std::string& what, const std::string& detail) {
  server->AddEvent("timeline", Dump({{"t", now.load()}, {"dir", direction}, {"what", what}, {"detail", detail}}));
}

void Preview::Timeline(const std::string& direction, const std::string& what, const std::string& detail) {
  feed_->Timeline(direction, what, detail);
}

void Preview::Inbound(const std::string& line) {
  ParseOutcome parsed = ParseInboundLine(line);
  const auto* message = parsed.line ? std::get_if<InboundMessage>(&*parsed.line) : nullptr;
  if (!message) return;  // input and queries would flood the timeline
  const auto* text = std::get_if<std::string>(&message->arg);
  Timeline("host->runtime", message->object + "." + message->method,
           text ? platform::json::MaskSecrets(*text, {"token", "tokenKey"}) : ArgText(message->arg));
}

void Preview::BetweenFrames(runtime::Runtime& rt) {
  engine::Engine& engine = rt.engine();
  PreviewServer& server = *feed_->server;
  feed_->now = engine.time().realtimeSinceStartup;
  if (!dispatcher_) {
    // Made once with the runtime of the first call, so later calls have to bring the same one.
    dispatcher_ = std::make_unique<InboundDispatcher>(rt);
    dispatcher_->SetReplySink([feed = feed_](const std::string& reply) { feed->server->AddEvent("reply", reply); });
  }
  if (!fontSet_) {
    server.SetFontFile(engine.System<engine::TextMeasure>().fontFile());
    server.SetBackendUrl(rt.context().config.backendUrl);
    fontSet_ = true;
  }
  dispatcher_->onLine = onLine;
  for (const std::string& line : server.TakePostedLines()) {
    // Noted before it is dispatched, so the timeline shows a message ahead of the host calls it
    // causes.
    Inbound(line);
    dispatcher_->Dispatch(line);
  }
  auto& snapshot = engine.System<engine::SceneSnapshot>();
  server.AnswerTextureRequests([&](long id) {
    // The pixel buffer must match the size exactly, since the encoder reads width * height * 4
    // bytes: 64 by 32 needs 8192. Anything else is answered with empty pixels, which the page sees
    // as a 404.
    std::shared_ptr<const engine::Texture2D> texture = snapshot.textures().Find(id);
    if (!texture || texture->width <= 0 || texture->height <= 0 ||
        texture->rgba.size() !=
            static_cast<std::size_t>(texture->width) * static_cast<std::size_t>(texture->height) * 4)
      return PreviewPixels{};
    // The texture's own pixels, which stay as they are: the server encodes them on its thread.
    return PreviewPixels{texture->width, texture->height,
                         std::shared_ptr<const std::uint8_t>(texture, texture->rgba.data())};
  });
  if (server.TakeFrameRequest()) RenderFrame(engine);
  auto now = std::chrono::steady_clock::now();
  if (now - lastScene_ >= kScenePeriod) {
    lastScene_ = now;
    if (auto scene = snapshot.Write()) server.PublishScene(std::move(*scene));
  }
}

void Preview::RenderFrame(engine::Engine& engine) {
  const auto now = std::chrono::steady_clock::now();
  // A request within 33 ms of the last drawing draws nothing; the page gets the picture the server
  // already has.
  if (rendererFailed_ || now - lastFrame_ < kScenePeriod) return;
  lastFrame_ = now;
  if (!renderer_) {
    std::string error;
    renderer_ = engine::gfx::FrameRenderer::Open(engine, {}, &error);
    if (!renderer_) {
      // Opening is tried once only; without this mark each request would try again and log the
      // same error.
      rendererFailed_ = true;
      engine.log().Error("The preview's rendered view has no frames: " + error);
      feed_->server->SetFrameError(error);
      return;
    }
  }
  renderer_->Render();
  const int width = renderer_->width(), height = renderer_->height();
  // A new buffer for each frame, because the encoder may still be reading the previous one.
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(width) * height * 4);
  if (!renderer_->ReadPixels(pixels->data(), width, height, static_cast<std::size_t>(width) * 4)) return;
  // Handed over as they are: the server encodes them on its own thread.
  feed_->server->OfferFrame({width, height, std::shared_ptr<const std::uint8_t>(pixels, pixels->data())});
}

}  // namespace app
