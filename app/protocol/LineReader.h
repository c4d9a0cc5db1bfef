#pragma once
// Reads lines from a file descriptor on a background thread so the frame loop can
// collect whatever has arrived without ever blocking on input.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace app {

inline constexpr size_t kDefaultMaxLineBytes = 4 * 1024 * 1024;

struct InputLine {
  std::string text;    // without "\n" or "\r\n"; empty when the line was too long
  size_t tooLong = 0;  // bytes of a line longer than the limit, which was dropped; 0: a line
  bool operator==(const InputLine&) const = default;
};

class LineReader {
 public:
  // Starts reading at once. The descriptor stays the caller's and must outlive the
  // reader; nothing else should read from it meanwhile (for stdin: no std::cin).
  // A line longer than maxLineBytes is not kept: its bytes are dropped as they
  // arrive and it is delivered as a too-long line of that length.
  explicit LineReader(int fd, size_t maxLineBytes = kDefaultMaxLineBytes);
  ~LineReader();  // stops the thread even while the descriptor has nothing to read

  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Complete lines received since the last call, in order, without "\n" or "\r\n".
  // After end of input the last unterminated piece comes as a line of its own.
  [[nodiscard]] std::vector<InputLine> TakeLines();

  // True once input has ended and every line has been taken: nothing more will come.
  [[nodiscard]] bool Closed() const;

  // Blocks until a line is waiting or input has ended, or the timeout passes; returns
  // whether either happened. For callers with nothing else to do, such as tests.
  bool WaitForInput(std::chrono::milliseconds timeout);

 private:
  void Run();
  void Push(std::string line);
  void PushTooLong(size_t bytes);

  int fd_;
  size_t maxLineBytes_;
  int wakeRead_ = -1, wakeWrite_ = -1;  // self-pipe that lets the destructor interrupt poll
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<InputLine> lines_;
  bool ended_ = false;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

}  // namespace app
