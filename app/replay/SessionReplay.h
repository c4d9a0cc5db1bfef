#pragma once
// `vstudio replay FILE`: runs the runtime again on a session file's frames,
// with its recorded answers in place of the network, its off-thread
// completions at their frames and its wall clock, prints the host calls as
// the demo's timeline does and compares them, and the requests it makes,
// with the recorded ones.
//
// A replay needs no backend and touches nothing outside a temporary data
// folder: the recorded data folder and the launch's install path are mapped
// into it, and back in what is printed and compared; recorded settings that
// name files (audio out, record, font, render, frames) are left out: a replay
// renders only where its own flags say, the same pictures as its run. In real time it ends on
// SIGINT or SIGTERM whatever the recorded pace.

#include <app/common/FrameOutput.h>
#include <app/replay/SessionFile.h>

#include <platform/log/Logger.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct ReplayOptions {
  std::string file;
  std::optional<long> until;                 // the last frame to run; none: all
  bool realtime = false;                     // pace the frames by their recorded durations
  std::optional<long> snapshot;              // the frame whose scene snapshot to take, at its end
  std::string assetsDir;                     // empty: the installed ones, else the source tree's
  std::FILE* out = stdout;                   // the timeline
  std::shared_ptr<platform::Logger> logger;  // the engine log; null: text on stderr
  bool setTimeZone = true;                   // make local times in the recorded zone offset
  FrameOutputOptions frames;                 // rendered frames, paced
};

struct ReplayResult {
  int status = 2;                    // 0 calls and requests match, 1 they differ, 2 no replay was possible
  std::string message;               // the first differences (calls, then requests), or why no replay was possible
  std::vector<session::Call> calls;  // the replay's host calls
  long frames = 0;
  // The frame thread's CPU time in its costliest frame: what the frames cost,
  // whatever else the machine is doing (waits on the disk are not counted).
  double costliestFrameSeconds = 0;
  std::optional<std::string> snapshot;  // the scene snapshot asked for, when the replay reached its frame
};

[[nodiscard]] ReplayResult RunReplay(const ReplayOptions& options);

// The first difference between two lists of host calls, or "" when equal.
[[nodiscard]] std::string FirstDifference(const std::vector<session::Call>& recorded,
                                          const std::vector<session::Call>& replayed);

// `args` are the words after "replay"; returns the status above.
int ReplayCommand(const std::vector<std::string>& args);

}  // namespace app
