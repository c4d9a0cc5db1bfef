#pragma once
// The demo's readable record of a run: one line per message between the
// scripted host and the runtime, stamped with the runtime clock.
//
//   12.350  host->runtime  U3dAppInteractive.GetText  [{"type":...}]
//   12.367  runtime->host  UnityAppNotice             资源加载出错

#include <app/common/ProgressLine.h>
#include <engine/core/Types.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace app {

class Timeline {
 public:
  explicit Timeline(std::FILE* out) : out_(out) {}  // `out` stays the caller's

  void SetTime(double seconds);  // the runtime clock of the lines that follow

  // The launch token is masked; everything else is shown as sent.
  void HostToRuntime(const std::string& object, const std::string& method, const engine::Arg& arg);
  // Arguments as the runtime passed them (notices are decoded already).
  void RuntimeToHost(const std::string& method, const std::vector<std::string>& args);
  void Note(const std::string& text);                                // a line of the demo's own, such as a phase change
  void HostInput(const std::string& line);                           // an input line of the host protocol
  void HostQuery(const std::string& line);                           // a query line of the host protocol
  void RuntimeReply(const std::string& line);                        // its answer, a scene shown by its size
  void State(const std::string& object, const std::string& detail);  // an object's state read back

  // Also gets every line, as direction ("host->runtime", "runtime->host", "--"), what and detail.
  using Listener = std::function<void(const std::string&, const std::string&, const std::string&)>;
  void SetListener(Listener listener) { listener_ = std::move(listener); }
  // Lines are written around this progress line (null: none), which may share the terminal.
  void SetProgressLine(std::shared_ptr<ProgressLine> line) { progress_ = std::move(line); }

 private:
  void Line(const char* direction, const std::string& what, const std::string& detail);

  std::FILE* out_;
  Listener listener_;
  std::shared_ptr<ProgressLine> progress_;
  std::mutex mutex_;
  double time_ = 0;
};

}  // namespace app
