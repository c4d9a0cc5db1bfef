#pragma once
// Non-blocking HTTP client over libcurl's multi interface. Start() queues a
// transfer; Poll(), called once per frame, moves every transfer forward without
// waiting and completes the finished ones. Nothing here ever blocks the caller.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // extra request headers
  std::string body;                                          // POST body, sent as is
  std::string contentType;                                   // POST content type
  long timeoutMs = 30000;                                    // whole transfer; 0 = none
  long connectTimeoutMs = 10000;
};

enum class HttpOutcome {
  Pending,
  Ok,              // status below 400
  HttpError,       // status 400 or above
  TransportError,  // refused, name not resolved, timed out, TLS failure...
  Cancelled,
};

struct HttpResponse {
  HttpOutcome outcome = HttpOutcome::Pending;
  long status = 0;        // 0 when no response arrived
  std::string body;       // raw bytes
  std::string error;      // human-readable reason; empty on success
  bool Done() const { return outcome != HttpOutcome::Pending; }
  bool Failed() const { return outcome == HttpOutcome::HttpError || outcome == HttpOutcome::TransportError || outcome == HttpOutcome::Cancelled; }
};

// A transfer's shared state: the client fills it in; the starter reads it.
class HttpTransfer {
 public:
  const HttpResponse& Response() const { return response_; }
  bool Done() const { return response_.Done(); }
  std::uint64_t Id() const { return id_; }

 private:
  friend class HttpClient;
  std::uint64_t id_ = 0;
  HttpResponse response_;
};

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();  // aborts what is still running
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  std::shared_ptr<HttpTransfer> Start(HttpRequest request);
  void Poll();                                         // non-blocking; once per frame
  void Cancel(const std::shared_ptr<HttpTransfer>& t); // releases it at once; outcome Cancelled
  std::size_t Active() const;                          // transfers still running

  // Blocks until every transfer has ended or the timeout passed. For programs
  // and tools only, never for the frame loop.
  void WaitAll(long timeoutMs);
  // Blocks until a running transfer has socket activity or the timeout
  // passed; returns at once when nothing runs. For drivers that want to let
  // I/O progress between frames instead of spinning.
  void WaitForActivity(long timeoutMs);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "a=1&b=x%20y": each name and value percent-encoded as UTF-8 form data.
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields);
// Escapes a whole URL by the standard rules: reserved characters and existing
// escapes stay, space becomes %20, non-ASCII bytes become %XX of their UTF-8.
std::string EscapeUrl(const std::string& url);

}  // namespace platform
