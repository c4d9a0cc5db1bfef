#pragma once
// A client connection to a server on loopback that sends exactly the bytes it
// is given, for requests a well-behaved client library would never send:
// endless chunked bodies, half heads, many idle connections. Every wait is a
// poll() with a bound.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace previewtest {

using namespace std::chrono_literals;

struct RawAnswer {
  int status = 0;
  std::string head;  // status line and header lines
  std::string body;  // by Content-Length; empty for a stream
  // The value of header `name` (any case), "<absent>" when there is none.
  std::string Header(std::string_view name) const;
};

class RawConnection {
 public:
  explicit RawConnection(int port);  // connected unless !connected()
  ~RawConnection();
  RawConnection(RawConnection&& other) noexcept;
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  RawConnection& operator=(RawConnection&&) = delete;

  bool connected() const { return fd_ >= 0; }
  // All of `bytes`; false when the peer closed or took nothing for `wait`.
  bool Send(std::string_view bytes, std::chrono::milliseconds wait = 5s);
  // The next answer; nullopt when the connection ends or `wait` passes first.
  std::optional<RawAnswer> Read(std::chrono::milliseconds wait = 10s);
  // Reads until `text` has come (on a stream); false at the end or after `wait`.
  bool ReadUntil(std::string_view text, std::chrono::milliseconds wait = 10s);
  // The peer has closed its side (or reset it) within `wait`.
  bool ClosedByPeer(std::chrono::milliseconds wait);
  const std::string& received() const { return received_; }

 private:
  bool Fill(std::chrono::steady_clock::time_point until);

  int fd_ = -1;
  bool ended_ = false;
  std::string received_;  // what has come and no answer took yet
};

// "GET PATH HTTP/1.1" with a Host header for `port` and the extra header lines.
std::string GetRequest(int port, const std::string& path, const std::string& headers = "");

}  // namespace previewtest
