/*
 * The signal handler stores the signal number in one atomic flag and writes a byte into a
 * non-blocking pipe, which wakes a thread sleeping in poll. The flag alone decides whether a stop
 * was requested; the pipe only ends the wait early. InstallStopSignals makes the pipe before it
 * sets the handlers, so a handler finds both ends ready.
 */
#include <app/common/StopSignal.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace app {
namespace {

std::atomic<int> gSignal{0};
// Self-pipe: the handler may only do async-signal-safe things, and a write is one.
int gWakeRead = -1, gWakeWrite = -1;

static_assert(std::atomic<int>::is_always_lock_free, "the signal flag must be usable from a handler");

void OnStopSignal(int signal) {
  // The interrupted code may be about to read errno, which write can change.
  int savedErrno = errno;
  gSignal.store(signal);
  if (gWakeWrite >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(gWakeWrite, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

void InstallStopSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
      gWakeRead = wake[0];
      gWakeWrite = wake[1];
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // The first delivery restores the default action, which is how a second one kills.
    action.sa_flags = SA_RESETHAND;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
  });
}

bool StopRequested() { return gSignal.load() != 0; }

int StopSignalNumber() { return gSignal.load(); }

bool WaitForStop(int timeoutMs) {
  while (!StopRequested()) {
    if (gWakeRead < 0) return false;
    pollfd fd{gWakeRead, POLLIN, 0};
    int ready = ::poll(&fd, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char drain[16];
    while (::read(gWakeRead, drain, sizeof drain) > 0) {}
  }
  return StopRequested();
}

}  // namespace app
