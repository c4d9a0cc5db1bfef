#pragma once
// The demo's script (assets/demo/script.json): the launch JSON the scripted
// host hands over after the handshake, the host messages it sends once the
// studio has started, each at a time after that start, and the exit press.
//
//   {"launch": {"token": "...", "path": "{dataDir}/device", ...},
//    "settings": {"barrageLayout": "packed"},
//    "steps": [{"at": 1.5, "object": "U3dAppInteractive", "method": "GetText", "arg": ...}],
//    "exit": {"at": 8, "object": "OutScene", "method": "GetExit"},
//    "awakeTimeout": 10, "startTimeout": 60, "exitTimeout": 5}
//
// "arg" is a string; a number, sent as a number (to int and float handlers);
// or an object or array, sent as its JSON text.
// Instead of a message a step may carry an input line of the host protocol,
//   {"at": 9, "input": {"input": "touch", "touches": [{"id": 0, "phase": "began", "x": 300, "y": 300}]}},
// or read an active object's state back onto the timeline: {"at": 9.5, "show": "Main Camera"}.
// "{dataDir}" in a launch string stands for the demo's data folder;
// "{backend}" in a step's text for the backend's base URL (pictures and
// videos on the simulator).

#include <engine/core/Types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace app {

struct DemoStep {
  double at = 0;  // seconds of runtime clock after UnityAndroidStart
  std::string object, method;
  engine::Arg arg;         // none, a string or a number
  std::string input = {};  // a host input line (JSON text) instead of a message
  std::string show = {};   // an object whose state the timeline shows instead

  bool operator==(const DemoStep&) const = default;
};

struct DemoScript {
  nlohmann::json launch = nlohmann::json::object();
  nlohmann::json settings = nlohmann::json::object();  // keys of the config file the demo runs with
  std::vector<DemoStep> steps;                         // in time order; equal times keep the file's order
  DemoStep exit;
  // Seconds of runtime clock each wait may take before the demo gives up.
  double awakeTimeout = 10, startTimeout = 60, exitTimeout = 5;
};

// nullopt with one sentence naming `source` and the bad key in *error.
[[nodiscard]] std::optional<DemoScript> ParseDemoScript(std::string_view text, const std::string& source,
                                                        std::string* error);
[[nodiscard]] std::optional<DemoScript> ReadDemoScript(const std::string& path, std::string* error);

// The launch JSON text with every "{dataDir}" in its strings replaced.
[[nodiscard]] std::string LaunchText(const DemoScript& script, const std::string& dataDir);
// Replaces every "{backend}" in the steps' texts.
void FillBackend(DemoScript& script, const std::string& backendUrl);

}  // namespace app
