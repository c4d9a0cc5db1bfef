#include <app/protocol/LineReader.h>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace app {

LineReader::LineReader(int fd, size_t maxLineBytes) : fd_(fd), maxLineBytes_(maxLineBytes) {
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) == 0) {
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
  }
  thread_ = std::thread([this] { Run(); });
}

LineReader::~LineReader() {
  stopping_ = true;
  if (wakeWrite_ >= 0) {
    char byte = 0;
    while (::write(wakeWrite_, &byte, 1) < 0 && errno == EINTR) {}
  }
  if (thread_.joinable()) thread_.join();
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

std::vector<InputLine> LineReader::TakeLines() {
  std::lock_guard lock(mutex_);
  std::vector<InputLine> lines(std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()));
  lines_.clear();
  return lines;
}

bool LineReader::Closed() const {
  std::lock_guard lock(mutex_);
  return ended_ && lines_.empty();
}

bool LineReader::WaitForInput(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return ended_ || !lines_.empty(); });
}

void LineReader::Push(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > maxLineBytes_) return PushTooLong(line.size());
  std::lock_guard lock(mutex_);
  lines_.push_back({std::move(line), 0});
  changed_.notify_all();
}

void LineReader::PushTooLong(size_t bytes) {
  std::lock_guard lock(mutex_);
  lines_.push_back({{}, bytes});
  changed_.notify_all();
}

void LineReader::Run() {
  std::string pending;
  size_t dropped = 0;  // bytes of a too-long line seen so far; its end is still to come
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    // Without the wake pipe the destructor can only be noticed by waking up now and then.
    bool canWake = wakeRead_ >= 0;
    int ready = ::poll(fds, canWake ? 2 : 1, canWake ? -1 : 100);
    if (stopping_) return;
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Shutting down: what is still pending is not a line anyone will take.
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      break;
    }
    if (n == 0) break;
    std::string_view chunk(buffer, static_cast<size_t>(n));
    if (dropped > 0) {
      size_t newline = chunk.find('\n');
      if (newline == std::string_view::npos) {
        dropped += chunk.size();
        continue;
      }
      PushTooLong(dropped + newline);
      dropped = 0;
      chunk.remove_prefix(newline + 1);
    }
    // Only the new bytes can hold a newline; rescanning would make long lines quadratic.
    size_t scanFrom = pending.size();
    pending.append(chunk);
    size_t start = 0;
    for (size_t newline; (newline = pending.find('\n', scanFrom)) != std::string::npos; scanFrom = start) {
      Push(pending.substr(start, newline - start));
      start = newline + 1;
    }
    pending.erase(0, start);
    // A line without its end yet, already too long: stop holding it (one byte of
    // slack for a "\r" that may still belong to the line end).
    if (pending.size() > maxLineBytes_ + 1) {
      dropped = pending.size();
      pending.clear();
      pending.shrink_to_fit();
    }
  }
  if (dropped > 0) {
    PushTooLong(dropped);
  } else if (!pending.empty()) {
    Push(std::move(pending));
  }
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

}  // namespace app
