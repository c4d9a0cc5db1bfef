#pragma once
// The host application's activity as the runtime sees it: named calls with
// string arguments, nothing ever comes back.

#include <string>
#include <vector>

namespace runtime {

class HostActivity {
 public:
  virtual ~HostActivity() = default;
  // Fire-and-forget: must return promptly and never call back into the runtime.
  virtual void Call(const std::string& method, const std::vector<std::string>& args) = 0;
};

}  // namespace runtime
