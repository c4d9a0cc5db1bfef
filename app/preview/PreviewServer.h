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
//   GET  /frame.jpg        the renderer's latest frame (the page's rendered view)
//   GET  /font             the font text is measured with
//   GET  /backend          {"backend": URL}: the runtime's backend, for the command examples
//   POST /lines            protocol lines, one a line, for the next frame
//
// Only requests for its own address (Host 127.0.0.1:PORT) are answered, so a
// page whose name was rebound to 127.0.0.1 is refused too. The key and the
// address are checked before any body is read, bodies are capped in every
// transfer encoding and content codings are refused. Every answer carries a
// content security policy that allows the page's own files only, and may be
// shown in no frame.
//
// It runs on threads of its own (BoundedHttpServer), bounded in connections,
// header time and open streams; textures are encoded on threads apart from
// the quick requests, each texture once for all who ask. The frame thread never waits on them: it
// publishes snapshots and events, and between frames takes the posted lines
// and answers texture requests with the textures' own pixels. Rendered
// frames are drawn by the frame thread only while the page asks for them, at
// most as often as it asks, and encoded as JPEG on a thread of the server's.
// A slow or
// vanished browser holds back only its own connection.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace app {

class BoundedHttpServer;

// A texture's RGBA pixels, rows top to bottom, shared with their owner and
// never changed while shared: handing them over costs the frame thread no copy.
struct PreviewPixels {
  int width = 0;
  int height = 0;
  std::shared_ptr<const std::uint8_t> rgba;  // width * height * 4 bytes; null for no texture
};

class PreviewServer {
 public:
  // Serves the page files of `pageDir` on 127.0.0.1:port (0: a free port).
  // nullptr with the reason when the port cannot be had.
  static std::unique_ptr<PreviewServer> Start(int port, std::string pageDir, std::string* error);
  static constexpr std::size_t kMaxPostBytes = 4 * 1024 * 1024;  // of one POST /lines body
  ~PreviewServer();                                              // stops serving; open streams end
  PreviewServer(const PreviewServer&) = delete;
  PreviewServer& operator=(const PreviewServer&) = delete;

  int port() const { return port_; }
  const std::string& key() const { return key_; }
  std::string Address() const;  // http://127.0.0.1:PORT/?key=KEY

  // Any thread.
  void PublishScene(std::string snapshotJson);
  void AddEvent(const char* type, std::string json);  // `json` one line of JSON
  void SetFontFile(std::string path);
  void SetBackendUrl(std::string url);

  // Frame thread, between frames.
  std::vector<std::string> TakePostedLines();
  void AnswerTextureRequests(const std::function<PreviewPixels(long id)>& find);
  // Whether the page asked for a rendered frame since the last call.
  bool TakeFrameRequest();
  // A rendered frame to encode and serve; one offered before the last was
  // encoded replaces it.
  void OfferFrame(PreviewPixels pixels);
  // Why there are no rendered frames (no EGL): the answer to the page's requests.
  void SetFrameError(std::string why);

  std::size_t openConnections() const;

 private:
  struct Event {
    std::uint64_t seq;
    const char* type;
    std::string json;
  };
  struct TextureRequest {
    long id;
    std::promise<PreviewPixels> pixels;
  };
  // A texture's PNG, encoded once for every request that wants it.
  struct Png {
    long id;
    std::shared_future<std::shared_ptr<const std::string>> bytes;  // null: no such texture
  };

  PreviewServer();
  // Before any body is read: the address, the key, the body's coding and size.
  bool Admitted(const httplib::Request& req, httplib::Response& res) const;
  void Routes();
  void Page(const std::string& file, httplib::Response& res) const;
  void Stream(const httplib::Request& req, httplib::Response& res);
  void Texture(const httplib::Request& req, httplib::Response& res);
  void Font(httplib::Response& res);
  void Frame(httplib::Response& res);
  void EncodeFrames();
  void Lines(const std::string& body, httplib::Response& res);
  std::shared_ptr<const std::string> EncodeTexture(long id);
  void KeepPng(const std::shared_ptr<Png>& png);

  std::unique_ptr<BoundedHttpServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::string host_;  // the Host header of requests for this server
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
  std::string backendUrl_;
  std::shared_ptr<const std::string> font_;  // read at the first request

  // Work for the frame thread.
  std::mutex workMutex_;
  std::vector<std::string> posted_;
  std::vector<std::shared_ptr<TextureRequest>> textureRequests_;

  // Encoded textures, oldest first.
  std::mutex pngMutex_;
  std::deque<std::shared_ptr<Png>> pngs_;
  std::counting_semaphore<2> encoders_{2};  // each encoding holds about twice its texture

  // Rendered frames: the latest JPEG (under mutex_), and the next to encode.
  std::shared_ptr<const std::string> frame_;
  std::string frameError_;
  std::atomic<bool> frameAsked_ = false;
  std::mutex frameMutex_;
  std::condition_variable frameOffered_;
  PreviewPixels offered_;
  std::thread frameEncoder_;  // from the first offer
};

}  // namespace app
