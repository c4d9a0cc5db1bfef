#pragma once
// A program started for a test, with pipes on its standard input, output and
// error. Every wait is poll() with a bound, never a sleep. The child dies with
// the test process, so a failed test leaves no stray program behind.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class ChildProcess {
 public:
  using Duration = std::chrono::milliseconds;

  // Starts `argv` at once with the test's environment plus `env` ("NAME=value").
  explicit ChildProcess(std::vector<std::string> argv, std::vector<std::string> env = {});
  ~ChildProcess();  // closes its input, then SIGTERM, then SIGKILL if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  [[nodiscard]] bool started() const { return pid_ > 0; }

  bool WriteLine(std::string_view line);  // appends "\n"; false once the input is closed
  void CloseInput();
  void Signal(int signal);

  // The next line of standard output, waiting up to `timeout`; nullopt at the
  // end of output or on timeout.
  std::optional<std::string> ReadLine(Duration timeout);
  // Lines of standard output until one satisfies `match` (returned); the lines
  // passed over stay in Lines().
  std::optional<std::string> ReadLineMatching(const std::function<bool(const std::string&)>& match, Duration timeout);
  // Every line of standard output read so far.
  [[nodiscard]] const std::vector<std::string>& Lines() const { return lines_; }

  // Waits until standard error holds `text`, or the timeout passes.
  bool WaitForStderr(std::string_view text, Duration timeout);
  [[nodiscard]] const std::string& Stderr() const { return stderr_; }

  // The exit status once the program has ended (128 + N when killed by signal
  // N); nullopt if it still runs after `timeout`. Drains its output meanwhile.
  std::optional<int> Wait(Duration timeout);

 private:
  // Reads what is there, waiting up to `timeout` for anything; false when
  // nothing more can come.
  bool Pump(Duration timeout);
  void Reap(bool block);

  int pid_ = -1;
  int pidFd_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string outPending_;
  std::vector<std::string> lines_;
  size_t linesTaken_ = 0;
  std::string stderr_;
  std::optional<int> status_;
};

}  // namespace testsupport
