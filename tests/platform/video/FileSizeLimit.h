#pragma once
// A lower file size limit for this process while it lives: a write past it
// fails with EFBIG (SIGXFSZ is ignored meanwhile), as on a disk that is full.
// Each test runs in a process of its own, so nothing else is writing.

#include <csignal>

#include <sys/resource.h>

namespace testsupport {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, signal_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  void (*signal_)(int) = nullptr;
  bool ok_ = false;
};

}  // namespace testsupport
