#pragma once
// A one-request HTTP listener on 127.0.0.1 that keeps the request exactly as
// it came over the wire. For what a parsing server hides from its handlers,
// such as a header with an empty value.

#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class RawHttpCapture {
 public:
  RawHttpCapture();  // listens at once; answers the first request with 200 and `{}`
  ~RawHttpCapture();
  RawHttpCapture(const RawHttpCapture&) = delete;
  RawHttpCapture& operator=(const RawHttpCapture&) = delete;

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  bool received() const;
  // The request's head: request line and header lines, each ending in CRLF.
  std::string Head() const;
  // What follows "name:" on its header line, exactly as sent; "<absent>" when
  // no such line came.
  std::string HeaderLine(const std::string& name) const;

 private:
  void Serve();

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  bool received_ = false;
  std::string head_;
};

}  // namespace testsupport
