#pragma once
// The live preview of a running runtime, for a person at a browser: the web
// server (PreviewServer) plus what the frame loop does for it between frames:
// a snapshot handed over at most 30 times a second, the page's texture
// requests answered, and the lines the page posted dispatched as host
// protocol lines. Host calls, host messages and log lines reach the page's
// timeline and log tail. While the page shows its rendered view, the frame
// renderer (opened then, not before) draws a frame for each of the page's
// requests, at most 30 a second.
//
//   auto preview = Preview::Start(port, assetsDir, &error);
//   host = preview->Tee(host);                       // before the runtime is made
//   logger->AddSink(preview->LogSink());
//   ... each frame: preview->BetweenFrames(*rt, dispatcher);

#include <app/host/InboundDispatcher.h>
#include <app/preview/PreviewServer.h>

#include <engine/gfx/FrameRenderer.h>
#include <platform/log/Logger.h>
#include <runtime/Runtime.h>
#include <runtime/bridge/HostActivity.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace app {

class Preview {
 public:
  // Serves <assets>/preview on 127.0.0.1:port (0: a free port).
  static std::unique_ptr<Preview> Start(int port, const std::string& assetsDir, std::string* error);

  std::string Address() const { return feed_->server->Address(); }
  PreviewServer& server() { return *feed_->server; }

  // The host with its calls also on the preview's timeline. Both may outlive
  // the preview; they then only pass on.
  std::shared_ptr<runtime::HostActivity> Tee(std::shared_ptr<runtime::HostActivity> host);
  std::shared_ptr<platform::LogSink> LogSink();

  // A line of the timeline: "host->runtime", "runtime->host" or "--" for a note.
  void Timeline(const std::string& direction, const std::string& what, const std::string& detail);
  // A protocol line the host sent: messages join the timeline (the launch token masked).
  void Inbound(const std::string& line);

  // Frame thread, between two frames. Lines posted by the page are dispatched
  // here, in order; their replies go to the page.
  void BetweenFrames(runtime::Runtime& rt);
  // Sees each posted line the page's dispatcher takes (a session recording).
  std::function<void(std::string_view line)> onLine;

 private:
  // What the host and log taps share with the preview.
  struct Feed {
    std::unique_ptr<PreviewServer> server;
    std::atomic<double> now = 0;  // runtime clock of the timeline
    void Timeline(const std::string& direction, const std::string& what, const std::string& detail);
  };
  explicit Preview(std::unique_ptr<PreviewServer> server) : feed_(std::make_shared<Feed>()) {
    feed_->server = std::move(server);
  }

  void RenderFrame(engine::Engine& engine);

  std::shared_ptr<Feed> feed_;
  std::unique_ptr<engine::gfx::FrameRenderer> renderer_;
  bool rendererFailed_ = false;
  std::chrono::steady_clock::time_point lastFrame_{};
  std::unique_ptr<InboundDispatcher> dispatcher_;  // the page's lines, made at the first frame
  std::chrono::steady_clock::time_point lastScene_{};
  bool fontSet_ = false;
};

}  // namespace app
