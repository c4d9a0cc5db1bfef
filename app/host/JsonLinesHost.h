#pragma once
// The host transport of `vstudio run`: every host call becomes one line
// {"call": METHOD, "args": [...]} on a file descriptor (standard output).

#include <runtime/bridge/HostActivity.h>

#include <platform/log/Logger.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace app {

class JsonLinesHost : public runtime::HostActivity {
 public:
  // The descriptor stays the caller's and must outlive the host. Write failures
  // go to `log` (once) when given.
  explicit JsonLinesHost(int fd, platform::Logger* log = nullptr) : fd_(fd), log_(log) {}

  // Unbuffered, so the host reads each line at once; whole lines under a lock,
  // so calls from different threads never interleave.
  void Call(const std::string& method, const std::vector<std::string>& args) override;
  // Any other line (the answer to a query), in order with the calls; `line`
  // has no newline.
  void WriteLine(const std::string& line);

  // A write failed (the reader closed its end): later calls are dropped.
  [[nodiscard]] bool Broken() const { return broken_; }

 private:
  void Write(const std::string& line, const std::string& what);

  int fd_;
  platform::Logger* log_;
  std::mutex mutex_;
  std::atomic<bool> broken_ = false;
};

}  // namespace app
