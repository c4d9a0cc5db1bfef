/*
 * Runs a program with its standard streams on pipes, feeds it lines and collects its output and
 * exit status. ReadLine, WaitForStderr and Wait get their data through Pump, which polls both
 * outputs and the pidfd at once, so output on one stream is stored while the caller waits for
 * something on the other. Reap alone sets status_, and once it is set the pid is neither signalled
 * nor waited for again. Nothing here locks, so one object belongs to one thread at a time.
 */
#include <tests/support/ChildProcess.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// The -1 marks the descriptor as closed: poll skips negative entries, and a second CloseFd does
// nothing.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Rounds down to whole milliseconds and stops at 0, since a negative poll timeout would wait
// without end.
int Remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, std::vector<std::string> env) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps these descriptors out of other programs the test starts; the dup2 copies
  // in the child lack the flag and survive execve.
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;

  // Everything the child needs is built before fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t parent = ::getpid();

  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before prctl took effect sends no death signal, so the child checks for a
    // changed parent and leaves.
    if (::getppid() != parent) ::_exit(127);
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // With the child's ends closed on this side, out_ and err_ can reach end of file once the
  // child's copies are gone.
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  if (pid_ < 0) {
    CloseFd(in_);
    CloseFd(out_);
    CloseFd(err_);
    return;
  }
  pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    CloseInput();
    Signal(SIGTERM);
    // Wait keeps reading output, so a child stuck on a full pipe can still finish within the 10
    // seconds.
    if (!Wait(Duration(10000))) {
      Signal(SIGKILL);
      Reap(true);
    }
  }
  CloseFd(in_);
  CloseFd(out_);
  CloseFd(err_);
  CloseFd(pidFd_);
}

bool ChildProcess::WriteLine(std::string_view line) {
  if (in_ < 0) return false;
  std::string data = std::string(line) + "\n";
  size_t written = 0;
  while (written < data.size()) {
    // MSG_NOSIGNAL is for sockets; a pipe whose reader died gives SIGPIPE, so
    // the test ignores it for the duration of the write.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    ssize_t n = ::write(in_, data.data() + written, data.size() - written);
    // Restoring the old handler may change errno, so it is saved first.
    int saved = errno;
    ::sigaction(SIGPIPE, &previous, nullptr);
    if (n < 0 && saved == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

void ChildProcess::CloseInput() { CloseFd(in_); }

void ChildProcess::Signal(int signal) {
  if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

bool ChildProcess::Pump(Duration timeout) {
  // The pidfd wakes the wait when the program ends without closing its output.
  int exitFd = status_ ? -1 : pidFd_;
  if (out_ < 0 && err_ < 0 && exitFd < 0) return false;
  pollfd fds[3] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {exitFd, POLLIN, 0}};
  int ready = ::poll(fds, 3, static_cast<int>(timeout.count()));
  if (ready < 0) return errno == EINTR;
  char buffer[8192];
  // Reads once per poll and only when revents is set, so the read finds data or the end of the
  // stream and does not block.
  auto drain = [&](int& fd, short revents, bool isOut) {
    if (fd < 0 || revents == 0) return;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) return;
      // Output that ends without a newline still yields its last line.
      if (isOut && !outPending_.empty()) {
        lines_.push_back(std::move(outPending_));
        outPending_.clear();
      }
      CloseFd(fd);
      return;
    }
    if (!isOut) {
      stderr_.append(buffer, static_cast<size_t>(n));
      return;
    }
    outPending_.append(buffer, static_cast<size_t>(n));
    // Reading "ab\ncd" adds the line "ab" and keeps "cd" until its newline or the end of output
    // comes.
    for (size_t nl; (nl = outPending_.find('\n')) != std::string::npos;) {
      lines_.push_back(outPending_.substr(0, nl));
      outPending_.erase(0, nl + 1);
    }
  };
  drain(out_, fds[0].revents, true);
  drain(err_, fds[1].revents, false);
  if (fds[2].revents != 0) Reap(false);
  return true;
}

std::optional<std::string> ChildProcess::ReadLine(Duration timeout) {
  auto deadline = Clock::now() + timeout;
  while (linesTaken_ >= lines_.size()) {
    // Checked only after the stored lines run out, so lines read before the end are still handed
    // out.
    if (out_ < 0) return std::nullopt;
    int left = Remaining(deadline);
    if (left == 0) return std::nullopt;
    Pump(Duration(left));
  }
  return lines_[linesTaken_++];
}

std::optional<std::string> ChildProcess::ReadLineMatching(const std::function<bool(const std::string&)>& match,
                                                          Duration timeout) {
  // One deadline covers all the lines passed over, so a chatty program cannot stretch the wait.
  auto deadline = Clock::now() + timeout;
  for (;;) {
    auto line = ReadLine(Duration(Remaining(deadline)));
    if (!line) return std::nullopt;
    if (match(*line)) return line;
  }
}

bool ChildProcess::WaitForStderr(std::string_view text, Duration timeout) {
  auto deadline = Clock::now() + timeout;
  while (stderr_.find(text) == std::string::npos) {
    int left = Remaining(deadline);
    if (left == 0 || err_ < 0) return false;
    Pump(Duration(left));
  }
  return true;
}

void ChildProcess::Reap(bool block) {
  if (pid_ <= 0 || status_) return;
  int status = 0;
  pid_t done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (done != pid_) return;
  // Death by signal 9 gives 128 + 9 = 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<int> ChildProcess::Wait(Duration timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    Reap(false);
    if (status_) break;
    int left = Remaining(deadline);
    if (left == 0) break;
    if (!Pump(Duration(left))) Reap(true);  // nothing to poll on: only waitpid is left
  }
  if (status_) {
    // The rest of its output, which is all there once it has ended.
    while ((out_ >= 0 || err_ >= 0) && Pump(Duration(1000))) {}
  }
  return status_;
}

}  // namespace testsupport
