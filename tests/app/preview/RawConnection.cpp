/*
 * Talks to a loopback port over a raw TCP socket and splits what comes back into answers. Fill is
 * the one place that receives: it appends to received_, and Read, ReadUntil and ClosedByPeer loop
 * on it against a single deadline fixed at entry. Read removes the answer it returns, while
 * ReadUntil leaves the buffer as it is, so a stream can be inspected through received().
 */
#include <tests/app/preview/RawConnection.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace previewtest {

using Clock = std::chrono::steady_clock;

namespace {

// Clamped at zero because poll() takes a negative timeout as no limit at all; once the deadline
// has passed, the poll only checks what is ready.
int MillisUntil(Clock::time_point until) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return static_cast<int>(std::max<long long>(ms, 0));
}

bool SameText(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::string RawAnswer::Header(std::string_view name) const {
  // Each step starts at the CRLF before a line, so the status line is passed over, and the bound
  // stops at the CRLF that ends the head.
  for (std::size_t at = head.find("\r\n"); at != std::string::npos && at + 2 < head.size();) {
    const std::size_t start = at + 2;
    const std::size_t end = head.find("\r\n", start);
    std::string_view line(head.data() + start, (end == std::string::npos ? head.size() : end) - start);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && SameText(line.substr(0, colon), name)) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      return std::string(value);
    }
    at = end;
  }
  return "<absent>";
}

RawConnection::RawConnection(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

RawConnection::RawConnection(RawConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), ended_(other.ended_), received_(std::move(other.received_)) {}

bool RawConnection::Send(std::string_view bytes, std::chrono::milliseconds wait) {
  while (!bytes.empty()) {
    // The wait starts anew on each round, so it bounds a stall and not the whole send.
    pollfd p{fd_, POLLOUT, 0};
    if (fd_ < 0 || ::poll(&p, 1, static_cast<int>(wait.count())) <= 0 || (p.revents & (POLLERR | POLLHUP)))
      return false;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the test process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool RawConnection::Fill(Clock::time_point until) {
  if (fd_ < 0 || ended_) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, MillisUntil(until)) <= 0) return false;
  char buf[64 * 1024];
  const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
  // True here means try again, not that bytes came; callers test their own condition again.
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  received_.append(buf, static_cast<std::size_t>(n));
  return true;
}

std::optional<RawAnswer> RawConnection::Read(std::chrono::milliseconds wait) {
  const auto until = Clock::now() + wait;
  std::size_t end;
  while ((end = received_.find("\r\n\r\n")) == std::string::npos)
    if (!Fill(until)) return std::nullopt;
  RawAnswer answer;
  // Keeps the last header's CRLF and drops the blank line. In "HTTP/1.1 200 OK" the status starts
  // at offset 9; the min keeps a shorter head in bounds.
  answer.head = received_.substr(0, end + 2);
  answer.status = std::atoi(answer.head.c_str() + std::min<std::size_t>(9, answer.head.size()));
  received_.erase(0, end + 4);
  const std::string length = answer.Header("Content-Length");
  if (length != "<absent>") {
    const auto size = static_cast<std::size_t>(std::stoull(length));
    while (received_.size() < size)
      if (!Fill(until)) return std::nullopt;
    answer.body = received_.substr(0, size);
    received_.erase(0, size);
  }
  return answer;
}

bool RawConnection::ReadUntil(std::string_view text, std::chrono::milliseconds wait) {
  const auto until = Clock::now() + wait;
  while (received_.find(text) == std::string::npos)
    if (!Fill(until)) return false;
  return true;
}

bool RawConnection::ClosedByPeer(std::chrono::milliseconds wait) {
  const auto until = Clock::now() + wait;
  // Fill also returns false on a timeout; ended_ tells the two apart.
  while (!ended_)
    if (!Fill(until) && !ended_) return false;
  return true;
}

std::string GetRequest(int port, const std::string& path, const std::string& headers) {
  // Each line in headers must bring its own CRLF; the last one here ends the head.
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers + "\r\n";
}

}  // namespace previewtest
