#pragma once
// A web request for routines: start it with Send() and co_await the result.
// Destroying an unfinished request (for example with the routine that holds
// it) aborts the transfer at once. Every answer is capped by its kind
// (NetLimits); a longer one fails the request.

#include <engine/core/Routine.h>
#include <engine/net/NetLimits.h>
#include <platform/http/HttpClient.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Engine;

class WebRequest {
 public:
  static WebRequest Get(std::string url, AnswerKind kind = AnswerKind::Api);
  // POST of a URL-encoded UTF-8 form.
  static WebRequest PostForm(std::string url, const std::vector<std::pair<std::string, std::string>>& form,
                             AnswerKind kind = AnswerKind::Api);
  // A package download: the body goes into `file` as it arrives, a partial
  // file left by an earlier attempt is continued where the server allows it,
  // and only a stalled transfer times out.
  static WebRequest Download(std::string url, std::string file);

  WebRequest() = default;
  WebRequest(WebRequest&& o) noexcept = default;
  WebRequest& operator=(WebRequest&& o) noexcept;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;
  ~WebRequest();

  void SetRequestHeader(std::string name, std::string value);
  void SetTimeoutMs(long ms) { request_.timeoutMs = ms; }
  // Starts the transfer; the awaiter resumes the routine in the first frame
  // after the one in which the request ended.
  WaitAwaiter Send(Engine& engine);
  void Abort();

  bool isDone() const { return transfer_ && transfer_->Done(); }
  bool failed() const { return !transfer_ || transfer_->Response().Failed(); }
  bool isHttpError() const { return transfer_ && transfer_->Response().outcome == platform::HttpOutcome::HttpError; }
  bool isNetworkError() const { return transfer_ && transfer_->Response().outcome == platform::HttpOutcome::TransportError; }
  long status() const { return transfer_ ? transfer_->Response().status : 0; }
  const std::string& text() const;   // the body (of an error answer, for a download)
  std::uint64_t bodyBytes() const { return transfer_ ? transfer_->Response().bodyBytes : 0; }
  std::uint64_t resumedFrom() const { return transfer_ ? transfer_->Response().resumedFrom : 0; }
  const std::string& error() const;  // why it failed; empty on success
  const platform::HttpRequest& request() const { return request_; }

 private:
  platform::HttpRequest request_;
  AnswerKind kind_ = AnswerKind::Api;
  std::shared_ptr<platform::HttpTransfer> transfer_;
  Engine* engine_ = nullptr;
};

}  // namespace engine
