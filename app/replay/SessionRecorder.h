#pragma once
// Records one run of the runtime into a session file (app/replay/SessionFile.h):
// it stands between the runtime and everything that comes from outside the
// frame, the host's lines, the network, work off the frame thread and the wall
// clock, and writes down what passed and in which frame.
//
//   auto rec = SessionRecorder::Create(path, "run", settings, &error);
//   auto rt = CreateRuntime(settings, rec->WrapHost(host), logger, &error);
//   rec->Attach(*rt);                 // before the first frame
//   ... rec->Inbound(line) for every host line, before it is handled ...
//   rec.reset();                      // after the runtime: writes the closing line

#include <app/replay/SessionFile.h>
#include <app/settings/Settings.h>

#include <runtime/Runtime.h>

#include <memory>
#include <string>
#include <string_view>

namespace app {

class SessionRecorder {
 public:
  // nullptr with a sentence in *error when the file cannot be created.
  static std::unique_ptr<SessionRecorder> Create(const std::string& path, std::string source, const Settings& settings,
                                                 std::string* error);
  ~SessionRecorder();  // writes the closing line

  // The host the runtime should be given: it records each call, then passes it on.
  std::shared_ptr<runtime::HostActivity> WrapHost(std::shared_ptr<runtime::HostActivity> host);
  // Takes the runtime's network, off-thread completions and wall clock in
  // hand and writes the header; before the runtime's first frame.
  void Attach(runtime::Runtime& rt);
  // A protocol line from the host, as it arrived, before it is handled.
  void Inbound(std::string_view line);

  struct Core;

 private:
  SessionRecorder() = default;
  std::shared_ptr<Core> core_;
  std::string source_;
  nlohmann::json settings_;
};

}  // namespace app
