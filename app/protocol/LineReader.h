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

class LineReader {
 public:
  // Starts reading at once. The descriptor stays the caller's and must outlive the
  // reader; nothing else should read from it meanwhile (for stdin: no std::cin).
  explicit LineReader(int fd);
  ~LineReader();  // stops the thread even while the descriptor has nothing to read

  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Complete lines received since the last call, in order, without "\n" or "\r\n".
  // After end of input the last unterminated piece comes as a line of its own.
  [[nodiscard]] std::vector<std::string> TakeLines();

  // True once input has ended and every line has been taken: nothing more will come.
  [[nodiscard]] bool Closed() const;

  // Blocks until a line is waiting or input has ended, or the timeout passes; returns
  // whether either happened. For callers with nothing else to do, such as tests.
  bool WaitForInput(std::chrono::milliseconds timeout);

 private:
  void Run();
  void Push(std::string line);

  int fd_;
  int wakeRead_ = -1, wakeWrite_ = -1;  // self-pipe that lets the destructor interrupt poll
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> lines_;
  bool ended_ = false;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

}  // namespace app
