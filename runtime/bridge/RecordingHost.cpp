/*
 * Appends each host call to a list under a mutex, then tells an optional observer. Queries take
 * the same mutex and hand out copies, which stay valid after later calls or Clear.
 */
#include <runtime/bridge/RecordingHost.h>

namespace runtime {

void RecordingHost::Call(const std::string& method, const std::vector<std::string>& args) {
  // Copied under the lock but run after its release: the mutex is not recursive, so an observer
  // that calls Calls() or Count() would otherwise block itself.
  std::function<void(const HostCall&)> observer;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(HostCall{method, args});
    observer = observer_;
  }
  if (observer) observer(HostCall{method, args});
}

void RecordingHost::SetObserver(std::function<void(const HostCall&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

std::vector<HostCall> RecordingHost::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::vector<std::string>> RecordingHost::CallsOf(std::string_view method) const {
  std::lock_guard lock(mutex_);
  std::vector<std::vector<std::string>> result;
  for (const HostCall& call : calls_) {
    if (call.method == method) result.push_back(call.args);
  }
  return result;
}

std::size_t RecordingHost::Count(std::string_view method) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const HostCall& call : calls_) {
    if (call.method == method) ++n;
  }
  return n;
}

// The observer stays set.
void RecordingHost::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

}  // namespace runtime
