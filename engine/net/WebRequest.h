#pragma once
// A web request for routines: start it with Send() and co_await the result.
// Destroying an unfinished request (for example with the routine that holds
// it) aborts the transfer at once. Every answer is capped by its kind
// (NetLimits); a longer one fails the request.
//
// A picture or audio request (GetPicture, GetAudio) decodes its answer off
// the frame thread, and Send's awaiter resumes only once that is over, the
// end entering the frame through the engine's completions ("picture",
// "audio") as unpacking does. What the answer may unfold into is bounded
// (NetLimits): a picture's size is read from its header and its RGBA bytes
// are taken from the studio's picture budget before it is decoded, and a
// clip past the audio bounds is refused before or while it is decoded.
// Destroying the request mid-decode cancels the decode without waiting for it
// (DecodeSystem).

#include <engine/core/Routine.h>
#include <engine/media/AudioClip.h>
#include <engine/net/NetLimits.h>
#include <engine/ui/Texture.h>
#include <platform/http/HttpClient.h>

#include <functional>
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
  // A picture as a texture; one larger than `maxSide` on a side (when
  // positive) is no picture taken here.
  static WebRequest GetPicture(std::string url, int maxSide = 0);
  // A WAV clip named `clipName`.
  static WebRequest GetAudio(std::string url, std::string clipName = {});

  WebRequest() = default;
  WebRequest(WebRequest&& o) noexcept = default;
  WebRequest& operator=(WebRequest&& o) noexcept;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;
  ~WebRequest();

  void SetRequestHeader(std::string name, std::string value);
  void SetTimeoutMs(long ms) { request_.timeoutMs = ms; }
  // Told of the body's bytes as they arrive (see HttpRequest::onProgress).
  void SetProgress(std::function<void(std::uint64_t received, std::uint64_t total)> progress) {
    request_.onProgress = std::move(progress);
  }
  // Starts the transfer; the awaiter resumes the routine in the first frame
  // after the one in which the request ended.
  WaitAwaiter Send(Engine& engine);
  void Abort();

  bool isDone() const { return transfer_ && transfer_->Done(); }  // the transfer; a decode may still run
  bool failed() const { return !transfer_ || transfer_->Response().Failed(); }
  bool isHttpError() const { return transfer_ && transfer_->Response().outcome == platform::HttpOutcome::HttpError; }
  bool isNetworkError() const {
    return transfer_ && transfer_->Response().outcome == platform::HttpOutcome::TransportError;
  }
  long status() const { return transfer_ ? transfer_->Response().status : 0; }
  const std::string& text() const;  // the body (of an error answer, for a download)
  std::uint64_t bodyBytes() const { return transfer_ ? transfer_->Response().bodyBytes : 0; }
  std::uint64_t resumedFrom() const { return transfer_ ? transfer_->Response().resumedFrom : 0; }
  const std::string& error() const;  // why it failed; empty on success
  const platform::HttpRequest& request() const { return request_; }

  // The decoded answer of a picture or audio request, valid once Send's
  // awaiter resumed. The texture counts against the picture budget for as
  // long as it lives.
  std::shared_ptr<Texture2D> picture() const;  // nullptr when the answer gave no picture
  std::shared_ptr<AudioClip> audio() const;    // never nullptr after a successful answer; see loaded()
  const std::string& decodeError() const;      // why the answer gave no picture or clip
  // Refused for what it would hold (the picture budget, the audio bounds),
  // not for what it is.
  bool overLimit() const;

 private:
  enum class Body { Raw, Picture, Audio };
  struct Decoding;

  platform::HttpRequest request_;
  AnswerKind kind_ = AnswerKind::Api;
  Body body_ = Body::Raw;
  int maxSide_ = 0;
  std::string clipName_;
  std::shared_ptr<Decoding> decoding_;  // of the last Send
  std::shared_ptr<platform::HttpTransfer> transfer_;
  Engine* engine_ = nullptr;
};

}  // namespace engine
