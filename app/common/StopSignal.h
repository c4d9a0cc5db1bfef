#pragma once
// SIGINT and SIGTERM only raise a flag here, so a program finishes the frame it
// is in and shuts down in order (the preference store closes, servers stop).

namespace app {

// Idempotent. A second signal of the same kind kills the process as usual, for
// a shutdown that hangs. Also ignores SIGPIPE: a reader that went away shows up
// as a failed write instead of killing the process.
void InstallStopSignals();

[[nodiscard]] bool StopRequested();
[[nodiscard]] int StopSignalNumber();  // the signal that asked to stop; 0 if none

// Blocks until a stop signal arrives or `timeoutMs` passes (-1: no limit);
// true when a stop was requested. Needs InstallStopSignals first.
bool WaitForStop(int timeoutMs);

}  // namespace app
