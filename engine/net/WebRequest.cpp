#include <engine/net/WebRequest.h>

#include <engine/core/Engine.h>

namespace engine {

namespace {
const std::string kEmpty;
}

WebRequest WebRequest::Get(std::string url, AnswerKind kind) {
  WebRequest r;
  r.request_.method = "GET";
  r.request_.url = std::move(url);
  r.kind_ = kind;
  return r;
}

WebRequest WebRequest::Download(std::string url, std::string file) {
  WebRequest r = Get(std::move(url), AnswerKind::Package);
  r.request_.bodyFile = std::move(file);
  r.request_.resume = true;
  r.request_.timeoutMs = 0;
  return r;
}

WebRequest WebRequest::PostForm(std::string url, const std::vector<std::pair<std::string, std::string>>& form,
                                AnswerKind kind) {
  WebRequest r;
  r.kind_ = kind;
  r.request_.method = "POST";
  r.request_.url = std::move(url);
  r.request_.body = platform::FormEncode(form);
  r.request_.contentType = "application/x-www-form-urlencoded";
  return r;
}

WebRequest& WebRequest::operator=(WebRequest&& o) noexcept {
  if (this != &o) {
    Abort();
    request_ = std::move(o.request_);
    transfer_ = std::move(o.transfer_);
    engine_ = std::exchange(o.engine_, nullptr);
  }
  return *this;
}

WebRequest::~WebRequest() { Abort(); }

void WebRequest::Abort() {
  if (transfer_ && engine_ && !transfer_->Done()) engine_->http().Cancel(transfer_);
}

void WebRequest::SetRequestHeader(std::string name, std::string value) {
  request_.headers.emplace_back(std::move(name), std::move(value));
}

WaitAwaiter WebRequest::Send(Engine& engine) {
  Abort();
  engine_ = &engine;
  const NetLimits* set = engine.Service<NetLimits>();
  const NetLimits limits = set ? *set : NetLimits{};
  request_.maxBodyBytes = limits.Cap(kind_);
  request_.stallSeconds = limits.stallSeconds;
  request_.stallBytesPerSecond = limits.stallBytesPerSecond;
  transfer_ = engine.http().Start(request_);
  auto t = transfer_;
  return WaitUntil([t] { return t->Done(); });
}

const std::string& WebRequest::text() const { return transfer_ ? transfer_->Response().body : kEmpty; }
const std::string& WebRequest::error() const { return transfer_ ? transfer_->Response().error : kEmpty; }

}  // namespace engine
