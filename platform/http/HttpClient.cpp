#include <platform/http/HttpClient.h>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <string_view>

namespace platform {

namespace {

constexpr long kMaxRedirects = 5;
constexpr const char* kAbortedText = "Request aborted";

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasLineBreak(const std::string& s) {
  return s.find_first_of("\r\n") != std::string::npos;
}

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
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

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

struct HttpClient::Impl {
  struct Entry {
    std::shared_ptr<HttpTransfer> transfer;
    HttpRequest request;  // owns the POST body curl reads from
    curl_slist* headers = nullptr;
    std::string body;
    std::string statusLine;
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
  };

  CURLM* multi = nullptr;
  std::map<CURL*, std::unique_ptr<Entry>> running;
  // Refused before reaching curl; they complete on the next Poll so every
  // transfer finishes the same way.
  std::vector<std::shared_ptr<HttpTransfer>> rejected;
  std::uint64_t nextId = 1;

  // Callbacks run inside curl's C code: nothing may throw through it, and a
  // short return count makes curl fail the transfer instead.
  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    try {
      static_cast<Entry*>(user)->body.append(data, size * count);
      return size * count;
    } catch (...) {
      return 0;
    }
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    try {
      std::string_view line(data, size * count);
      // A redirect or "100 Continue" brings several status lines; keep the last.
      if (line.rfind("HTTP/", 0) == 0) static_cast<Entry*>(user)->statusLine = TrimLineEnd(std::string(line));
      return size * count;
    } catch (...) {
      return 0;
    }
  }

  void Release(CURL* easy, Entry& entry) {
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(entry.headers);
    entry.headers = nullptr;
  }

  void Finish(CURL* easy, CURLcode code) {
    auto it = running.find(easy);
    if (it == running.end()) return;
    Entry& entry = *it->second;
    HttpResponse& r = entry.transfer->response_;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    r.status = status;
    r.body = std::move(entry.body);
    if (code != CURLE_OK) {
      r.outcome = HttpOutcome::TransportError;
      r.error = entry.errorBuffer[0] != '\0' ? std::string(entry.errorBuffer.data()) : curl_easy_strerror(code);
    } else if (status >= 400) {
      r.outcome = HttpOutcome::HttpError;
      r.error = HttpErrorText(entry.statusLine, status);
    } else {
      r.outcome = HttpOutcome::Ok;
      r.error.clear();
    }
    Release(easy, entry);
    running.erase(it);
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
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
      Reject(transfer, "Could not create a transfer handle.");
      return transfer;
    }

    auto entry = std::make_unique<Entry>();
    entry->transfer = transfer;
    entry->request = std::move(request);
    const HttpRequest& req = entry->request;

    for (const auto& [name, value] : req.headers) {
      // "Name;" is curl's way to send a header with an empty value.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      entry->headers = curl_slist_append(entry->headers, line.c_str());
    }
    if (req.method == "POST") {
      if (!req.contentType.empty())
        entry->headers = curl_slist_append(entry->headers, ("Content-Type: " + req.contentType).c_str());
      // Skip the 100-continue round trip for large bodies.
      entry->headers = curl_slist_append(entry->headers, "Expect:");
    }

    curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // URLs come from backend data; keep them off file:// and friends.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(0L, req.timeoutMs));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max(0L, req.connectTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, entry->errorBuffer.data());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, entry.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, entry.get());
    if (entry->headers != nullptr) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, entry->headers);
    if (req.method == "POST") {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, req.body.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    }

    if (CURLMcode mc = curl_multi_add_handle(multi, easy); mc != CURLM_OK) {
      curl_easy_cleanup(easy);
      curl_slist_free_all(entry->headers);
      Reject(transfer, curl_multi_strerror(mc));
      return transfer;
    }
    running.emplace(easy, std::move(entry));
    return transfer;
  }

  void Poll() {
    for (auto& t : rejected) t->response_.outcome = HttpOutcome::TransportError;
    rejected.clear();
    if (running.empty()) return;

    int stillRunning = 0;
    curl_multi_perform(multi, &stillRunning);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result);
    }
  }

  // By value: the caller's pointer may live in the entry this erases.
  void Cancel(std::shared_ptr<HttpTransfer> transfer) {
    if (!transfer || transfer->Done()) return;
    auto pending = std::find(rejected.begin(), rejected.end(), transfer);
    if (pending != rejected.end()) rejected.erase(pending);
    for (auto it = running.begin(); it != running.end(); ++it) {
      if (it->second->transfer == transfer) {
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
