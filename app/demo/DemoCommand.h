#pragma once
// `vstudio demo`: the whole main job on an embedded backend. A scripted host
// hands over the launch JSON after the handshake, waits for the studio, plays
// the script's timed messages, presses exit and expects UnityGetExitAndroid.
//
// The runtime runs on a fixed step of 1/60 s, as fast as it can go; between
// frames it waits only for network I/O (at most 20 ms a frame), so a demo of
// a minute of runtime clock takes a few seconds. Script times and timeouts are
// runtime clock.

#include <app/common/FrameOutput.h>
#include <app/common/ProgressLine.h>

#include <platform/log/Logger.h>
#include <runtime/bridge/RecordingHost.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace app {

struct DemoOptions {
  std::string scriptFile;     // empty: <assets>/demo/script.json
  std::string dataDir;        // empty: a fresh temporary folder, removed afterwards
  std::string roomsFile;      // empty: <assets>/backend/rooms.json
  std::string assetsDir;      // empty: the installed ones, else the source tree's
  std::string backendUrl;     // empty: the built-in backend on a free loopback port
  std::string audioOut;       // empty: nothing recorded; else a WAV file of what the viewer said
  std::string recordFile;     // empty: no session recording; else the file it goes to
  FrameOutputOptions frames;  // rendered frames, paced: every frame the schedules take is written
  // The live preview's loopback port (0: a free one); -1: none. With a
  // preview the demo plays in real time and stays open after the script
  // until SIGINT or SIGTERM.
  int previewPort = -1;
  std::FILE* out = stdout;                   // the timeline
  std::shared_ptr<platform::Logger> logger;  // the engine log; null: text on stderr
  std::shared_ptr<ProgressLine> progress;    // where long work shows; null: nowhere
};

struct DemoResult {
  bool ok = false;
  std::string reason;                    // why it failed: one sentence
  std::vector<runtime::HostCall> calls;  // every host call of the run
};

[[nodiscard]] DemoResult RunDemo(const DemoOptions& options);

// `args` are the words after "demo". Returns 0 when the script completed and
// the exit was heard, 1 when the demo failed (the reason on stderr), 2 for bad
// arguments.
int DemoCommand(const std::vector<std::string>& args);

}  // namespace app
