#pragma once
// The live preview's web server: on 127.0.0.1 only, with a random key that
// every request must carry (?key=... or the X-Preview-Key header), so no other
// page in the person's browser can read the studio or send it lines.
//
//   GET  /                 the page (assets/preview/index.html)
//   GET  /NAME.js|.css     the page's own files
//   GET  /scene            the latest snapshot
//   GET  /events           Server-Sent Events: "scene" (at most 30 a second),
//                          "timeline", "log" and "reply" (answers to posted queries)
//   GET  /texture/ID.png   a texture of the snapshot
//   GET  /font             the font text is measured with
//   POST /lines            protocol lines, one a line, for the next frame
//
// It runs on threads of its own. The frame thread never waits on them: it
// publishes snapshots and events, and between frames takes the posted lines
// and answers texture requests. A slow or vanished browser holds back only
// its own connection.

#include <platform/image/Image.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace app {

using PreviewPixels = platform::Image;  // a copy of a texture's pixels

class PreviewServer {
 public:
  // Serves the page files of `pageDir` on 127.0.0.1:port (0: a free port).
  // nullptr with the reason when the port cannot be had.
  static std::unique_ptr<PreviewServer> Start(int port, std::string pageDir, std::string* error);
  ~PreviewServer();  // stops serving; open streams end
  PreviewServer(const PreviewServer&) = delete;
  PreviewServer& operator=(const PreviewServer&) = delete;

  int port() const { return port_; }
  const std::string& key() const { return key_; }
  std::string Address() const;  // http://127.0.0.1:PORT/?key=KEY

  // Any thread.
  void PublishScene(std::string snapshotJson);
  void AddEvent(const char* type, std::string json);  // `json` one line of JSON
  void SetFontFile(std::string path);

  // Frame thread, between frames.
  std::vector<std::string> TakePostedLines();
  void AnswerTextureRequests(const std::function<std::shared_ptr<const PreviewPixels>(long id)>& find);

 private:
  struct Event {
    std::uint64_t seq;
    const char* type;
    std::string json;
  };
  struct TextureRequest {
    long id;
    std::promise<std::shared_ptr<const PreviewPixels>> pixels;
  };

  PreviewServer() = default;
  bool Authorized(const httplib::Request& req, httplib::Response& res) const;
  void Routes();
  void Page(const std::string& file, httplib::Response& res) const;
  void Stream(const httplib::Request& req, httplib::Response& res);
  void Texture(const httplib::Request& req, httplib::Response& res);
  void Font(httplib::Response& res);
  void Lines(const httplib::Request& req, httplib::Response& res);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::string key_;
  std::string pageDir_;
  std::atomic<bool> stopping_ = false;

  // Published by the frame thread; streams wait on `changed_`.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<const std::string> scene_;
  std::uint64_t sceneSeq_ = 0;
  std::deque<Event> events_;
  std::uint64_t eventSeq_ = 0;
  std::string fontFile_;
  std::shared_ptr<const std::string> font_;  // read at the first request

  // Work for the frame thread.
  std::mutex workMutex_;
  std::vector<std::string> posted_;
  std::vector<std::shared_ptr<TextureRequest>> textureRequests_;
};

}  // namespace app
