#pragma once
// The demo's in-process host: remembers every host call, as the recording
// host does, and puts it on the timeline the moment it is made.

#include <app/demo/Timeline.h>

#include <runtime/bridge/RecordingHost.h>

namespace app {

class ScriptedHost : public runtime::RecordingHost {
 public:
  explicit ScriptedHost(Timeline& timeline) : timeline_(timeline) {}  // `timeline` must outlive the host

  void Call(const std::string& method, const std::vector<std::string>& args) override;

 private:
  Timeline& timeline_;
};

}  // namespace app
