/*
 * Writes host calls and replies as whole lines to a descriptor, and goes silent after the first
 * failure it cannot wait out. Call and WriteLine both end in Write, which holds the mutex until
 * the full line is out.
 */
#include <app/host/JsonLinesHost.h>

#include <app/protocol/HostProtocol.h>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace app {

void JsonLinesHost::Call(const std::string& method, const std::vector<std::string>& args) {
  Write(FormatHostCall(method, args) + '\n', method + " and later calls are");
}

void JsonLinesHost::WriteLine(const std::string& line) { Write(line + '\n', "a reply and later lines are"); }

void JsonLinesHost::Write(const std::string& line, const std::string& what) {
  std::lock_guard lock(mutex_);
  if (broken_) return;
  size_t written = 0;
  while (written < line.size()) {
    // The system may take only part of the line; the next round goes on from `written`.
    ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A host may hand over a non-blocking pipe; a full one is slow, not gone.
      pollfd writable{fd_, POLLOUT, 0};
      // Waits without a time limit and with the lock held, so other callers queue behind a slow
      // reader.
      if (::poll(&writable, 1, -1) >= 0 || errno == EINTR) continue;
    }
    if (n <= 0) {
      broken_ = true;
      if (log_) {
        std::string why = n < 0 ? std::strerror(errno) : "no progress";
        log_->Error("Host calls can no longer be written (" + why + "); " + what + " dropped.");
      }
      return;
    }
    written += static_cast<size_t>(n);
  }
}

}  // namespace app
