#pragma once
// Non-blocking HTTP client over libcurl's multi interface. Start() queues a
// transfer; Poll(), called once per frame, moves every transfer forward without
// waiting and completes the finished ones. Nothing here ever blocks the caller.
//
// Answers come from hosts we do not control, so every transfer can carry a
// size cap and a stall limit, a body can go straight to a file, and a request
// with headers of its own never takes them to another host: its redirects are
// followed only within the same scheme, host and port.

#include <cstdint>
#include <functional>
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
  // Fails a transfer that moves fewer than stallBytesPerSecond for
  // stallSeconds in a row; 0 = off.
  long stallSeconds = 0;
  long stallBytesPerSecond = 1024;
  std::uint64_t maxBodyBytes = 0;  // 0 = no cap; a longer answer stops the transfer and fails it
  // When set, a successful answer's body goes into this file as it arrives
  // (created or replaced) instead of into memory; error answers stay in memory.
  std::string bodyFile;
  // With bodyFile: bytes already in the file are kept and only the rest is
  // asked for (a Range request); a server that sends the whole body again is
  // fine. A failed transfer then keeps what it got for the next attempt.
  bool resume = false;
  // Called on the polling thread as body bytes arrive: how many the body holds
  // (with what a resumed file kept) and its whole size when the server said
  // it, else 0. For showing progress only; it must not throw.
  std::function<void(std::uint64_t received, std::uint64_t total)> onProgress;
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
  long status = 0;                // 0 when no response arrived
  std::string body;               // raw bytes; with a body file only an error answer's
  std::string error;              // human-readable reason; empty on success
  std::uint64_t bodyBytes = 0;    // size of the whole body: in memory, or in the body file
  std::uint64_t resumedFrom = 0;  // bytes of the body file that an earlier attempt had fetched
  bool Done() const { return outcome != HttpOutcome::Pending; }
  bool Failed() const {
    return outcome == HttpOutcome::HttpError || outcome == HttpOutcome::TransportError ||
           outcome == HttpOutcome::Cancelled;
  }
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

// Virtual so that a session recording can watch every transfer end and a
// replay can answer requests from the recording instead of the network.
class HttpClient {
 public:
  HttpClient();
  virtual ~HttpClient();  // aborts what is still running
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  virtual std::shared_ptr<HttpTransfer> Start(HttpRequest request);
  virtual void Poll();                                          // non-blocking; once per frame
  virtual void Cancel(const std::shared_ptr<HttpTransfer>& t);  // releases it at once; outcome Cancelled
  virtual std::size_t Active() const;                           // transfers still running

  // Blocks until every transfer has ended or the timeout passed. For programs
  // and tools only, never for the frame loop.
  virtual void WaitAll(long timeoutMs);
  // Blocks until a running transfer has socket activity or the timeout
  // passed; returns at once when nothing runs. For drivers that want to let
  // I/O progress between frames instead of spinning.
  virtual void WaitForActivity(long timeoutMs);

 protected:
  // For stand-ins that answer requests themselves.
  static std::shared_ptr<HttpTransfer> NewTransfer(std::uint64_t id);
  static void Finish(HttpTransfer& transfer, HttpResponse response);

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
