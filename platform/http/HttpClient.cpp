// The HTTP client: libcurl's multi interface, polled from the frame loop.
//
// Sections:
//   - Text helpers: HttpErrorText, FormEscape
//   - Transfer state and bodies: Impl, StartBody, OnBody, OnHeader
//   - Completion: Release, Finish, Fail, FollowRedirect
//   - Starting: Validate, Start, OpenFile, Relaunch
//   - Polling and cancelling: Poll, Cancel, CancelAll
//   - The client: HttpClient, WaitAll, WaitForActivity
//   - Encoding: FormEncode, EscapeUrl

#include <platform/http/HttpClient.h>

#include <platform/http/Url.h>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace platform {

namespace {

// ---- Text helpers ----

constexpr long kMaxRedirects = 5;
constexpr const char* kAbortedText = "Request aborted";

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

std::string TrimLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// "HTTP/1.1 500 Internal Server Error" when the server named the status;
// HTTP/2 has no reason phrase, so fall back to the bare code.
std::string HttpErrorText(const std::string& statusLine, long status) {
  auto firstSpace = statusLine.find(' ');
  if (firstSpace != std::string::npos) {
    auto secondSpace = statusLine.find(' ', firstSpace + 1);
    if (secondSpace != std::string::npos && secondSpace + 1 < statusLine.size()) return statusLine;
  }
  return "HTTP error " + std::to_string(status);
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

void AppendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

std::string FormEscape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

}  // namespace

// ---- Transfer state and bodies ----

struct HttpClient::Impl {
  struct Entry {
    std::shared_ptr<HttpTransfer> transfer;
    HttpRequest request;  // owns the POST body curl reads from
    std::string url;      // where this attempt goes (a followed redirect changes it)
    std::string method;
    int redirects = 0;
    bool rangeRefused = false;  // a 416 made us start the file again from zero
    curl_slist* headers = nullptr;
    std::string body;
    std::string statusLine;
    std::string contentRange;
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    // Body file state.
    std::FILE* file = nullptr;
    std::uint64_t fileStart = 0;  // bytes kept from an earlier attempt
    bool bodySeen = false;
    // Why our own callbacks stopped the transfer; empty when they did not.
    std::string stopReason;
    bool tooLarge = false;
    std::uint64_t received = 0;  // body bytes of this answer
    std::uint64_t expected = 0;  // the whole body's size, when the answer said it

    long Status() const {
      // "HTTP/1.1 200 OK" -> 200
      auto space = statusLine.find(' ');
      if (space == std::string::npos) return 0;
      return std::strtol(statusLine.c_str() + space + 1, nullptr, 10);
    }
    bool ToFile() const { return file != nullptr && Status() < 300; }
    std::uint64_t Total() const { return (ToFile() ? fileStart : 0) + received; }
  };

  CURLM* multi = nullptr;
  std::map<CURL*, std::unique_ptr<Entry>> running;
  // Finished handles, reset to curl's defaults: a poll that asks every few
  // frames does not make and free curl's transfer state each time.
  static constexpr std::size_t kSpareHandles = 8;
  std::vector<CURL*> spare;

  CURL* TakeHandle() {
    if (spare.empty()) return curl_easy_init();
    CURL* easy = spare.back();
    spare.pop_back();
    return easy;
  }
  void GiveBack(CURL* easy) {
    if (spare.size() >= kSpareHandles) return curl_easy_cleanup(easy);
    curl_easy_reset(easy);  // every option of the next request is set again
    spare.push_back(easy);
  }
  ~Impl() {
    for (CURL* easy : spare) curl_easy_cleanup(easy);
  }
  // Refused before reaching curl; they complete on the next Poll so every
  // transfer finishes the same way.
  std::vector<std::shared_ptr<HttpTransfer>> rejected;
  std::uint64_t nextId = 1;

  static bool OverCap(const Entry& e, std::uint64_t total) {
    return e.request.maxBodyBytes > 0 && total > e.request.maxBodyBytes;
  }

  static void MarkTooLarge(Entry& e) {
    e.tooLarge = true;
    e.stopReason = "The answer is larger than the limit of " + std::to_string(e.request.maxBodyBytes) +
                   " bytes; the transfer was stopped.";
  }

  // The first body bytes of an answer to a Range request tell whether the
  // server resumed (206 from our offset) or sent everything again (200).
  static bool StartBody(Entry& e) {
    e.bodySeen = true;
    if (!e.ToFile() || e.fileStart == 0) return true;
    if (e.Status() == 206) {
      if (e.contentRange.rfind("bytes " + std::to_string(e.fileStart) + "-", 0) == 0) return true;
      e.stopReason = "The server resumed the download at another place (" + e.contentRange + ").";
      return false;
    }
    std::fflush(e.file);
    if (ftruncate(fileno(e.file), 0) != 0 || std::fseek(e.file, 0, SEEK_SET) != 0) {
      e.stopReason = std::string("Cannot restart the download file: ") + std::strerror(errno);
      return false;
    }
    e.fileStart = 0;
    return true;
  }

  // Callbacks run inside curl's C code: nothing may throw through it, and a
  // short return count makes curl fail the transfer instead.
  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    try {
      Entry& e = *static_cast<Entry*>(user);
      const size_t n = size * count;
      if (!e.bodySeen && !StartBody(e)) return 0;
      if (OverCap(e, e.Total() + n)) {
        MarkTooLarge(e);
        return 0;
      }
      e.received += n;
      if (!e.ToFile()) {
        e.body.append(data, n);
      } else if (std::fwrite(data, 1, n, e.file) != n) {
        e.stopReason = "Cannot write the download file '" + e.request.bodyFile + "': " + std::strerror(errno);
        return 0;
      }
      if (e.request.onProgress && e.Status() < 300) e.request.onProgress(e.Total(), e.expected);
      return n;
    } catch (...) {
      return 0;
    }
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    try {
      Entry& e = *static_cast<Entry*>(user);
      std::string_view line(data, size * count);
      // A redirect or "100 Continue" brings several status lines; keep the last.
      if (line.rfind("HTTP/", 0) == 0) {
        e.statusLine = TrimLineEnd(std::string(line));
        e.contentRange.clear();
        e.expected = 0;
        return line.size();
      }
      auto colon = line.find(':');
      if (colon == std::string_view::npos) return line.size();
      std::string name(line.substr(0, colon));
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = TrimLineEnd(std::string(line.substr(colon + 1)));
      value.erase(0, value.find_first_not_of(' '));
      if (name == "content-range") e.contentRange = value;
      // Refuse an announced oversize before any of it arrives.
      if (name == "content-length" && e.Status() >= 200 && e.Status() < 300) {
        std::uint64_t length = std::strtoull(value.c_str(), nullptr, 10);
        std::uint64_t start = e.file != nullptr && e.Status() == 206 ? e.fileStart : 0;
        if (OverCap(e, start + length)) {
          MarkTooLarge(e);
          return 0;
        }
        e.expected = start + length;
      }
      return line.size();
    } catch (...) {
      return 0;
    }
  }

  // ---- Completion ----

  void Release(CURL* easy, Entry& entry) {
    curl_multi_remove_handle(multi, easy);
    GiveBack(easy);
    curl_slist_free_all(entry.headers);
    entry.headers = nullptr;
  }

  static bool CloseFile(Entry& entry, std::string* error) {
    if (entry.file == nullptr) return true;
    const bool ok = std::fclose(entry.file) == 0;
    entry.file = nullptr;
    if (!ok && error)
      *error = "Cannot finish the download file '" + entry.request.bodyFile + "': " + std::strerror(errno);
    return ok;
  }

  // A partial file is worth keeping only for a resumable download that got
  // some of the right body.
  static void SettleFile(Entry& entry, bool ok) {
    if (entry.request.bodyFile.empty()) return;
    std::error_code ec;
    const bool keep =
        ok || (entry.request.resume && !entry.tooLarge && std::filesystem::exists(entry.request.bodyFile, ec) &&
               std::filesystem::file_size(entry.request.bodyFile, ec) > 0);
    if (!keep) std::filesystem::remove(entry.request.bodyFile, ec);
  }

  void Finish(CURL* easy, CURLcode code) {
    auto it = running.find(easy);
    if (it == running.end()) return;
    Entry& entry = *it->second;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);

    if (code == CURLE_OK && status >= 300 && status < 400 && entry.request.headers.size() > 0) {
      char* location = nullptr;
      curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
      if (location != nullptr) {
        std::string target = location;
        Release(easy, entry);
        auto owned = std::move(it->second);
        running.erase(it);
        FollowRedirect(std::move(owned), status, target);
        return;
      }
    }
    if (code == CURLE_OK && status == 416 && entry.fileStart > 0 && !entry.rangeRefused) {
      // What we kept is no prefix the server knows (it may be the whole file):
      // fetch it again from the start.
      Release(easy, entry);
      auto owned = std::move(it->second);
      running.erase(it);
      owned->rangeRefused = true;
      CloseFile(*owned, nullptr);
      std::error_code ec;
      std::filesystem::remove(owned->request.bodyFile, ec);
      Relaunch(std::move(owned));
      return;
    }

    HttpResponse& r = entry.transfer->response_;
    r.status = status;
    r.bodyBytes = entry.Total();
    r.resumedFrom = entry.ToFile() ? entry.fileStart : 0;
    r.body = std::move(entry.body);
    std::string fileError;
    const bool fileClosed = CloseFile(entry, &fileError);
    if (!entry.stopReason.empty()) {
      r.outcome = HttpOutcome::TransportError;
      r.error = entry.stopReason;
    } else if (code != CURLE_OK) {
      r.outcome = HttpOutcome::TransportError;
      r.error = entry.errorBuffer[0] != '\0' ? std::string(entry.errorBuffer.data()) : curl_easy_strerror(code);
    } else if (status >= 400) {
      r.outcome = HttpOutcome::HttpError;
      r.error = HttpErrorText(entry.statusLine, status);
    } else if (!fileClosed) {
      r.outcome = HttpOutcome::TransportError;
      r.error = fileError;
    } else {
      r.outcome = HttpOutcome::Ok;
      r.error.clear();
    }
    SettleFile(entry, r.outcome == HttpOutcome::Ok);
    Release(easy, entry);
    running.erase(it);
  }

  void Fail(std::unique_ptr<Entry> entry, std::string error) {
    CloseFile(*entry, nullptr);
    SettleFile(*entry, false);
    Reject(entry->transfer, std::move(error));
  }

  // A request with headers of its own follows a redirect only to the same
  // origin, so that a token header never reaches a host it was not meant for.
  void FollowRedirect(std::unique_ptr<Entry> entry, long status, const std::string& target) {
    const std::string from = Origin(entry->url);
    const std::string to = Origin(target);
    if (to.empty() || from != to) {
      Fail(std::move(entry), "The answer redirects to another host (" + (to.empty() ? std::string("unknown") : to) +
                                 "); the request is not followed there, since its headers are meant for " + from + ".");
      return;
    }
    if (++entry->redirects > kMaxRedirects) {
      Fail(std::move(entry), "Too many redirects; the request was given up.");
      return;
    }
    entry->url = target;
    // As browsers do: 303 always, and 301/302 after a POST, go on with a GET.
    if (status == 303 || ((status == 301 || status == 302) && entry->method == "POST")) entry->method = "GET";
    Relaunch(std::move(entry));
  }

  // ---- Starting ----

  // "" when the URL does not parse.
  static std::string Origin(const std::string& url) {
    auto parsed = Url::Parse(url);
    return parsed ? parsed->Origin() : std::string();
  }

  void Reject(const std::shared_ptr<HttpTransfer>& transfer, std::string error) {
    transfer->response_.error = std::move(error);
    rejected.push_back(transfer);
  }

  // Returns an empty string when the request is acceptable.
  static std::string Validate(const HttpRequest& request) {
    if (request.method != "GET" && request.method != "POST")
      return "Unsupported HTTP method \"" + request.method + "\"; use GET or POST.";
    for (const auto& [name, value] : request.headers) {
      if (name.empty()) return "Request header with an empty name; request not sent.";
      if (HasLineBreak(name) || HasLineBreak(value))
        return "Request header \"" + name + "\" holds a line break; request not sent.";
    }
    if (HasLineBreak(request.contentType)) return "Content type holds a line break; request not sent.";
    return {};
  }

  std::shared_ptr<HttpTransfer> Start(HttpRequest request) {
    auto transfer = std::make_shared<HttpTransfer>();
    transfer->id_ = nextId++;

    if (std::string problem = Validate(request); !problem.empty()) {
      Reject(transfer, std::move(problem));
      return transfer;
    }
    auto entry = std::make_unique<Entry>();
    entry->transfer = transfer;
    entry->request = std::move(request);
    entry->url = entry->request.url;
    entry->method = entry->request.method;
    Relaunch(std::move(entry));
    return transfer;
  }

  bool OpenFile(Entry& entry, std::string* error) {
    const HttpRequest& req = entry.request;
    entry.fileStart = 0;
    if (req.bodyFile.empty()) return true;
    std::error_code ec;
    if (req.resume && std::filesystem::is_regular_file(req.bodyFile, ec))
      entry.fileStart = std::filesystem::file_size(req.bodyFile, ec);
    if (ec) entry.fileStart = 0;
    if (!req.resume || entry.fileStart == 0 || OverCap(entry, entry.fileStart)) {
      entry.fileStart = 0;
      if (auto parent = std::filesystem::path(req.bodyFile).parent_path(); !parent.empty())
        std::filesystem::create_directories(parent, ec);
    }
    entry.file = std::fopen(req.bodyFile.c_str(), entry.fileStart > 0 ? "ab" : "wb");
    if (entry.file == nullptr) {
      *error = "Cannot create the download file '" + req.bodyFile + "': " + std::strerror(errno);
      return false;
    }
    return true;
  }

  // Starts (again) an attempt of the entry's request at entry->url.
  void Relaunch(std::unique_ptr<Entry> entry) {
    entry->body.clear();
    entry->statusLine.clear();
    entry->contentRange.clear();
    entry->errorBuffer[0] = '\0';
    entry->bodySeen = false;
    entry->received = 0;
    entry->stopReason.clear();
    entry->tooLarge = false;
    std::string error;
    if (entry->file == nullptr && !OpenFile(*entry, &error)) {
      Fail(std::move(entry), std::move(error));
      return;
    }
    CURL* easy = TakeHandle();
    if (easy == nullptr) {
      Fail(std::move(entry), "Could not create a transfer handle.");
      return;
    }
    const HttpRequest& req = entry->request;
    for (const auto& [name, value] : req.headers) {
      // "Name;" is curl's way to send a header with an empty value; "Name: "
      // followed by blanks alone would make curl drop the header.
      const bool blank = value.find_first_not_of(" \t") == std::string::npos;
      std::string line = blank ? name + ";" : name + ": " + value;
      entry->headers = curl_slist_append(entry->headers, line.c_str());
    }
    const bool post = entry->method == "POST";
    if (post) {
      if (!req.contentType.empty())
        entry->headers = curl_slist_append(entry->headers, ("Content-Type: " + req.contentType).c_str());
      // Skip the 100-continue round trip for large bodies.
      entry->headers = curl_slist_append(entry->headers, "Expect:");
    }

    curl_easy_setopt(easy, CURLOPT_URL, entry->url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // URLs come from backend data; keep them off file:// and friends.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Headers of our own (a token) must not follow a redirect to another
    // host, and curl cannot be told "same host only": FollowRedirect does it.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, req.headers.empty() ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(0L, req.timeoutMs));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max(0L, req.connectTimeoutMs));
    if (req.stallSeconds > 0) {
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, req.stallSeconds);
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, req.stallBytesPerSecond));
    }
    if (entry->fileStart > 0) {
      const std::string range = std::to_string(entry->fileStart) + "-";
      curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());  // curl copies it
    }
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, entry->errorBuffer.data());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, entry.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, entry.get());
    if (entry->headers != nullptr) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, entry->headers);
    if (post) {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, req.body.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    }

    if (CURLMcode mc = curl_multi_add_handle(multi, easy); mc != CURLM_OK) {
      GiveBack(easy);
      curl_slist_free_all(entry->headers);
      entry->headers = nullptr;
      Fail(std::move(entry), curl_multi_strerror(mc));
      return;
    }
    running.emplace(easy, std::move(entry));
  }

  // ---- Polling and cancelling ----

  void Poll() {
    for (auto& t : rejected) t->response_.outcome = HttpOutcome::TransportError;
    rejected.clear();
    if (running.empty()) return;

    int stillRunning = 0;
    curl_multi_perform(multi, &stillRunning);
    int left = 0;
    // Collect first: finishing may start a new attempt (a redirect) while
    // curl's message queue is being read.
    std::vector<std::pair<CURL*, CURLcode>> done;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) done.emplace_back(msg->easy_handle, msg->data.result);
    }
    for (auto [easy, code] : done) Finish(easy, code);
  }

  // By value: the caller's pointer may live in the entry this erases.
  void Cancel(std::shared_ptr<HttpTransfer> transfer) {
    if (!transfer || transfer->Done()) return;
    auto pending = std::find(rejected.begin(), rejected.end(), transfer);
    if (pending != rejected.end()) rejected.erase(pending);
    for (auto it = running.begin(); it != running.end(); ++it) {
      if (it->second->transfer == transfer) {
        CloseFile(*it->second, nullptr);
        SettleFile(*it->second, false);
        Release(it->first, *it->second);
        running.erase(it);
        break;
      }
    }
    transfer->response_.outcome = HttpOutcome::Cancelled;
    transfer->response_.error = kAbortedText;
  }

  void CancelAll() {
    while (!running.empty()) Cancel(running.begin()->second->transfer);
    while (!rejected.empty()) Cancel(rejected.front());
  }
};

// ---- The client ----

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
  InitCurlOnce();
  impl_->multi = curl_multi_init();
}

HttpClient::~HttpClient() {
  impl_->CancelAll();
  if (impl_->multi != nullptr) curl_multi_cleanup(impl_->multi);
}

std::shared_ptr<HttpTransfer> HttpClient::Start(HttpRequest request) {
  if (impl_->multi == nullptr) {
    auto transfer = std::make_shared<HttpTransfer>();
    transfer->id_ = impl_->nextId++;
    impl_->Reject(transfer, "The HTTP client could not be initialised.");
    return transfer;
  }
  return impl_->Start(std::move(request));
}

void HttpClient::Poll() { impl_->Poll(); }

void HttpClient::Cancel(const std::shared_ptr<HttpTransfer>& t) { impl_->Cancel(t); }

std::size_t HttpClient::Active() const { return impl_->running.size() + impl_->rejected.size(); }

void HttpClient::WaitAll(long timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0L, timeoutMs));
  for (;;) {
    Poll();
    if (Active() == 0) return;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    curl_multi_poll(impl_->multi, nullptr, 0, static_cast<int>(std::min<long long>(left, 100)), nullptr);
  }
}

void HttpClient::WaitForActivity(long timeoutMs) {
  if (impl_->running.empty() || !impl_->rejected.empty()) return;
  curl_multi_poll(impl_->multi, nullptr, 0, static_cast<int>(std::max(0L, timeoutMs)), nullptr);
}

std::shared_ptr<HttpTransfer> HttpClient::NewTransfer(std::uint64_t id) {
  auto transfer = std::make_shared<HttpTransfer>();
  transfer->id_ = id;
  return transfer;
}

void HttpClient::Finish(HttpTransfer& transfer, HttpResponse response) { transfer.response_ = std::move(response); }

// ---- Encoding ----

std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += FormEscape(name);
    out += '=';
    out += FormEscape(value);
  }
  return out;
}

std::string EscapeUrl(const std::string& url) {
  static constexpr std::string_view kReserved = ":/?#[]@!$&'()*+,;=";
  std::string out;
  out.reserve(url.size());
  for (size_t i = 0; i < url.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (c == '%' && i + 2 < url.size() && IsHex(url[i + 1]) && IsHex(url[i + 2])) {
      out += '%';
    } else if (IsUnreserved(c) || kReserved.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

}  // namespace platform
