/*
 * Catches one request as raw bytes. The constructor opens the listener and starts a thread that
 * runs Serve, which stores the request head under the mutex and then answers. The accessors take
 * the same mutex, so a test may ask while the thread is still at work.
 */
#include <tests/support/RawHttpCapture.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

RawHttpCapture::RawHttpCapture() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in addr is zero, so the system picks a free one and getsockname reports which.
  socklen_t len = sizeof addr;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener_, 4) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("The raw HTTP listener could not listen on 127.0.0.1");
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

RawHttpCapture::~RawHttpCapture() {
  // Wakes the accept below when no request ever came.
  ::shutdown(listener_, SHUT_RDWR);
  // Joined before the close, because Serve uses the listener until its accept returns.
  thread_.join();
  ::close(listener_);
}

void RawHttpCapture::Serve() {
  const int fd = ::accept(listener_, nullptr, nullptr);
  if (fd < 0) return;
  std::string data;
  char buf[4096];
  // Searches everything gathered so far, since the blank line that ends the head may be split
  // between two reads.
  while (data.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  {
    // Kept before answering: the client may look as soon as the answer is in.
    std::lock_guard lock(mutex_);
    // The 2 keeps the CRLF of the last header line and drops the blank line, so HeaderLine finds
    // an end for that line too.
    head_ = data.substr(0, data.find("\r\n\r\n") + 2);
    received_ = true;
  }
  const std::string answer =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
  ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  ::close(fd);
}

bool RawHttpCapture::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::string RawHttpCapture::Head() const {
  std::lock_guard lock(mutex_);
  return head_;
}

std::string RawHttpCapture::HeaderLine(const std::string& name) const {
  const std::string head = Head();
  // The leading CRLF ties the match to the start of a line: "Token" does not match inside
  // "X-Token". Letter case must agree.
  const std::string key = "\r\n" + name + ":";
  const auto at = head.find(key);
  if (at == std::string::npos) return "<absent>";
  const auto start = at + key.size();
  return head.substr(start, head.find("\r\n", start) - start);
}

}  // namespace testsupport
