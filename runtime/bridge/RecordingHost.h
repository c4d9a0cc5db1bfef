#pragma once
// A host that only remembers what it was told; the test double and the base
// of transports that replay calls later.

#include <runtime/bridge/HostActivity.h>

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

struct HostCall {
  std::string method;
  std::vector<std::string> args;
  friend bool operator==(const HostCall&, const HostCall&) = default;
};

class RecordingHost : public HostActivity {
 public:
  void Call(const std::string& method, const std::vector<std::string>& args) override;

  std::vector<HostCall> Calls() const;                                           // every call so far, oldest first
  std::vector<std::vector<std::string>> CallsOf(std::string_view method) const;  // args of each call of method
  std::size_t Count(std::string_view method) const;
  void Clear();
  // Runs after each call is recorded, on the caller's thread: lets a test see
  // the state of the runtime at the moment of a call.
  void SetObserver(std::function<void(const HostCall&)> observer);

 private:
  mutable std::mutex mutex_;
  std::vector<HostCall> calls_;
  std::function<void(const HostCall&)> observer_;
};

}  // namespace runtime
