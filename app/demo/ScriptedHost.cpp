/*
 * Puts each host call on the timeline first, then lets the recording host remember it.
 */
#include <app/demo/ScriptedHost.h>

namespace app {

void ScriptedHost::Call(const std::string& method, const std::vector<std::string>& args) {
  timeline_.RuntimeToHost(method, args);
  RecordingHost::Call(method, args);
}

}  // namespace app
