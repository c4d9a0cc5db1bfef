// The preview server: a local web page showing the running scene.
//
// Sections:
//   - Limits and helpers: ServerLimits, RandomKey, SseEvent, Refuse
//   - Lifetime and access: Start, ~PreviewServer, Address, Admitted
//   - Routes and pages: Routes, Page
//   - The event stream: Stream
//   - Textures: Texture, EncodeTexture, KeepPng
//   - Font and frames: Font, Frame, OfferFrame, EncodeFrames
//   - Lines and state from the frame thread: Lines, PublishScene, AddEvent, AnswerTextureRequests

#include <app/preview/PreviewServer.h>

#include <app/preview/BoundedHttpServer.h>

#include <platform/fs/FileSystem.h>
#include <platform/image/JpegWriter.h>
#include <platform/image/PngWriter.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace app {
namespace {

// ---- Limits and helpers ----

constexpr auto kStreamPeriod = std::chrono::milliseconds(33);  // at most 30 snapshots a second
// An idle event stream gets a comment line after this long, so a vanished reader is noticed by the
// failing write.
constexpr auto kKeepAlive = std::chrono::seconds(10);
// Bounds both a texture request's wait for the frame thread and a frame request's wait for the
// first picture.
constexpr auto kTextureWait = std::chrono::seconds(3);
constexpr std::size_t kMaxEvents = 2000;       // kept for streams that fall behind
constexpr std::size_t kMaxPostedLines = 4096;  // waiting for the frame thread
constexpr std::size_t kKeptPngs = 16;
constexpr std::size_t kKeptPngBytes = 64 * 1024 * 1024;
constexpr char kKeyPlaceholder[] = "__PREVIEW_KEY__";
constexpr char kStreamPath[] = "/events";

// The page's own script, styles, pictures, font and connections; nothing
// inline, nothing from elsewhere, no frame around it, no form leaving it.
constexpr char kContentSecurityPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; font-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

BoundedHttpServer::Limits ServerLimits() {
  BoundedHttpServer::Limits limits;
  // A body in chunks of one byte takes about six times its size on the wire.
  limits.maxRequestBytes = 8 * PreviewServer::kMaxPostBytes;
  return limits;
}

// Four draws of eight hex digits each, padded with zeros (0x2a gives "0000002a"), make 32
// characters that need no escaping in the address.
std::string RandomKey() {
  std::random_device device;  // the kernel's random source
  std::string key;
  for (int i = 0; i < 4; ++i) key += fmt::format("{:08x}", device());
  return key;
}

// The loop runs over `a`, so the guess goes first: the time then follows the guess's length, not
// the key's. For "ab" against "abc" the loop finds no difference, but the unequal sizes have
// already set `diff`.
bool SameKey(const std::string& a, const std::string& b) {
  // The time taken tells nothing about how much of a guess was right.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
  return diff == 0;
}

// The page route lets through only the endings js, css, html and png, so the last line is reached
// by font files alone.
const char* ContentType(const std::string& file) {
  if (file.ends_with(".html")) return "text/html; charset=utf-8";
  if (file.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (file.ends_with(".css")) return "text/css; charset=utf-8";
  if (file.ends_with(".png")) return "image/png";
  if (file.ends_with(".ttc")) return "font/collection";
  if (file.ends_with(".otf")) return "font/otf";
  return "font/ttf";
}

// The data must be a single line, as a line break would end the field. JSON dumped without
// indentation is one, since breaks inside its strings are escaped.
std::string SseEvent(const char* type, const std::string& data) {
  return fmt::format("event: {}\ndata: {}\n\n", type, data);
}

// The casts matter: std::tolower is undefined for a negative char other than EOF.
bool SameText(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The answer ends the connection: the rest of what the peer sends is not read.
void Refuse(httplib::Response& res, int status, const std::string& why) {
  BoundedHttpServer::CloseAfterResponse();
  res.status = status;
  res.set_header("Connection", "close");
  res.set_content(why, "text/plain; charset=utf-8");
}

}  // namespace

// ---- Lifetime and access ----

std::unique_ptr<PreviewServer> PreviewServer::Start(int port, std::string pageDir, std::string* error) {
  std::unique_ptr<PreviewServer> s(new PreviewServer());
  s->pageDir_ = std::move(pageDir);
  s->key_ = RandomKey();
  s->server_->set_payload_max_length(kMaxPostBytes);
  s->server_->set_default_headers({{"Content-Security-Policy", kContentSecurityPolicy},
                                   {"X-Frame-Options", "DENY"},
                                   {"Referrer-Policy", "no-referrer"},
                                   {"X-Content-Type-Options", "nosniff"}});
  // Key, limits and routes are all set before the listening thread starts, because the handlers
  // read them without a lock.
  s->Routes();
  // Binding here rather than on the thread lets a port in use be reported to the caller, and tells
  // which port was picked when 0 was asked for.
  s->port_ = s->server_->Bind("127.0.0.1", port);
  if (s->port_ <= 0) {
    *error = port == 0 ? "The preview cannot listen on 127.0.0.1."
                       : fmt::format("The preview cannot listen on 127.0.0.1:{}; is the port in use?", port);
    return nullptr;
  }
  // Has to be complete before the thread starts: Admitted compares each request's Host header with
  // it.
  s->host_ = fmt::format("127.0.0.1:{}", s->port_);
  s->thread_ = std::thread([server = s->server_.get()] { server->listen_after_bind(); });
  return s;
}

// The stream path is the same constant its route uses, so event streams land on the stream
// threads. Textures count as slow because they wait for the frame thread and are then encoded.
PreviewServer::PreviewServer()
    : server_(std::make_unique<BoundedHttpServer>(ServerLimits(), kStreamPath, "/texture/")) {}

PreviewServer::~PreviewServer() {
  // Set before anything is woken, so each wait that checks it ends instead of starting over.
  stopping_ = true;
  changed_.notify_all();
  server_->stop();
  // Not joinable when Start failed to bind and dropped the half-made server.
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(workMutex_);
    textureRequests_.clear();  // their waiters see a broken promise
  }
  {
    // Taking the lock closes the gap between the encoder's check of `stopping_` and its going to
    // sleep; a notification in that gap would be lost and the join below would hang.
    std::lock_guard lock(frameMutex_);
    frameOffered_.notify_all();
  }
  if (frameEncoder_.joinable()) frameEncoder_.join();
  // Ends the remaining connections and their threads before the members go, since the handlers use
  // this object through `this`.
  server_->Shutdown();
}

std::size_t PreviewServer::openConnections() const { return server_->openConnections(); }

std::string PreviewServer::Address() const { return fmt::format("http://127.0.0.1:{}/?key={}", port_, key_); }

// Runs ahead of every route. A refusal writes the whole answer and closes the connection, so a
// body that was not accepted is never taken for the next request.
bool PreviewServer::Admitted(const httplib::Request& req, httplib::Response& res) const {
  // The count is checked too, because get_header_value gives only the first of several. The name
  // must match exactly: "localhost" with the right port is refused.
  if (req.get_header_value_count("Host") != 1 || req.get_header_value("Host") != host_) {
    Refuse(res, 403, fmt::format("The preview answers only requests for {}.\n", host_));
    return false;
  }
  // A key in the query wins over the header, so a wrong one there is refused even beside a right
  // header. With neither, the empty string fails on its length.
  std::string given = req.has_param("key") ? req.get_param_value("key") : req.get_header_value("X-Preview-Key");
  if (!SameKey(given, key_)) {
    Refuse(res, 403, "The preview needs the key of its address (?key=...).\n");
    return false;
  }
  if (req.has_header("Content-Encoding") && !SameText(req.get_header_value("Content-Encoding"), "identity")) {
    Refuse(res, 415, "The preview takes bodies without a content coding.\n");
    return false;
  }
  if (req.has_header("Transfer-Encoding") && !SameText(req.get_header_value("Transfer-Encoding"), "chunked")) {
    Refuse(res, 501, "The preview takes bodies as they are or in chunks only.\n");
    return false;
  }
  const std::string length = req.get_header_value("Content-Length");
  // The order of the tests matters: at most 15 characters, digits only, and only then std::stoull,
  // which so can neither throw nor overflow. A chunked body has no length here; the /lines handler
  // counts it as it arrives.
  if (!length.empty() && (length.size() > 15 || length.find_first_not_of("0123456789") != std::string::npos ||
                          std::stoull(length) > kMaxPostBytes)) {
    Refuse(res, 413, fmt::format("The preview takes bodies of at most {} bytes.\n", kMaxPostBytes));
    return false;
  }
  return true;
}

// ---- Routes and pages ----

void PreviewServer::Routes() {
  BoundedHttpServer& s = *server_;
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return Admitted(req, res) ? httplib::Server::HandlerResponse::Unhandled : httplib::Server::HandlerResponse::Handled;
  });
  s.Get("/", [this](const httplib::Request&, httplib::Response& res) { Page("index.html", res); });
  // The pattern admits no slash and just one dot, so a request cannot leave the page directory:
  // neither "../a.html" nor "app.min.js" matches.
  s.Get(R"(/([A-Za-z0-9_-]+\.(?:js|css|html|png)))",
        [this](const httplib::Request& req, httplib::Response& res) { Page(req.matches[1], res); });
  s.Get("/scene", [this](const httplib::Request&, httplib::Response& res) {
    std::shared_ptr<const std::string> scene;
    {
      std::lock_guard lock(mutex_);
      // Only the pointer is copied under the lock. The text is never changed once published, so it
      // can be sent afterwards without holding up the frame thread.
      scene = scene_;
    }
    if (!scene) {
      res.status = 503;
      res.set_content("No frame has run yet.\n", "text/plain");
      return;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(*scene, "application/json");
  });
  s.Get(kStreamPath, [this](const httplib::Request& req, httplib::Response& res) { Stream(req, res); });
  s.Get("/backend", [this](const httplib::Request&, httplib::Response& res) {
    std::string url;
    {
      std::lock_guard lock(mutex_);
      url = backendUrl_;
    }
    res.set_header("Cache-Control", "no-store");
    nlohmann::json body = nlohmann::json::object();
    body["backend"] = url;
    res.set_content(body.dump(), "application/json");
  });
  s.Get(R"(/texture/(\d{1,15})\.png)",
        [this](const httplib::Request& req, httplib::Response& res) { Texture(req, res); });
  s.Get("/font", [this](const httplib::Request&, httplib::Response& res) { Font(res); });
  s.Get("/frame.jpg", [this](const httplib::Request&, httplib::Response& res) { Frame(res); });
  s.Post("/lines", [this](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& read) {
    std::string body;
    bool tooLarge = false;
    // The reader returns false both when the callback stops it and when the peer breaks off;
    // `tooLarge` tells the two apart, for a 413 or a 400.
    const bool whole = read([&](const char* data, std::size_t size) {
      tooLarge = body.size() + size > kMaxPostBytes;
      if (!tooLarge) body.append(data, size);
      return !tooLarge;
    });
    if (tooLarge)
      return Refuse(res, 413, fmt::format("The preview takes bodies of at most {} bytes.\n", kMaxPostBytes));
    if (!whole) return Refuse(res, 400, "The body did not arrive whole.\n");
    Lines(body, res);
  });
}

void PreviewServer::Page(const std::string& file, httplib::Response& res) const {
  // Read from disk for each request, so an edited page file shows on the next reload. The
  // replacing below comes to an end because the key is all hex digits and cannot contain the
  // placeholder.
  auto body = platform::fs::ReadFile(pageDir_ + "/" + file);
  if (!body) {
    res.status = 404;
    res.set_content("No such page file.\n", "text/plain");
    return;
  }
  // The page's own links carry the key as every request must.
  for (std::size_t at; (at = body->find(kKeyPlaceholder)) != std::string::npos;)
    body->replace(at, sizeof kKeyPlaceholder - 1, key_);
  res.set_header("Cache-Control", "no-store");
  res.set_content(*body, ContentType(file));
}

// ---- The event stream ----

void PreviewServer::Stream(const httplib::Request&, httplib::Response& res) {
  // A stream keeps its thread for as long as it is open; on a request thread it would hold back
  // ordinary requests.
  if (!BoundedHttpServer::OnStreamThread()) {
    res.status = 503;
    res.set_content("Too many event streams are open; close another page of the preview.\n", "text/plain");
    return;
  }
  struct Cursor {
    // Starting from zero, a new stream gets the events still kept and the latest scene in its
    // first round.
    std::uint64_t scene = 0;
    std::uint64_t event = 0;
    std::chrono::steady_clock::time_point lastWrite = std::chrono::steady_clock::now();
  };
  // The provider is called again and again after this method has returned, so its position lives
  // on the heap, and copies of the callable share it.
  auto cursor = std::make_shared<Cursor>();
  res.set_header("Cache-Control", "no-store");
  res.set_chunked_content_provider("text/event-stream", [this, cursor](size_t, httplib::DataSink& sink) {
    std::string out;
    {
      std::unique_lock lock(mutex_);
      // Wakes early for news and otherwise after 33 ms, so that the keep-alive below gets its turn
      // on a quiet stream.
      changed_.wait_for(lock, kStreamPeriod, [&] {
        return stopping_ || sceneSeq_ != cursor->scene || (!events_.empty() && events_.back().seq > cursor->event);
      });
      if (stopping_) {
        // Ends the chunked answer properly, which lets the stream thread finish.
        sink.done();
        return true;
      }
      // A stream that fell behind further than the kept events skips to them.
      for (const Event& e : events_)
        if (e.seq > cursor->event) out += SseEvent(e.type, e.json);
      // Still under the lock, so no event falls between the copying and the new position. A stream
      // at 100 that finds 2101 to 4100 kept sends those 2000 and goes on from 4100.
      if (!events_.empty()) cursor->event = events_.back().seq;
      // Only the newest scene is sent: a reader that missed three snapshots gets one, not three.
      if (scene_ && sceneSeq_ != cursor->scene) {
        out += SseEvent("scene", *scene_);
        cursor->scene = sceneSeq_;
      }
    }
    auto now = std::chrono::steady_clock::now();
    // Returning true without writing leaves the stream open, and the provider is called again.
    if (out.empty() && now - cursor->lastWrite < kKeepAlive) return true;
    if (out.empty()) out = ": still here\n\n";
    cursor->lastWrite = now;
    // Written without the lock: a slow reader holds back only this stream.
    if (!sink.write(out.data(), out.size())) return false;
    // What arrives during the pause is gathered into the next write.
    std::this_thread::sleep_for(kStreamPeriod);  // caps this stream's rate
    return true;
  });
}

// ---- Textures ----

void PreviewServer::Texture(const httplib::Request& req, httplib::Response& res) {
  // The route lets through at most 15 digits, which a 64-bit long holds.
  const long id = std::stol(req.matches[1]);
  std::shared_ptr<Png> png;
  std::promise<std::shared_ptr<const std::string>> encoded;
  bool mine = false;
  {
    // Requests for a texture that is being encoded wait for that encoding.
    std::lock_guard lock(pngMutex_);
    auto kept = std::find_if(pngs_.begin(), pngs_.end(), [&](auto& p) { return p->id == id; });
    if (kept != pngs_.end()) {
      png = *kept;
    } else {
      // The entry joins the list before there is a picture, so that a second request for the same
      // id finds it and waits on the shared future.
      png = std::make_shared<Png>(Png{id, encoded.get_future().share()});
      pngs_.push_back(png);
      mine = true;
    }
  }
  if (mine) {
    std::shared_ptr<const std::string> bytes;
    // A failure becomes a null result. If it escaped, the promise would never be set and the entry
    // would stay in the list with a broken future.
    try {
      bytes = EncodeTexture(id);
    } catch (const std::exception&) {}
    // Must come before KeepPng, which waits on this same future while holding `pngMutex_` and
    // would otherwise never return.
    encoded.set_value(bytes);
    KeepPng(png);
  }
  // For the request that encoded, this returns at once; the others wait here, outside the lock.
  std::shared_ptr<const std::string> bytes = png->bytes.get();
  if (!bytes) {
    res.status = 404;
    res.set_content("No such texture.\n", "text/plain");
    return;
  }
  // An id names one texture for its whole life; a changed one comes with another version.
  res.set_header("Cache-Control", "private, max-age=3600");
  res.set_content(*bytes, "image/png");
}

// Runs on a request's thread but leaves the lookup to the frame thread, which answers in
// AnswerTextureRequests. Null stands for a late answer, an unknown texture and a failed encoding
// alike.
std::shared_ptr<const std::string> PreviewServer::EncodeTexture(long id) {
  // Shared with the queue, so an answer that comes after the wait has run out still finds a live
  // promise to set.
  auto request = std::make_shared<TextureRequest>();
  request->id = id;
  auto answer = request->pixels.get_future();
  {
    std::lock_guard lock(workMutex_);
    textureRequests_.push_back(request);
  }
  PreviewPixels pixels;
  try {
    if (answer.wait_for(kTextureWait) == std::future_status::ready) pixels = answer.get();
  } catch (const std::future_error&) {}
  if (!pixels.rgba) return nullptr;
  const std::size_t size = static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4;
  // At most two pictures are encoded at once, and the place is given back on every way out. It is
  // taken only after the pixels have come, so waiting for the frame thread uses up no place.
  struct Turn {
    std::counting_semaphore<2>& encoders;
    explicit Turn(std::counting_semaphore<2>& e) : encoders(e) { encoders.acquire(); }
    ~Turn() { encoders.release(); }
  } turn(encoders_);
  auto png = platform::EncodePng(pixels.width, pixels.height, {pixels.rgba.get(), size});
  return png ? std::make_shared<const std::string>(std::move(*png)) : nullptr;
}

void PreviewServer::KeepPng(const std::shared_ptr<Png>& png) {
  std::lock_guard lock(pngMutex_);
  // The future is ready by now, so this does not block. Requests already waiting hold the entry
  // themselves and still get their 404 after it leaves the list.
  if (!png->bytes.get()) {
    // Asked again later: the texture may be shown by then.
    std::erase(pngs_, png);
    return;
  }
  auto size = [](const std::shared_ptr<Png>& p) {
    // A picture still being encoded counts as 0 bytes; waiting for it here would hold `pngMutex_`
    // against every other texture request.
    if (p->bytes.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::size_t{0};
    auto bytes = p->bytes.get();
    return bytes ? bytes->size() : 0;
  };
  std::size_t kept = 0;
  for (auto& p : pngs_) kept += size(p);
  // The oldest entry goes first, however recently it was asked for. A seventeenth small picture
  // pushes out the first, while a single 70 MB one stays, since the last entry is never dropped.
  while (pngs_.size() > 1 && (pngs_.size() > kKeptPngs || kept > kKeptPngBytes)) {
    kept -= size(pngs_.front());
    pngs_.pop_front();
  }
}

// ---- Font and frames ----

void PreviewServer::Font(httplib::Response& res) {
  // The file is read outside the lock at the first request, then served from memory. Two first
  // requests at once may both read it, which costs only time.
  std::shared_ptr<const std::string> font;
  std::string file;
  {
    std::lock_guard lock(mutex_);
    font = font_;
    file = fontFile_;
  }
  if (!font && !file.empty()) {
    if (auto bytes = platform::fs::ReadFile(file)) {
      font = std::make_shared<const std::string>(std::move(*bytes));
      std::lock_guard lock(mutex_);
      font_ = font;
    }
  }
  if (!font) {
    res.status = 404;
    res.set_content("Texts are measured with the fixed metrics; there is no font file.\n", "text/plain");
    return;
  }
  res.set_header("Cache-Control", "private, max-age=3600");
  res.set_content(*font, ContentType(file));
}

void PreviewServer::Frame(httplib::Response& res) {
  // Set before waiting, as this is what makes the frame thread draw. Once a picture exists the
  // request returns that one at once, and the newly drawn one serves later requests.
  frameAsked_ = true;
  std::shared_ptr<const std::string> frame;
  std::string error;
  {
    // Only the first request waits, while the renderer opens and draws.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kTextureWait, [&] { return stopping_ || frame_ || !frameError_.empty(); });
    frame = frame_;
    error = frameError_;
  }
  res.set_header("Cache-Control", "no-store");
  if (!frame) {
    res.status = 503;
    res.set_content(error.empty() ? "No frame has been rendered yet.\n" : error + "\n", "text/plain; charset=utf-8");
    return;
  }
  // Sent from the shared picture itself; a newer one replaces it for later requests only.
  res.set_content_provider(frame->size(), "image/jpeg",
                           [frame](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             // The captured pointer keeps this picture alive until the last piece
                             // is sent, however slow the reader.
                             return sink.write(frame->data() + offset, std::min(length, frame->size() - offset));
                           });
}

// Reads and clears in one step, so several requests between two frames cause a single drawing and
// none is lost in between.
bool PreviewServer::TakeFrameRequest() { return frameAsked_.exchange(false); }

void PreviewServer::SetFrameError(std::string why) {
  {
    std::lock_guard lock(mutex_);
    frameError_ = std::move(why);
  }
  changed_.notify_all();
}

// There is one slot: a frame not yet picked up is replaced by the newer one, so a slow encoder
// skips frames rather than falling behind. The encoder thread starts with the first frame offered.
void PreviewServer::OfferFrame(PreviewPixels pixels) {
  std::lock_guard lock(frameMutex_);
  offered_ = std::move(pixels);
  if (!frameEncoder_.joinable()) frameEncoder_ = std::thread([this] { EncodeFrames(); });
  frameOffered_.notify_one();
}

void PreviewServer::EncodeFrames() {
  for (;;) {
    PreviewPixels pixels;
    {
      std::unique_lock lock(frameMutex_);
      frameOffered_.wait(lock, [&] { return stopping_.load() || offered_.rgba; });
      if (stopping_) return;
      // Emptying the slot makes the next wait sleep until a new frame comes. The encoding then
      // runs without the lock, so OfferFrame does not hold up the frame thread meanwhile.
      pixels = std::exchange(offered_, {});
    }
    auto jpeg = platform::EncodeJpeg(pixels.width, pixels.height, pixels.rgba.get(),
                                     static_cast<std::size_t>(pixels.width) * 4);
    // The previous picture stays in place when an encoding fails.
    if (!jpeg) continue;
    auto frame = std::make_shared<const std::string>(std::move(*jpeg));
    {
      std::lock_guard lock(mutex_);
      frame_ = std::move(frame);
    }
    changed_.notify_all();
  }
}

// ---- Lines and state from the frame thread ----

void PreviewServer::Lines(const std::string& body, httplib::Response& res) {
  // Lines of nothing but blanks are dropped here and not counted as queued.
  std::vector<std::string> lines;
  std::istringstream in(body);
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
  std::size_t waiting;
  {
    std::lock_guard lock(workMutex_);
    // All or nothing: with 4090 waiting, a post of 10 is refused whole, so the page can send it
    // again without repeating some of its lines.
    if (posted_.size() + lines.size() > kMaxPostedLines) {
      res.status = 503;
      res.set_content("Too many lines are waiting for the runtime; try again.\n", "text/plain");
      return;
    }
    posted_.insert(posted_.end(), lines.begin(), lines.end());
    waiting = posted_.size();
  }
  res.set_content(fmt::format("{{\"queued\":{},\"waiting\":{}}}", lines.size(), waiting), "application/json");
}

void PreviewServer::PublishScene(std::string snapshotJson) {
  // Each snapshot becomes a new string instead of overwriting the old one, which a request or
  // stream may still be sending.
  auto scene = std::make_shared<const std::string>(std::move(snapshotJson));
  {
    std::lock_guard lock(mutex_);
    scene_ = std::move(scene);
    ++sceneSeq_;
  }
  changed_.notify_all();
}

void PreviewServer::AddEvent(const char* type, std::string json) {
  {
    std::lock_guard lock(mutex_);
    // The number grows with each event and the oldest is dropped at the front, so the list stays
    // in order and its last entry has the highest number, which Stream relies on.
    events_.push_back({++eventSeq_, type, std::move(json)});
    if (events_.size() > kMaxEvents) events_.pop_front();
  }
  changed_.notify_all();
}

void PreviewServer::SetFontFile(std::string path) {
  std::lock_guard lock(mutex_);
  // The frame thread may pass the same path again without causing another read; only a different
  // one drops the bytes.
  if (path != fontFile_) font_.reset();
  fontFile_ = std::move(path);
}

void PreviewServer::SetBackendUrl(std::string url) {
  std::lock_guard lock(mutex_);
  backendUrl_ = std::move(url);
}

std::vector<std::string> PreviewServer::TakePostedLines() {
  std::lock_guard lock(workMutex_);
  // Hands over the whole batch in the order posted and leaves an empty list, so no line is
  // dispatched twice.
  return std::exchange(posted_, {});
}

void PreviewServer::AnswerTextureRequests(const std::function<PreviewPixels(long id)>& find) {
  std::vector<std::shared_ptr<TextureRequest>> requests;
  {
    std::lock_guard lock(workMutex_);
    // Taken out under the lock but answered outside it: `find` runs on the caller's thread without
    // blocking new requests, and each promise is set only once.
    requests.swap(textureRequests_);
  }
  for (auto& r : requests) r->pixels.set_value(find(r->id));
}

}  // namespace app
